# SPDX-License-Identifier: Apache-2.0
# Checks of a program's output for the test scripts run with cmake -P; each appends what it found
# wrong to the caller's variable it is given the name of (parameter names that cannot shadow it).

# Every text after the first four stands in TEXT followed by END; a missing one is told after
# WHERE.
function(_dps_expect_found _dps_text _dps_end _dps_where _dps_failed)
  set(found "${${_dps_failed}}")
  foreach(text IN LISTS ARGN)
    string(FIND "${_dps_text}" "${text}${_dps_end}" at)
    if(at EQUAL -1)
      string(APPEND found "  ${_dps_where}missing: ${text}\n")
    endif()
  endforeach()
  set(${_dps_failed} "${found}" PARENT_SCOPE)
endfunction()

# Every line of EXPECTED stands in OUT as a whole line.
function(dps_expect_lines _dps_out _dps_failed)
  _dps_expect_found("${_dps_out}" "\n" "" ${_dps_failed} ${ARGN})
  set(${_dps_failed} "${${_dps_failed}}" PARENT_SCOPE)
endfunction()

# Every text after the first three stands somewhere in TEXT; WHAT names TEXT in the message.
function(dps_expect_texts _dps_text _dps_what _dps_failed)
  _dps_expect_found("${_dps_text}" "" "${_dps_what}: " ${_dps_failed} ${ARGN})
  set(${_dps_failed} "${${_dps_failed}}" PARENT_SCOPE)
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

# PROGRAM exited with STATUS 0.
function(dps_expect_status _dps_status _dps_program _dps_failed)
  if(NOT _dps_status EQUAL 0)
    set(${_dps_failed} "${${_dps_failed}}  ${_dps_program} exited with ${_dps_status}\n"
        PARENT_SCOPE)
  endif()
endfunction()

# The end of the checks: when any failed, the test fails with TITLE, what went wrong and the
# text given after them (a program's output to see it by).
function(dps_report_failures _dps_title _dps_failed)
  if(${_dps_failed})
    set(shown "")
    if(ARGC GREATER 2)
      set(shown "${ARGV2}")
    endif()
    message(FATAL_ERROR "${_dps_title}:\n${${_dps_failed}}${shown}")
  endif()
endfunction()
