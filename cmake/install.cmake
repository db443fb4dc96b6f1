# What a consumer gets: the install layout, the CMake and pkg-config packages, the version the
# library shows and the release archives. The same rules serve both targets.
#
#   bin/                  dpslave.dll and the stand-ins' DLLs (Windows); dpmaster (Linux)
#   lib/                  libdpslave.so.N with the stand-ins (Linux); libdpslave.dll.a,
#                         dpslave.lib, dpslave.def and the stand-ins' import libraries (Windows)
#   include/              dpslave.h; the stand-ins' control headers under bxlink/, quillog/, hollin/
#   lib/cmake/dpslave/    find_package(dpslave): dpslave::dpslave and the three stand-ins
#   lib/pkgconfig/        dpslave.pc
#   share/doc/dpslave/    the READMEs, in the same tree as in the sources, and the GSD file
#   share/doc/dpslave/html/  the API reference; share/man/man3/ its man pages (DPS_open.3, ...)

include(CMakePackageConfigHelpers)

set(DPS_INSTALL_BINDIR bin)
set(DPS_INSTALL_LIBDIR lib)
set(DPS_INSTALL_INCLUDEDIR include)
set(DPS_INSTALL_CMAKEDIR ${DPS_INSTALL_LIBDIR}/cmake/dpslave)
set(DPS_INSTALL_PKGCONFIGDIR ${DPS_INSTALL_LIBDIR}/pkgconfig)
set(DPS_INSTALL_DOCDIR share/doc/dpslave)
set(DPS_INSTALL_MAN3DIR share/man/man3)

# The simulated board, the trace library and the registry wrapper install beside the library, so
# an application built against the package runs at once.
set(DPS_STANDINS bxlink quillog hollin)
set(DPS_STANDIN_HEADERS
    platform/bxlink/bxlink_control.h
    platform/quillog/quillog.h
    platform/hollin/hollin_control.h)
set(DPS_DOCS
    README.md
    platform/bxlink/README.md
    platform/bxlink/fdl/README.md
    platform/dpmaster/README.md
    platform/quillog/README.md
    platform/hollin/README.md)

# ---- The version the library shows ---------------------------------------------------------------
# The project version is the only version number. Linux: the file name and SONAME
# (libdpslave.so.0.1.0, SONAME libdpslave.so.0); Windows: the DLL's version resource, which a
# caller reads with GetFileVersionInfo, so no export is needed for it.
set_target_properties(dpslave PROPERTIES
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
  if(NOT WIN32)
    set_property(TARGET ${target} PROPERTY INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()

foreach(target dpslave ${DPS_STANDINS})
  dps_prepare_install(${target})
endforeach()

install(TARGETS dpslave ${DPS_STANDINS}
  EXPORT dpslaveTargets
  RUNTIME DESTINATION ${DPS_INSTALL_BINDIR}
  LIBRARY DESTINATION ${DPS_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${DPS_INSTALL_LIBDIR})
install(FILES include/dpslave.h DESTINATION ${DPS_INSTALL_INCLUDEDIR})
foreach(header IN LISTS DPS_STANDIN_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  get_filename_component(standin ${folder} NAME)
  install(FILES ${header} DESTINATION ${DPS_INSTALL_INCLUDEDIR}/${standin})
endforeach()
if(WIN32)
  install(FILES ${DPS_MSVC_IMPORT_LIBRARY} dpslave.def DESTINATION ${DPS_INSTALL_LIBDIR})
endif()
# The simulated master as a program (POSIX only), for a slave on a pseudo-terminal line.
if(TARGET dpmaster_program)
  install(TARGETS dpmaster_program RUNTIME DESTINATION ${DPS_INSTALL_BINDIR})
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
# The API reference, when docs/ built it.
if(TARGET docs)
  install(DIRECTORY ${DPS_DOCS_HTML}/ DESTINATION ${DPS_INSTALL_DOCDIR}/html)
  install(DIRECTORY ${DPS_DOCS_MAN3}/ DESTINATION ${DPS_INSTALL_MAN3DIR})
endif()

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
configure_file(${CMAKE_CURRENT_LIST_DIR}/dpslave.pc.in ${CMAKE_BINARY_DIR}/dpslave.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dpslave.pc DESTINATION ${DPS_INSTALL_PKGCONFIGDIR})

# ---- Release archives ----------------------------------------------------------------------------
# One per target, with its SHA-256 beside it: dpslave-0.1.0-windows-x86_64.zip,
# dpslave-0.1.0-linux-x86_64.tar.gz.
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
