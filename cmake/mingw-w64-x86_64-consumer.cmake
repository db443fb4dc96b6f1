# SPDX-License-Identifier: Apache-2.0
# A plain cross build for Windows x86-64 with Debian's mingw-w64 (g++-mingw-w64-x86-64), for an
# application on this package:
#
#   cmake -S app -B build -DCMAKE_TOOLCHAIN_FILE=<package>/share/dpslave/mingw-w64-x86_64.cmake
#         -DCMAKE_PREFIX_PATH=<package>
#
# Nothing is linked statically here: the package's targets link the C and C++ runtime into the
# application (dpslaveConfig.cmake), so it runs with only dpslave's DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
