#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# check_install.sh TARGET PREFIX VERSION SOURCE_DIR TOOL: the installed tree of TARGET (linux or
# windows) holds every file a consumer needs, shows VERSION (Linux: file name and SONAME, read
# with TOOL = readelf; Windows: the DLL's version resource, read with TOOL = windres) and names
# neither the source nor the build tree, so it works wherever it is unpacked.
set -eu
target=$1
prefix=$2
version=$3
source_dir=$4
tool=$5
major=${version%%.*}
fail=0

common="include/dpslave.h include/dpslave_text.h include/bxlink/bxlink_io.h
include/bxlink/bxlink_control.h include/quillog/quillog.h include/hollin/hollin_control.h
lib/libdpslave_text.a lib/cmake/dpslave/dpslaveConfig.cmake
lib/cmake/dpslave/dpslaveConfigVersion.cmake lib/cmake/dpslave/dpslaveTargets.cmake
lib/pkgconfig/dpslave.pc lib/pkgconfig/dpslave_text.pc lib/pkgconfig/bxlink.pc
lib/pkgconfig/quillog.pc lib/pkgconfig/hollin.pc README.md share/doc/dpslave/README.md
share/doc/dpslave/LICENSE share/doc/dpslave/CHANGELOG.md share/doc/dpslave/SECURITY.md
share/doc/dpslave/bxsim.gsd share/doc/dpslave/platform/bxlink/README.md share/doc/dpslave/platform/fdl/README.md
share/doc/dpslave/platform/quillog/README.md share/doc/dpslave/platform/hollin/README.md
share/doc/dpslave/platform/bus/README.md
share/dpslave/examples/CMakeLists.txt share/dpslave/examples/minimal_slave.c
share/dpslave/examples/demo_slave.c share/dpslave/examples/dpv1_server.cpp
share/dpslave/examples/plant.ini share/dpslave/examples/plant_master.ini
share/dpslave/examples/README.md share/dpslave/examples/gsd/press.gsd
share/dpslave/examples/gsd/io_station.gsd share/dpslave/examples/gsd/plant.ini
share/dpslave/examples/gsd/master.ini share/dpslave/examples/platform/gsd/reader.cpp
share/dpslave/examples/platform/fdl/io_lengths.cpp
share/dpslave/examples/dpsim/main.cpp share/dpslave/examples/dpsim/plant.cpp
share/dpslave/examples/dpsim/web_page.html share/dpslave/examples/dpsim/web_page.cpp.in
share/dpslave/wireshark/profibus_fdl.lua"
case $target in
  linux) files="lib/libdpslave.so lib/libdpslave.so.$major lib/libdpslave.so.$version
lib/libbxlink.so lib/libquillog.so lib/libhollin.so bin/dpsim bin/fdldump bin/fdlbus
share/doc/dpslave/platform/fdlbus/README.md" ;;
  windows) files="bin/dpslave.dll bin/bxlink.dll bin/quillog.dll bin/hollin.dll bin/dpsim.exe
bin/fdldump.exe bin/dpmaster.exe
lib/dpslave.lib lib/libdpslave.dll.a lib/dpslave.def
lib/libbxlink.dll.a lib/libquillog.dll.a lib/libhollin.dll.a share/dpslave/mingw-w64-x86_64.cmake" ;;
  *) echo "unknown target $target"; exit 2 ;;
esac
for file in $common $files; do
  [ -e "$prefix/$file" ] || { echo "missing: $file"; fail=1; }
done

if [ "$target" = linux ]; then
  [ "$(readlink "$prefix/lib/libdpslave.so")" = "libdpslave.so.$major" ] ||
    { echo "libdpslave.so does not link to libdpslave.so.$major"; fail=1; }
  [ "$(readlink "$prefix/lib/libdpslave.so.$major")" = "libdpslave.so.$version" ] ||
    { echo "libdpslave.so.$major does not link to libdpslave.so.$version"; fail=1; }
  soname=$("$tool" -d "$prefix/lib/libdpslave.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "libdpslave.so.$major" ] || { echo "SONAME is '$soname'"; fail=1; }
  # Each library finds the others beside itself, never in the build tree.
  for lib in libdpslave.so.$version libbxlink.so libquillog.so libhollin.so; do
    runpath=$("$tool" -d "$prefix/lib/$lib" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    [ "$runpath" = "\$ORIGIN" ] || { echo "$lib: RUNPATH is '$runpath'"; fail=1; }
  done
  # dpsim runs from bin/ on the libraries of lib/.
  runpath=$("$tool" -d "$prefix/bin/dpsim" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = "\$ORIGIN/../lib" ] || { echo "bin/dpsim: RUNPATH is '$runpath'"; fail=1; }
else
  numbers="$(echo "$version" | sed "s/\./, /g"), 0"
  resource=$("$tool" -i "$prefix/bin/dpslave.dll" -O rc)
  for line in "FILEVERSION $numbers" "PRODUCTVERSION $numbers" \
    "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
    "VALUE \"OriginalFilename\", \"dpslave.dll\""; do
    printf '%s\n' "$resource" | grep -Fq "$line" ||
      { echo "version resource lacks: $line"; fail=1; }
  done
fi

cmp -s "$prefix/README.md" "$source_dir/docs/package/README.md" ||
  { echo "README.md is not the package's README (docs/package/README.md)"; fail=1; }
named=$(grep -rlF "$source_dir" "$prefix/include" "$prefix/lib/cmake" "$prefix/lib/pkgconfig" \
  "$prefix/share" || true)
if [ -n "$named" ]; then
  echo "installed files that name the source tree:"; echo "$named"; fail=1
fi
[ $fail -eq 0 ] && echo "installed tree complete, version $version"
exit $fail
