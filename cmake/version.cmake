# SPDX-License-Identifier: Apache-2.0
# The version is written once, in the public header (DPS_VERSION_MAJOR, _MINOR, _PATCH), which
# is installed as it is; the project takes it from there: DPS_VERSION, for example 1.1.0.
set(dps_header ${CMAKE_CURRENT_LIST_DIR}/../include/dpslave.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dps_header})
set(DPS_VERSION "")
foreach(part MAJOR MINOR PATCH)
  file(STRINGS ${dps_header} line REGEX "^#define DPS_VERSION_${part} +[0-9]+$")
  if(NOT line MATCHES " ([0-9]+)$")
    message(FATAL_ERROR "include/dpslave.h: no line '#define DPS_VERSION_${part} N'")
  endif()
  list(APPEND DPS_VERSION ${CMAKE_MATCH_1})
endforeach()
list(JOIN DPS_VERSION "." DPS_VERSION)
