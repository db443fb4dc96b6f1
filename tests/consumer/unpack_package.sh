#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# unpack_package.sh CPACK GENERATOR CPACK_CONFIG WORK DEST VERSION: makes the release archive of
# the build with CPACK's GENERATOR (TGZ or ZIP) in WORK and unpacks it into DEST, as a user
# would, so the tests that follow see the package alone. The archive's top folder becomes DEST.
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
  *) echo "unknown generator $generator"; exit 2 ;;
esac
echo "unpacked $generator package into $dest"
