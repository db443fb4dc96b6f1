# SPDX-License-Identifier: Apache-2.0
# dpv1_server against the board's built-in master with process alarms enabled: the slave raises
# its alarm once in Data_Exch, the master acknowledges it and the slave hears of it; fdldump
# names the Alarm_Ack and the alarm block in the bus capture.
string(REPLACE "|" ";" command "${SERVER}")
string(REPLACE "|" ";" fdldump "${FDLDUMP}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env BXLINK_MASTER=${MASTER}
                        BXLINK_CAPTURE_SIM1=bus.pcap ${command}
                WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE status TIMEOUT 90)
string(REPLACE "\r" "" out "${out}")
message("${out}${err}")
set(failed "")
include(${CMAKE_CURRENT_LIST_DIR}/../support/output_checks.cmake)
dps_expect_lines("${out}" failed "slave   alarm acknowledged: type 2, slot 1, seq 0"
                 "master  summary: scenario completed"
                 "master  summary: alarms acknowledged: process, slot 1, seq 0"
                 "slave   done, 0 errors")
string(FIND "${out}" ": alarm: process, slot 1, seq 0: acknowledged" at)
if(at EQUAL -1)
  string(APPEND failed "  the master did not report its acknowledgement\n")
endif()
if(NOT status EQUAL 0)
  string(APPEND failed "  dpv1_server exited with ${status}\n")
endif()
execute_process(COMMAND ${fdldump} -v bus.pcap WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE dump
                RESULT_VARIABLE dump_status)
string(REPLACE "\r" "" dump "${dump}")
foreach(text "DSAP=50 SSAP=51  Alarm_Ack  5C 01 02 01" "DSAP=51 SSAP=50  Alarm_Ack  5C 01 02 01"
        "Process alarm, slot 1, seq 0 block: 06 02 01 01 00 2A"
        "alarms enabled 40 Process, Alarm_Mode 1")
  string(FIND "${dump}" "${text}" at)
  if(at EQUAL -1)
    string(APPEND failed "  fdldump -v shows no \"${text}\"\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "DP-V1 alarms with dpv1_server:\n${failed}")
endif()
