# SPDX-License-Identifier: Apache-2.0
# Compiler settings shared by every target, and the stricter ones of the product library.

set(DPS_WARNINGS -Wall -Wextra -Wpedantic -Werror)

# Warnings as errors for a target of ours (not for GoogleTest's own sources).
function(dps_warnings target)
  target_compile_options(${target} PRIVATE ${DPS_WARNINGS})
endfunction()

# The product library: no exceptions, no RTTI, only what dpslave.def exports.
function(dps_product_defaults target)
  dps_warnings(${target})
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "")  # dpslave.dll, not libdpslave.dll
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A status query does little more than call the lock, the table and the trace handle in
    # their own files: link-time optimisation inlines those calls. A request block is cleared
    # with vector stores, which beat the string instruction gcc picks for 592 bytes.
    set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
    target_compile_options(${target} PRIVATE -fno-semantic-interposition
      -mmemset-strategy=vector_loop:2048:noalign,libcall:-1:noalign)
  endif()
endfunction()

# Exports from one .def file: the linker takes it directly on Windows; on Linux the same names
# become a version script, so both builds export exactly the same calls.
function(dps_exports_from_def target def_file)
  if(WIN32)
    target_sources(${target} PRIVATE ${def_file})
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_file})
  file(STRINGS ${def_file} lines)
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+@[0-9]+")
      string(APPEND names "    ${CMAKE_MATCH_1};\n")
    endif()
  endforeach()
  # Written only when its content changes: a new time stamp would relink the library and every
  # program on it at each configure.
  set(map ${CMAKE_BINARY_DIR}/${target}.map)
  file(CONFIGURE OUTPUT ${map} CONTENT "{\n  global:\n${names}  local:\n    *;\n};\n" @ONLY)
  target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()

# GoogleTest, compiled from Debian's source package for both targets, so one way serves both
# (and a sanitizer build compiles it with the same flags).
set(DPS_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
