#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# build_consumer.sh KEY=VALUE... [-- RUNNER...]: builds the application in app/ and the example
# slaves shipped in the installed tree at prefix= (share/dpslave/examples) against that tree, and
# runs the application (through RUNNER, e.g. Wine). It sees only that tree; the examples run
# as tests of their own (run_example.sh).
#   way=find_package   CMake: find_package(dpslave) through CMAKE_PREFIX_PATH
#   way=pkg-config     the compilers with `pkg-config --cflags --libs dpslave_text bxlink`
# Other keys: prefix, work (a fresh folder for the build), version (the one it must find),
# generator, toolchain (may be empty), cc, cxx, cflags (for C and C++), ldflags, build_type;
# libdir (lib unless given: lib/<multiarch> for a system install) and sysroot (the root a system
# install was unpacked into, for pkg-config's absolute paths).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
toolchain="" cflags="" ldflags="" libdir=lib sysroot=""
while [ $# -gt 0 ]; do
  case $1 in
    way=*) way=${1#*=} ;;
    prefix=*) prefix=${1#*=} ;;
    work=*) work=${1#*=} ;;
    version=*) version=${1#*=} ;;
    generator=*) generator=${1#*=} ;;
    toolchain=*) toolchain=${1#*=} ;;
    cc=*) cc=${1#*=} ;;
    cxx=*) cxx=${1#*=} ;;
    cflags=*) cflags=${1#*=} ;;
    ldflags=*) ldflags=${1#*=} ;;
    build_type=*) build_type=${1#*=} ;;
    libdir=*) libdir=${1#*=} ;;
    sysroot=*) sysroot=${1#*=} ;;
    --) shift; break ;;
    *) echo "unknown argument: $1"; exit 2 ;;
  esac
  shift
done
rm -rf "$work"
mkdir -p "$work"
examples=$prefix/share/dpslave/examples

# cmake_build SOURCE BUILD: configures and builds SOURCE against the prefix alone.
cmake_build() {
  log=$2/configure.log
  mkdir -p "$2"
  c_compiler=-DCMAKE_C_COMPILER=$cc cxx_compiler=-DCMAKE_CXX_COMPILER=$cxx
  if [ -n "$toolchain" ]; then
    c_compiler=-DCMAKE_TOOLCHAIN_FILE=$toolchain cxx_compiler=$c_compiler
  fi
  cmake -S "$1" -B "$2" -G "$generator" -DCMAKE_BUILD_TYPE="$build_type" "$c_compiler" \
    "$cxx_compiler" \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$log" 2>&1 ||
    { cat "$log"; exit 1; }
  found="dpslave $version from $prefix/$libdir/cmake/dpslave"
  grep -Fq -- "-- $found" "$log" || { echo "expected: $found"; cat "$log"; exit 1; }
  cmake --build "$2" >"$2/build.log" 2>&1 || { cat "$2/build.log"; exit 1; }
}

case $way in
  find_package)
    cmake_build "$here/app" "$work"
    cmake_build "$examples" "$work/examples"
    ;;
  pkg-config)
    PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig
    PKG_CONFIG_PATH=""
    export PKG_CONFIG_LIBDIR PKG_CONFIG_PATH
    if [ -n "$sysroot" ]; then
      PKG_CONFIG_SYSROOT_DIR=$sysroot
      export PKG_CONFIG_SYSROOT_DIR
    fi
    for package in dpslave dpslave_text bxlink quillog hollin; do
      found=$(pkg-config --modversion $package)
      [ "$found" = "$version" ] || { echo "pkg-config found $package version $found"; exit 1; }
    done
    libpath=$(pkg-config --variable=libdir dpslave)
    case $libpath in "$sysroot"/*) ;; *) libpath=$sysroot$libpath ;; esac
    rpath=-Wl,-rpath,$libpath
    # shellcheck disable=SC2046,SC2086
    "$cc" $cflags -o "$work/consumer" "$here/app/consumer.c" \
      $(pkg-config --cflags --libs dpslave bxlink) \
      "$rpath" $ldflags
    mkdir -p "$work/examples"
    # A slave in C and one in C++, with the board's I/O calls and the status texts.
    # shellcheck disable=SC2046,SC2086
    "$cc" $cflags -o "$work/examples/minimal_slave" "$examples/minimal_slave.c" \
      $(pkg-config --cflags --libs dpslave_text bxlink) "$rpath" $ldflags
    # shellcheck disable=SC2046,SC2086
    "$cxx" $cflags -o "$work/examples/dpv1_server" "$examples/dpv1_server.cpp" \
      $(pkg-config --cflags --libs dpslave_text bxlink) "$rpath" $ldflags
    ;;
  *) echo "unknown way: $way"; exit 2 ;;
esac

cd "$work"
program=./consumer
[ -e consumer.exe ] && program=./consumer.exe
"$@" "$program"
