# SPDX-License-Identifier: Apache-2.0
# dpsim's diag and inputs commands that it must refuse, with the board's built-in master taking
# conveyor (station 5) through its scenario: a diagnosis the library refuses leaves the old one,
# which the master still reads and which is published again, without a new error, at the entry
# to Data_Exch; a diagnosis longer than 238 bytes (also one of 65538 bytes, whose length would
# wrap at 16 bits) and inputs longer than 244 bytes are refused with a message.
include(${CMAKE_CURRENT_LIST_DIR}/../support/program_run.cmake)
string(REPLACE "|" ";" command "${DPSIM}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/master.cfg "station = 5\n")
string(REPEAT " C1" 239 diag_239)
string(REPEAT " C1" 65536 diag_65538)
string(REPEAT " 07" 245 inputs_245)
file(WRITE ${WORK}/commands.txt "diag conveyor 00 00 00\ndiag conveyor${diag_239}\n"
                                "inputs conveyor${inputs_245}\ndiag conveyor 42 01${diag_65538}\n")
dps_run_program(WORK ${WORK} QUIET INPUT ${WORK}/commands.txt ENV BXLINK_MASTER=${WORK}/master.cfg
                COMMAND ${command} --line memory --seconds 4
                        ${CMAKE_CURRENT_LIST_DIR}/three_slaves.ini)
string(APPEND out "${err}")
set(expected
    "conveyor: DPS_set_diag: class 4 (argument) code 0x30017: the diagnosis is no valid sequence of blocks"
    "conveyor: diagnosis 42 01 kept"
    "dpsim: diag: 239 bytes, at most 238"
    "dpsim: inputs: 245 bytes, at most 244"
    "dpsim: diag: 65538 bytes, at most 238"
    "conveyor: diagnosis 42 01 published"
    "master  summary: scenario completed"
    "master  summary: diagnosis blocks: 42 01"
    "conveyor: summary: Set_Prm 1 (0 refused), Chk_Cfg 1 (0 refused), Data_Exch 1, global controls 5, DP-V1 reads 1 writes 1 refused 0, watchdog stops 1, errors 1")
set(failed "")
dps_expect_lines("${out}" failed ${expected})
if(out MATCHES "inputs fixed at" OR out MATCHES "diagnosis C1")
  string(APPEND failed "  a refused command took effect\n")
endif()
dps_expect_status(${status} dpsim failed)
dps_report_failures("dpsim's refused commands" failed "\n${out}")
