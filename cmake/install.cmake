# SPDX-License-Identifier: Apache-2.0
# What a consumer gets: the install layout, the CMake and pkg-config packages, the version the
# library shows and the release archives. The same rules serve both targets.
#
#   bin/                  dpslave.dll and the stand-ins' DLLs (Windows); dpmaster; dpsim; fdldump;
#                         fdlbus (Linux)
#   share/dpslave/wireshark/  profibus_fdl.lua, the captures' dissector for Wireshark
#   lib/                  libdpslave.so.N with the stand-ins (Linux); libdpslave.dll.a,
#                         dpslave.lib, dpslave.def and the stand-ins' import libraries (Windows)
#   lib/                  libdpslave_text.a, the status texts (both)
#   include/              dpslave.h, dpslave_text.h; the board's application header and the
#                         stand-ins' control headers under bxlink/, quillog/, hollin/
#   lib/cmake/dpslave/    find_package(dpslave): dpslave::dpslave, dpslave::text and the three
#                         stand-ins
#   lib/pkgconfig/        dpslave.pc, dpslave_text.pc, bxlink.pc, quillog.pc, hollin.pc
#   README.md             the package's README (docs/package), in an archive only
#   share/doc/dpslave/    the package's README, the stand-ins' READMEs in the same tree as in the
#                         sources, and the GSD file
#   share/dpslave/examples/  the example slaves with a CMakeLists.txt for the installed package,
#                         gsd/, the GSD files of two example devices with a plant and a master
#                         configuration made from them, and platform/, the GSD reader dpsim
#                         builds with
#   share/dpslave/mingw-w64-x86_64.cmake  a plain mingw-w64 toolchain file (Windows)
#   share/doc/dpslave/html/  the API reference; share/man/man3/ its man pages (DPS_open.3, ...)
#   share/man/man1/       the programs' man pages (Linux)

#
# A system install (the Debian packages, debian/) takes GNUInstallDirs' folders, lib/<multiarch>
# among them, and DPS_RELOCATABLE=OFF: absolute pkg-config paths and no run paths.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

option(DPS_RELOCATABLE "The installed tree works wherever it is unpacked (relative pkg-config \
paths, $ORIGIN run paths); OFF for a system install" ON)
set(DPS_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
set(DPS_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(DPS_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
set(DPS_INSTALL_CMAKEDIR ${DPS_INSTALL_LIBDIR}/cmake/dpslave)
set(DPS_INSTALL_PKGCONFIGDIR ${DPS_INSTALL_LIBDIR}/pkgconfig)
set(DPS_INSTALL_DOCDIR share/doc/dpslave)
set(DPS_INSTALL_EXAMPLESDIR share/dpslave/examples)
set(DPS_INSTALL_MAN1DIR ${CMAKE_INSTALL_MANDIR}/man1)
set(DPS_INSTALL_MAN3DIR ${CMAKE_INSTALL_MANDIR}/man3)

# The simulated board, the trace library and the registry wrapper install beside the library, so
# an application built against the package runs at once.
set(DPS_STANDINS bxlink quillog hollin)
set(DPS_STANDIN_HEADERS
    platform/bxlink/bxlink_io.h
    platform/bxlink/bxlink_control.h
    platform/quillog/quillog.h
    platform/hollin/hollin_control.h)
# The package's own README (docs/package) stands in for the source tree's, which is about building
# dpslave; an archive has it at its top as well.
set(DPS_DOCS
    LICENSE
    CHANGELOG.md
    CONTRIBUTING.md
    SECURITY.md
    platform/bxlink/README.md
    platform/fdl/README.md
    platform/bus/README.md
    platform/dpmaster/README.md
    platform/fdldump/README.md
    platform/fdlbus/README.md
    platform/quillog/README.md
    platform/hollin/README.md)

# ---- The version the library shows ---------------------------------------------------------------
# The project version, read from the header (cmake/version.cmake). Linux: the file name and
# SONAME (libdpslave.so.1.1.0, SONAME libdpslave.so.1); Windows: the DLL's version resource,
# which a caller reads with GetFileVersionInfo, so no export is needed for it.
# The stand-ins carry the same numbers, so a system keeps each under a versioned name as well.
set_target_properties(dpslave ${DPS_STANDINS} PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
if(WIN32)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/dpslave.rc.in ${CMAKE_BINARY_DIR}/dpslave.rc @ONLY)
  target_sources(dpslave PRIVATE ${CMAKE_BINARY_DIR}/dpslave.rc)
endif()

# ---- The import library for MSVC's linker ------------------------------------------------------
# Made from dpslave.def, so it names exactly the exports the DLL has. mingw-w64 links the
# linker's own libdpslave.dll.a. dlltool names its symbols after the output path, so it writes
# in the output folder (no build path in the shipped library).
if(WIN32)
  set(DPS_MSVC_IMPORT_LIBRARY ${CMAKE_BINARY_DIR}/lib/dpslave.lib)
  add_custom_command(
    OUTPUT ${DPS_MSVC_IMPORT_LIBRARY}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${CMAKE_SOURCE_DIR}/dpslave.def --dllname dpslave.dll
            --output-lib dpslave.lib
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/lib
    DEPENDS ${CMAKE_SOURCE_DIR}/dpslave.def
    VERBATIM)
  add_custom_target(dpslave_msvc_import_library ALL DEPENDS ${DPS_MSVC_IMPORT_LIBRARY})
endif()

# ---- Installed targets ---------------------------------------------------------------------------
# A target as it installs: the build names source folders as its include directories, the
# installed target names include/; on Linux each library finds the others in its own folder.
function(dps_prepare_install target)
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(interface "")
  foreach(dir IN LISTS dirs)
    if(dir)
      list(APPEND interface "$<BUILD_INTERFACE:${dir}>")
    endif()
  endforeach()
  list(APPEND interface "$<INSTALL_INTERFACE:${DPS_INSTALL_INCLUDEDIR}>")
  set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${interface}")
  if(NOT WIN32 AND DPS_RELOCATABLE)
    set_property(TARGET ${target} PROPERTY INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()

foreach(target dpslave dpslave_text ${DPS_STANDINS})
  dps_prepare_install(${target})
endforeach()

install(TARGETS dpslave dpslave_text ${DPS_STANDINS}
  EXPORT dpslaveTargets
  RUNTIME DESTINATION ${DPS_INSTALL_BINDIR}
  LIBRARY DESTINATION ${DPS_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${DPS_INSTALL_LIBDIR})
install(FILES include/dpslave.h status_text/dpslave_text.h DESTINATION ${DPS_INSTALL_INCLUDEDIR})
foreach(header IN LISTS DPS_STANDIN_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  get_filename_component(standin ${folder} NAME)
  install(FILES ${header} DESTINATION ${DPS_INSTALL_INCLUDEDIR}/${standin})
endforeach()
if(WIN32)
  install(FILES ${DPS_MSVC_IMPORT_LIBRARY} dpslave.def DESTINATION ${DPS_INSTALL_LIBDIR})
endif()
# The simulated master as a program, for a slave on a pseudo-terminal line or a COM port.
if(TARGET dpmaster_program)
  install(TARGETS dpmaster_program RUNTIME DESTINATION ${DPS_INSTALL_BINDIR})
endif()
# The virtual segment that lets several programs share one bus (pseudo-terminals: Linux).
if(TARGET fdlbus)
  install(TARGETS fdlbus RUNTIME DESTINATION ${DPS_INSTALL_BINDIR})
endif()

install(FILES docs/package/README.md DESTINATION ${DPS_INSTALL_DOCDIR})
if(DPS_RELOCATABLE)
  install(FILES docs/package/README.md DESTINATION .)
endif()
foreach(doc IN LISTS DPS_DOCS)
  get_filename_component(folder ${doc} DIRECTORY)
  install(FILES ${doc} DESTINATION ${DPS_INSTALL_DOCDIR}/${folder})
endforeach()
file(GLOB DPS_GSD_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/bxlink/*.gs?
     ${CMAKE_SOURCE_DIR}/platform/bxlink/*.GS?)
if(DPS_GSD_FILES)
  install(FILES ${DPS_GSD_FILES} DESTINATION ${DPS_INSTALL_DOCDIR})
endif()
# The programs' manual pages (POSIX), for those this build has.
if(NOT WIN32)
  foreach(program dpsim dpmaster fdldump fdlbus)
    if(TARGET ${program} OR TARGET ${program}_program)
      install(FILES docs/man1/${program}.1 DESTINATION ${DPS_INSTALL_MAN1DIR})
    endif()
  endforeach()
endif()
# The API reference, when docs/ built it.
if(TARGET docs)
  install(DIRECTORY ${DPS_DOCS_HTML}/ DESTINATION ${DPS_INSTALL_DOCDIR}/html)
  install(DIRECTORY ${DPS_DOCS_MAN3}/ DESTINATION ${DPS_INSTALL_MAN3DIR})
endif()

install(FILES examples/CMakeLists.txt examples/minimal_slave.c examples/demo_slave.c
              examples/dpv1_server.cpp examples/plant.ini examples/plant_master.ini
              examples/README.md
        DESTINATION ${DPS_INSTALL_EXAMPLESDIR})
install(FILES examples/gsd/press.gsd examples/gsd/io_station.gsd examples/gsd/plant.ini
              examples/gsd/master.ini
        DESTINATION ${DPS_INSTALL_EXAMPLESDIR}/gsd)
# dpsim reads GSD files: the reader's sources, and the engine's two files it stands on, build
# with it from the package.
file(GLOB DPS_GSD_READER_SOURCES ${CMAKE_SOURCE_DIR}/platform/gsd/*.h
     ${CMAKE_SOURCE_DIR}/platform/gsd/*.cpp)
install(FILES ${DPS_GSD_READER_SOURCES} DESTINATION ${DPS_INSTALL_EXAMPLESDIR}/platform/gsd)
install(FILES platform/fdl/dp_codes.h platform/fdl/io_lengths.h platform/fdl/io_lengths.cpp
              platform/fdl/telegram.h platform/fdl/telegram.cpp platform/fdl/bounded_copy.h
        DESTINATION ${DPS_INSTALL_EXAMPLESDIR}/platform/fdl)
# dpsim's web view reads the bus capture with fdldump's reader.
install(FILES platform/fdldump/pcap_reader.h platform/fdldump/pcap_reader.cpp
        DESTINATION ${DPS_INSTALL_EXAMPLESDIR}/platform/fdldump)
# dpsim's command line: the programs' manners on CLI11.
install(FILES platform/cli/command_line.h DESTINATION ${DPS_INSTALL_EXAMPLESDIR}/platform/cli)
file(GLOB DPS_DPSIM_SOURCES ${CMAKE_SOURCE_DIR}/examples/dpsim/*.h ${CMAKE_SOURCE_DIR}/examples/dpsim/*.cpp
     ${CMAKE_SOURCE_DIR}/examples/dpsim/*.html ${CMAKE_SOURCE_DIR}/examples/dpsim/*.in)
install(FILES ${DPS_DPSIM_SOURCES} DESTINATION ${DPS_INSTALL_EXAMPLESDIR}/dpsim)
# A cross build of an application on the Windows package needs no toolchain file of its own.
if(WIN32)
  install(FILES cmake/mingw-w64-x86_64-consumer.cmake DESTINATION share/dpslave
          RENAME mingw-w64-x86_64.cmake)
endif()
# dpsim runs from bin/ beside the libraries (Windows) or finds them in lib/ (Linux).
if(TARGET dpsim)
  if(NOT WIN32 AND DPS_RELOCATABLE)
    set_property(TARGET dpsim PROPERTY INSTALL_RPATH "$ORIGIN/../${DPS_INSTALL_LIBDIR}")
  endif()
  install(TARGETS dpsim RUNTIME DESTINATION ${DPS_INSTALL_BINDIR})
endif()
# fdldump reads the captures the board and dpsim write; the Wireshark dissector reads them too.
if(TARGET fdldump)
  install(TARGETS fdldump RUNTIME DESTINATION ${DPS_INSTALL_BINDIR})
endif()
install(FILES platform/fdldump/profibus_fdl.lua DESTINATION share/dpslave/wireshark)
install(FILES docs/dpsim-web.png DESTINATION ${DPS_INSTALL_DOCDIR}/docs)  # README's picture

# ---- find_package(dpslave) -----------------------------------------------------------------------
install(EXPORT dpslaveTargets NAMESPACE dpslave:: DESTINATION ${DPS_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/dpslaveConfig.cmake.in
  ${CMAKE_BINARY_DIR}/dpslaveConfig.cmake
  INSTALL_DESTINATION ${DPS_INSTALL_CMAKEDIR})
# Versions sharing the SONAME's major number keep every export at its ordinal.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/dpslaveConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/dpslaveConfig.cmake ${CMAKE_BINARY_DIR}/dpslaveConfigVersion.cmake
  DESTINATION ${DPS_INSTALL_CMAKEDIR})

# ---- pkg-config --------------------------------------------------------------------------------
# One file per library: an application that calls the board's bx_* links bxlink as well
# (pkg-config --libs dpslave bxlink), as it would a real board's channel library.
if(DPS_RELOCATABLE)
  file(RELATIVE_PATH DPS_PC_PREFIX /${DPS_INSTALL_PKGCONFIGDIR} /)
  string(REGEX REPLACE "/$" "" DPS_PC_PREFIX "\${pcfiledir}/${DPS_PC_PREFIX}")
else()
  set(DPS_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
endif()
function(dps_pkg_config name description requires)
  set(DPS_PC_NAME ${name})
  set(DPS_PC_DESCRIPTION ${description})
  set(DPS_PC_REQUIRES ${requires})
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/library.pc.in ${CMAKE_BINARY_DIR}/${name}.pc
                 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${name}.pc DESTINATION ${DPS_INSTALL_PKGCONFIGDIR})
endfunction()
dps_pkg_config(dpslave "${PROJECT_DESCRIPTION}" "")
dps_pkg_config(dpslave_text "dpslave's status records as text" dpslave)
dps_pkg_config(bxlink "The simulated board: channel operations, I/O calls, control interface" "")
dps_pkg_config(quillog "The trace library the DP-slave library writes its trace through" "")
dps_pkg_config(hollin "The registry wrapper the DP-slave library reads its settings through" "")

# ---- Release archives ----------------------------------------------------------------------------
# One per target, with its SHA-256 beside it: dpslave-<version>-windows-x86_64.zip,
# dpslave-<version>-linux-x86_64.tar.gz. The Debian packages are made from debian/ with
# dpkg-buildpackage (scripts/package).
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(DPS_PACKAGE_SYSTEM windows)
else()
  set(CPACK_GENERATOR TGZ)
  set(DPS_PACKAGE_SYSTEM linux)
endif()
string(TOLOWER ${CMAKE_SYSTEM_PROCESSOR} DPS_PACKAGE_PROCESSOR)
set(CPACK_PACKAGE_NAME dpslave)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME
    dpslave-${PROJECT_VERSION}-${DPS_PACKAGE_SYSTEM}-${DPS_PACKAGE_PROCESSOR})
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
