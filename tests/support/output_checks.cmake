# SPDX-License-Identifier: Apache-2.0
# Checks of a program's output for the test scripts run with cmake -P; each appends what it found
# wrong to the caller's variable it is given the name of (parameter names that cannot shadow it).

# Every line of EXPECTED stands in OUT as a whole line.
function(dps_expect_lines _dps_out _dps_failed)
  set(found "${${_dps_failed}}")
  foreach(line IN LISTS ARGN)
    string(FIND "${_dps_out}" "${line}\n" at)
    if(at EQUAL -1)
      string(APPEND found "  missing: ${line}\n")
    endif()
  endforeach()
  set(${_dps_failed} "${found}" PARENT_SCOPE)
endfunction()

# Every line of OUT starts with a prefix PATTERN allows: lines printed by several threads or
# programs came out whole.
function(dps_expect_whole_lines _dps_out _dps_pattern _dps_failed)
  set(found "${${_dps_failed}}")
  string(REPLACE ";" "," text "${_dps_out}")  # a ';' would split a line of the list below
  string(REGEX MATCHALL "[^\n]*\n" lines "${text}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^(${_dps_pattern})")
      string(APPEND found "  a line mixed or from no side: ${line}")
    endif()
  endforeach()
  set(${_dps_failed} "${found}" PARENT_SCOPE)
endfunction()
