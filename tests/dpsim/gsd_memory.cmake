# SPDX-License-Identifier: Apache-2.0
# gsd_keys.ini on the in-memory link, with the board's built-in master configured from the same
# GSD file (the master's file finds it from its own folder): the section's own ident and user
# parameters hold, and the Chk_Cfg is held to the file's modules alone. A diagnosis command
# past the file's Max_Diag_Data_Len is refused, and the old diagnosis stays.
include(${CMAKE_CURRENT_LIST_DIR}/../support/program_run.cmake)
string(REPLACE "|" ";" command "${DPSIM}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/master.cfg "gsd = ${GSD_DIR}/io_station.gsd\nmodules = \"8 DI\", \"8 DO\"\n"
                              "ident = 0x4711\n")
string(REPEAT " 00" 62 zeros)
file(WRITE ${WORK}/commands.txt "diag io 7F${zeros}\n")
dps_run_program(WORK ${WORK} INPUT ${WORK}/commands.txt ENV BXLINK_MASTER=${WORK}/master.cfg
                COMMAND ${command} --line memory --seconds 6 ${CMAKE_CURRENT_LIST_DIR}/gsd_keys.ini)
set(failed "")
dps_expect_lines("${out}" failed "io: open on board PLANT1 at station 5, ident 0x4711, config 10 20"
                 "io: Set_Prm user parameters 80 00 00 01 03 00: accepted"
                 "io: Chk_Cfg 10 20: accepted" "master  summary: scenario completed"
                 "master  summary: Data_Exch reached: yes, 8 of 8 cycles echoed"
                 "io: diag: 6 + 63 bytes pass the GSD's Max_Diag_Data_Len 64"
                 "io: diagnosis 42 01 kept" "master  summary: diagnosis blocks: 42 01")
dps_expect_status(${status} dpsim failed)
dps_report_failures("dpsim's GSD slave with keys of its own" failed)
