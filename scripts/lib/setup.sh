# SPDX-License-Identifier: Apache-2.0
# Shared by the scripts of scripts/: install what is missing, take the -j option, configure and
# build a preset.

# The Debian packages a build of both targets and its tests need (clang and its runtime for the
# fuzz targets; Boost.Beast and nlohmann's JSON for dpsim's web view, the JSON for dpmaster's
# --summary too; CLI11 for the programs' command lines; Chromium, Node.js and npm for the web
# view's browser test; debhelper and lintian for the project's own Debian packages, debootstrap
# for the clean system of scripts/clean-install, man-db for the reference's test), with a file
# each one provides.
DPS_PACKAGES="cmake:/usr/bin/cmake make:/usr/bin/make g++:/usr/bin/g++
g++-mingw-w64-x86-64-posix:/usr/bin/x86_64-w64-mingw32-g++-posix
wine64:/usr/lib/wine/wine64 googletest:/usr/src/googletest/CMakeLists.txt
pkgconf:/usr/bin/pkg-config dpkg-dev:/usr/bin/dpkg-shlibdeps
clang:/usr/bin/clang++ libclang-rt-14-dev:/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a
xxd:/usr/bin/xxd doxygen:/usr/bin/doxygen tshark:/usr/bin/tshark socat:/usr/bin/socat
libboost-dev:/usr/include/boost/beast.hpp nlohmann-json3-dev:/usr/include/nlohmann/json.hpp
libcli11-dev:/usr/include/CLI/CLI.hpp
curl:/usr/bin/curl chromium:/usr/bin/chromium nodejs:/usr/bin/node npm:/usr/bin/npm
debhelper:/usr/bin/dh lintian:/usr/bin/lintian debootstrap:/usr/sbin/debootstrap man-db:/usr/bin/man"

# dps_need_packages [extra package:file ...]: installs what is missing when run as root,
# otherwise names the apt-get line and fails.
dps_need_packages() {
  local missing="" entry
  for entry in $DPS_PACKAGES "$@"; do
    [ -e "${entry#*:}" ] || missing="$missing ${entry%%:*}"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    return 1
  fi
  echo "=== installing Debian packages:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q || return 1
  # apt-get's own lines show what it fetches, unpacks and sets up, one line each.
  # shellcheck disable=SC2086
  apt-get install -y -q -o Dpkg::Progress-Fancy=0 $missing || return 1
}

# How many jobs a build or a test run uses: CMAKE_BUILD_PARALLEL_LEVEL when set (as CMake's
# own builds read it), else every core.
dps_jobs() { echo "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}"; }

# The version of the one place it is written, the public header: for example 1.1.0.
dps_version() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  sed -n 's/^#define DPS_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
    "$root/include/dpslave.h" | paste -sd.
}

# The script's own help: its head comment, from the line after the SPDX line to the first line
# that is not a comment.
dps_help() {
  sed -n '3,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"
}

# dps_script_options ARGS...: the options every script has. --help prints the script's help and
# --version its version, each on standard output, and the script ends with 0. "-j N" (or -jN,
# --jobs N) is exported as CMAKE_BUILD_PARALLEL_LEVEL, so the scripts this one runs use it too.
# The other arguments are left in DPS_ARGS (use: dps_script_options "$@" || exit 2;
# set -- "${DPS_ARGS[@]}").
dps_script_options() {
  local jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-}
  DPS_ARGS=()
  while [ $# -gt 0 ]; do
    case $1 in
      -j | --jobs)
        jobs=${2:-none}
        [ $# -gt 1 ] && shift ;;
      -j*) jobs=${1#-j} ;;
      -h | --help) dps_help; exit 0 ;;
      --version) echo "scripts/$(basename "$0") $(dps_version)"; exit 0 ;;
      *) DPS_ARGS+=("$1") ;;
    esac
    shift
  done
  [ -z "$jobs" ] && return 0
  if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "$(basename "$0"): -j N and CMAKE_BUILD_PARALLEL_LEVEL take a number of jobs" >&2
    return 2
  fi
  export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
}

# dps_build PRESET [TARGET...]: configure (once) and build the preset, or only the targets named.
dps_build() {
  local preset=$1
  shift
  [ -e "build/$preset/CMakeCache.txt" ] || echo "=== configuring $preset (first run only)"
  cmake --preset "$preset" >/dev/null || return 1
  if [ $# -gt 0 ]; then
    cmake --build --preset "$preset" -j "$(dps_jobs)" --target "$@"
  else
    cmake --build --preset "$preset" -j "$(dps_jobs)"
  fi
}

dps_wine_prefix() { echo "$PWD/build/windows/wineprefix"; }

# Stops the wine server of the build's prefix, so nothing is left running.
dps_wine_stop() {
  WINEPREFIX=$(dps_wine_prefix) /usr/lib/wine/wineserver -k 2>/dev/null || true
}

# The browser test's npm packages (playwright-core, no browser of its own), as its lock names
# them; installed again only when the lock changed.
dps_need_npm() {
  local folder=tests/dpsim/browser
  [ "$folder/node_modules/.package-lock.json" -nt "$folder/package-lock.json" ] && return 0
  echo "=== installing npm packages of $folder"
  npm ci --prefix "$folder" --no-audit --no-fund
}
