# SPDX-License-Identifier: Apache-2.0
# Runs dpv1_server in an empty folder with the board's built-in master as a class-2 master
# (MASTER: its configuration, `class = 2`) and the bus captured, then checks what both sides
# printed: the records read and written over the connection, Data_Transport refused, Idle, the
# send timeout closing the second connection, the Abort; every line whole; the server ending
# with the Abort. fdldump must name every class-2 service in the capture.
include(${CMAKE_CURRENT_LIST_DIR}/../support/program_run.cmake)
string(REPLACE "|" ";" command "${SERVER}")
string(REPLACE "|" ";" fdldump "${FDLDUMP}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
dps_run_program(WORK ${WORK} ENV BXLINK_MASTER=${MASTER} BXLINK_CAPTURE_SIM1=bus.pcap
                COMMAND ${command})

set(expected
    "master  summary: class-2 run completed"
    "master  summary: connection on SAP 48, Send_Timeout 3000 ms, the slave takes 240 bytes"
    "master  summary: read slot 1 index 1: answered 44 45 4D 4F 00 01"
    "master  summary: write slot 1 index 2: answered 01 02 02"
    "master  summary: read back slot 1 index 2: answered 01 02"
    "master  summary: data transport slot 1 index 1: refused 80 A9 00"
    "master  summary: Idle answered: 3 of 3"
    "master  summary: send timeout seen: yes"
    "master  summary: abort: connection closed"
    "slave   class-2 connection 1 opened by master 1"
    "slave   class-2 read slot 1 index 1: 6 bytes"
    "slave   class-2 connection 2 closed by the slave, reason 0x13"
    "slave   class-2 connection 1 closed by the master, reason 0x20"
    "slave   done, 0 errors")
set(failed "")
dps_expect_lines("${out}" failed ${expected})
dps_expect_whole_lines("${out}" "slave   |master  " failed)
dps_expect_status(${status} dpv1_server failed)

dps_run_program(WORK ${WORK} QUIET COMMAND ${fdldump} bus.pcap)
dps_expect_status(${status} fdldump failed)
dps_expect_texts("${out}" "fdldump's services" failed "  C2_Initiate" "  C2_Resource" "  C2_Poll"
                 "  C2_Read" "  C2_Write" "  C2_Data_Transport error" "  C2_Idle" "  C2_Abort")
dps_report_failures("dpv1_server with the class-2 master" failed)
