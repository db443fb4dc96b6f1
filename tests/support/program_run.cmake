# SPDX-License-Identifier: Apache-2.0
# A program that a test script (cmake -P) runs and then judges by what it printed.
include(${CMAKE_CURRENT_LIST_DIR}/output_checks.cmake)  # the judging

# Runs the command after COMMAND in the folder WORK, with the variables after ENV set (cmake -E
# env's words: NAME=VALUE, --unset=NAME), standard input from INPUT when given, for at most
# TIMEOUT seconds (60 unless given). Sets out, err (the standard output and error, with a Windows
# program's CRs dropped) and status (the exit status) in the caller, and shows both outputs in
# the test's log unless QUIET.
function(dps_run_program)
  cmake_parse_arguments(PARSE_ARGV 0 _dps "QUIET" "WORK;INPUT;TIMEOUT" "ENV;COMMAND")
  if(NOT DEFINED _dps_TIMEOUT)
    set(_dps_TIMEOUT 60)
  endif()
  set(input "")
  if(DEFINED _dps_INPUT)
    set(input INPUT_FILE ${_dps_INPUT})
  endif()
  set(environment "")
  if(DEFINED _dps_ENV)
    set(environment ${CMAKE_COMMAND} -E env ${_dps_ENV})
  endif()
  execute_process(COMMAND ${environment} ${_dps_COMMAND} ${input} WORKING_DIRECTORY ${_dps_WORK}
                  OUTPUT_VARIABLE run_out ERROR_VARIABLE run_err RESULT_VARIABLE run_status
                  TIMEOUT ${_dps_TIMEOUT})
  string(REPLACE "\r" "" run_out "${run_out}")
  string(REPLACE "\r" "" run_err "${run_err}")
  if(NOT _dps_QUIET)
    message("${run_out}${run_err}")
  endif()
  set(out "${run_out}" PARENT_SCOPE)
  set(err "${run_err}" PARENT_SCOPE)
  set(status "${run_status}" PARENT_SCOPE)
endfunction()
