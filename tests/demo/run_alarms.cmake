# SPDX-License-Identifier: Apache-2.0
# dpv1_server against the board's built-in master with process alarms enabled: the slave raises
# its alarm once in Data_Exch, the master acknowledges it and the slave hears of it; fdldump
# names the Alarm_Ack and the alarm block in the bus capture.
include(${CMAKE_CURRENT_LIST_DIR}/../support/program_run.cmake)
string(REPLACE "|" ";" command "${SERVER}")
string(REPLACE "|" ";" fdldump "${FDLDUMP}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
dps_run_program(WORK ${WORK} TIMEOUT 90 ENV BXLINK_MASTER=${MASTER} BXLINK_CAPTURE_SIM1=bus.pcap
                COMMAND ${command})
set(failed "")
dps_expect_lines("${out}" failed "slave   alarm acknowledged: type 2, slot 1, seq 0"
                 "master  summary: scenario completed"
                 "master  summary: alarms acknowledged: process, slot 1, seq 0"
                 "slave   done, 0 errors")
dps_expect_texts("${out}" "the master's acknowledgement" failed
                 ": alarm: process, slot 1, seq 0: acknowledged")
dps_expect_status(${status} dpv1_server failed)
dps_run_program(WORK ${WORK} QUIET COMMAND ${fdldump} -v bus.pcap)
dps_expect_texts("${out}" "fdldump -v" failed "DSAP=50 SSAP=51  Alarm_Ack  5C 01 02 01"
                 "DSAP=51 SSAP=50  Alarm_Ack  5C 01 02 01"
                 "Process alarm, slot 1, seq 0 block: 06 02 01 01 00 2A"
                 "alarms enabled 40 Process, Alarm_Mode 1")
dps_report_failures("DP-V1 alarms with dpv1_server" failed)
