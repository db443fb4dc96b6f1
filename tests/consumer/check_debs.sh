#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# check_debs.sh DEBS VERSION MULTIARCH: the Debian packages in DEBS are the three of VERSION (the
# upstream part of theirs: debian/changelog names it), with
# their debug symbols apart, each file where a system has it, and lintian reports no error and
# no warning on any of them (its informational notes aside).
set -eu
debs=$1
version=$2
multiarch=$3
arch=$(dpkg --print-architecture)
fail=0
set -- "$debs"/libdpslave1_"$version"-*_"$arch".deb
[ -e "$1" ] || { echo "no libdpslave1 of version $version-N:"; ls "$debs"; exit 1; }
revision=$(basename "$1" | sed "s/^libdpslave1_\([^_]*\)_.*/\1/")

# contains PACKAGE PATH...: the package holds each path (a glob of dpkg-deb -c's names).
contains() {
  deb=$debs/$1_${revision}_$arch.deb
  shift
  [ -e "$deb" ] || { echo "missing: $(basename "$deb")"; fail=1; return; }
  listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for path in "$@"; do
    # shellcheck disable=SC2254
    printf '%s\n' "$listing" | while read -r name; do
      case $name in ./$path) echo found; break ;; esac
    done | grep -q found || { echo "$(basename "$deb") lacks $path"; fail=1; }
  done
}
lib=usr/lib/$multiarch
contains libdpslave1 "$lib/libdpslave.so.1" "$lib/libdpslave.so.$version" "$lib/libbxlink.so.1" \
  "$lib/libquillog.so.1" "$lib/libhollin.so.1" usr/share/doc/libdpslave1/copyright \
  usr/share/doc/libdpslave1/changelog.Debian.gz
contains libdpslave-dev usr/include/dpslave.h usr/include/bxlink/bxlink_io.h "$lib/libdpslave.so" \
  "$lib/libbxlink.so" "$lib/libdpslave_text.a" "$lib/cmake/dpslave/dpslaveConfig.cmake" \
  "$lib/pkgconfig/dpslave.pc" usr/share/man/man3/DPS_open.3.gz \
  usr/share/dpslave/examples/CMakeLists.txt usr/share/doc/libdpslave-dev/README.md.gz usr/share/doc/libdpslave-dev/changelog.gz \
  usr/share/doc/libdpslave-dev/html/index.html
contains dpslave-tools usr/bin/dpsim usr/bin/dpmaster usr/share/man/man1/dpsim.1.gz \
  usr/share/man/man1/dpmaster.1.gz
contains libdpslave1-dbgsym "usr/lib/debug/.build-id/*.debug"
# The libraries hand out their sonames and versions to the packages built against them.
deb=$debs/libdpslave1_${revision}_$arch.deb
dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./symbols | grep -q "^ DPS_open@Base $version" ||
  { echo "libdpslave1 has no symbols file naming DPS_open"; fail=1; }
dpkg-deb -f "$debs/dpslave-tools_${revision}_$arch.deb" Depends | grep -q "libdpslave1 (>= " ||
  { echo "dpslave-tools does not depend on libdpslave1"; fail=1; }

report=$(lintian --fail-on error,warning "$debs"/dpslave_"${revision}"_"$arch".changes 2>&1) ||
  { printf '%s\n' "$report"; echo "lintian found errors or warnings"; fail=1; }
[ $fail -eq 0 ] && echo "the Debian packages of $version are complete and lintian-clean"
exit $fail
