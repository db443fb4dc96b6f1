# SPDX-License-Identifier: Apache-2.0
# The modular slave of modular.ini on the in-memory link, with the board's built-in master
# configuring it with CFG: a row of its modules it takes (the scenario completes on the lengths
# that row announces) or one it refuses (the master sees Cfg_Fault).
include(${CMAKE_CURRENT_LIST_DIR}/../support/program_run.cmake)
string(REPLACE "|" ";" command "${DPSIM}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/master.cfg "cfg = ${CFG}\n")
dps_run_program(WORK ${WORK} ENV BXLINK_MASTER=${WORK}/master.cfg
                COMMAND ${command} --line memory --seconds 8 ${CMAKE_CURRENT_LIST_DIR}/modular.ini)
set(failed "")
if(ACCEPTED)
  dps_expect_lines("${out}" failed "rack: Chk_Cfg ${CFG}: accepted"
                   "rack: state Wait_Cfg -> Data_Exch" "master  summary: scenario completed"
                   "master  summary: Data_Exch reached: yes, 8 of 8 cycles echoed")
else()
  dps_expect_lines("${out}" failed "rack: Chk_Cfg ${CFG}: refused"
                   "master  summary: Data_Exch reached: no, 0 of 8 cycles echoed")
  dps_expect_texts("${out}" "the master's Cfg_Fault" failed
                   "FAILED: the slave reports Cfg_Fault for the configuration ${CFG}")
endif()
dps_expect_status(${status} dpsim failed)
dps_report_failures("dpsim's modular slave with ${CFG}" failed)
