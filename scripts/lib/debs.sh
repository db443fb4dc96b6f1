#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# debs.sh SOURCE OUT: builds the Debian packages of the source tree SOURCE with dpkg-buildpackage
# (debian/) in a copy of it under OUT, so the tree itself stays clean; the .deb files, the
# -dbgsym ones and the .changes land in OUT. Jobs: CMAKE_BUILD_PARALLEL_LEVEL, else 2.
set -eu
source=$(cd "$1" && pwd)
out=$2
rm -rf "$out"
mkdir -p "$out/src"
out=$(cd "$out" && pwd)
# The files of the checkout, committed or not; a tree without git: all but its builds.
if git -C "$source" rev-parse --show-toplevel >/dev/null 2>&1; then
  (cd "$source" && git ls-files -co --exclude-standard -z | xargs -0 tar -cf -) |
    tar -xf - -C "$out/src"
else
  tar -C "$source" --exclude=./build --exclude=./out -cf - . | tar -xf - -C "$out/src"
fi
cd "$out/src"
DEB_BUILD_OPTIONS="parallel=${CMAKE_BUILD_PARALLEL_LEVEL:-2}" \
  dpkg-buildpackage --build=binary --no-sign >"$out/build.log" 2>&1 ||
  { tail -n 60 "$out/build.log"; echo "dpkg-buildpackage failed: $out/build.log"; exit 1; }
rm -rf "$out/src"
ls "$out"/*.deb
