# SPDX-License-Identifier: Apache-2.0
# Three slaves on the in-memory link with the board's built-in master, which takes station 5
# (conveyor) through its whole scenario; the other two open, wait for a parameterisation and
# close at the end. Every line is whole and from one side.
include(${CMAKE_CURRENT_LIST_DIR}/../support/program_run.cmake)
string(REPLACE "|" ";" command "${DPSIM}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
dps_run_program(WORK ${WORK} ENV --unset=BXLINK_MASTER
                COMMAND ${command} --line memory --seconds 8
                        ${CMAKE_CURRENT_LIST_DIR}/three_slaves.ini)
set(expected
    "conveyor: open on board PLANT1 at station 5, ident 0x1234, config 13 23"
    "press: open on board PLANT2 at station 6, ident 0x1234, config 13 23"
    "scale: open on board PLANT3 at station 7, ident 0x1234, config 13 23"
    "dpsim: 3 slaves on line memory"
    "conveyor: Set_Prm user parameters 80 00 00 AB CD: accepted"
    "conveyor: Chk_Cfg 13 23: accepted"
    "conveyor: state Wait_Cfg -> Data_Exch"
    "conveyor: diagnosis 42 01 published"
    "conveyor: global control: Sync"
    "conveyor: DP-V1 read slot 1 index 1"
    "conveyor:   answered 44 45 4D 4F 00 01"
    "conveyor:   record now 01 02"
    "conveyor: watchdog stop: the master fell silent"
    "press: state Offline -> Wait_Prm"
    "scale: state Offline -> Wait_Prm"
    "conveyor: closed"
    "press: closed"
    "scale: closed"
    "conveyor: summary: Set_Prm 1 (0 refused), Chk_Cfg 1 (0 refused), Data_Exch 1, global controls 5, DP-V1 reads 1 writes 1 refused 0, watchdog stops 1, errors 0"
    "press: summary: Set_Prm 0 (0 refused), Chk_Cfg 0 (0 refused), Data_Exch 0, global controls 0, DP-V1 reads 0 writes 0 refused 0, watchdog stops 0, errors 0"
    "master  summary: scenario completed"
    "master  summary: Data_Exch reached: yes, 8 of 8 cycles echoed"
    "master  summary: diagnosis blocks: 42 01"
    "master  summary: DP-V1 read slot 1 index 1: answered 44 45 4D 4F 00 01")
set(failed "")
dps_expect_lines("${out}" failed ${expected})
dps_expect_whole_lines("${out}" "conveyor: |press: |scale: |dpsim: |master  " failed)
dps_expect_status(${status} dpsim failed)
dps_report_failures("dpsim on the in-memory link" failed)
