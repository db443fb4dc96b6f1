#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# unpack_package.sh CPACK GENERATOR CPACK_CONFIG WORK DEST VERSION: makes the release package of
# the build with CPACK's GENERATOR (TGZ, ZIP or DEB) in WORK and unpacks it into DEST, as a user
# would, so the tests that follow see the package alone. An archive's top folder becomes DEST;
# a Debian package is unpacked with dpkg-deb -x (its tree is DEST/usr), after its control fields
# are checked.
set -eu
cpack=$1
generator=$2
config=$3
work=$4
dest=$5
version=$6
rm -rf "$work" "$dest"
mkdir -p "$work"
"$cpack" -G "$generator" --config "$config" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }

case $generator in
  TGZ | ZIP)
    for archive in "$work"/dpslave-"$version"-*.tar.gz "$work"/dpslave-"$version"-*.zip; do
      [ -e "$archive" ] || continue
      mkdir -p "$work/unpacked"
      (cd "$work/unpacked" && cmake -E tar xf "$archive")
      top=$(basename "$archive" .tar.gz)
      mv "$work/unpacked/$(basename "$top" .zip)" "$dest"
    done
    [ -d "$dest" ] || { echo "no archive of version $version:"; ls "$work"; exit 1; }
    ;;
  DEB)
    arch=$(dpkg --print-architecture)
    deb=$work/dpslave_${version}_$arch.deb
    [ -e "$deb" ] || { echo "no $deb:"; ls "$work"; exit 1; }
    fail=0
    for field in "Package: dpslave" "Version: $version" "Architecture: $arch" \
      "Section: libdevel"; do
      dpkg-deb -f "$deb" | grep -qx "$field" || { echo "control lacks: $field"; fail=1; }
    done
    dpkg-deb -f "$deb" Depends | grep -q "libc6" || { echo "Depends names no libc6"; fail=1; }
    dpkg-deb -f "$deb" Maintainer | grep -q . || { echo "no Maintainer"; fail=1; }
    [ $fail -eq 0 ] || { dpkg-deb -I "$deb"; exit 1; }
    dpkg-deb -x "$deb" "$dest"
    ;;
  *) echo "unknown generator $generator"; exit 2 ;;
esac
echo "unpacked $generator package into $dest"
