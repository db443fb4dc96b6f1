# Shared by scripts/test, scripts/demo and scripts/package: install what is missing, configure
# and build a preset.

# The Debian packages a build of both targets and its tests need (clang and its runtime for the
# fuzz targets), with a file each one provides.
DPS_PACKAGES="cmake:/usr/bin/cmake make:/usr/bin/make g++:/usr/bin/g++
g++-mingw-w64-x86-64-posix:/usr/bin/x86_64-w64-mingw32-g++-posix
wine64:/usr/lib/wine/wine64 googletest:/usr/src/googletest/CMakeLists.txt
pkgconf:/usr/bin/pkg-config dpkg-dev:/usr/bin/dpkg-shlibdeps
clang:/usr/bin/clang++ libclang-rt-14-dev:/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a
xxd:/usr/bin/xxd tshark:/usr/bin/tshark"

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
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq $missing >/dev/null
}

dps_jobs() { nproc 2>/dev/null || echo 2; }

# dps_build PRESET: configure (once) and build.
dps_build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$(dps_jobs)"
}

dps_wine_prefix() { echo "$PWD/build/windows/wineprefix"; }

# Stops the wine server of the build's prefix, so nothing is left running.
dps_wine_stop() {
  WINEPREFIX=$(dps_wine_prefix) /usr/lib/wine/wineserver -k 2>/dev/null || true
}
