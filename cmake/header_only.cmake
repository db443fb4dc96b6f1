# SPDX-License-Identifier: Apache-2.0
# dps_header_only(NAME HEADER): the interface target dps_header_NAME for a header-only library
# of the build machine (a Debian -dev package), found by one of its headers, e.g.
# dps_header_only(json nlohmann/json.hpp). A cross build for Windows sees the library through a
# folder of links to its own top folder alone, never the build machine's whole include tree.
function(dps_header_only name header)
  if(TARGET dps_header_${name})
    return()
  endif()
  find_path(DPS_HEADER_${name} ${header} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  string(REGEX REPLACE "/.*" "" top ${header})
  add_library(dps_header_${name} INTERFACE)
  if(CMAKE_CROSSCOMPILING)
    set(links ${CMAKE_BINARY_DIR}/header_only/${name})
    file(MAKE_DIRECTORY ${links})
    file(CREATE_LINK ${DPS_HEADER_${name}}/${top} ${links}/${top} SYMBOLIC)
    target_include_directories(dps_header_${name} SYSTEM INTERFACE ${links})
  else()
    target_include_directories(dps_header_${name} SYSTEM INTERFACE ${DPS_HEADER_${name}})
  endif()
endfunction()
