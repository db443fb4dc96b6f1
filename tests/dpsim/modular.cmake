# SPDX-License-Identifier: Apache-2.0
# The modular slave of modular.ini on the in-memory link, with the board's built-in master
# configuring it with CFG: a row of its modules it takes (the scenario completes on the lengths
# that row announces) or one it refuses (the master sees Cfg_Fault).
string(REPLACE "|" ";" command "${DPSIM}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/master.cfg "cfg = ${CFG}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env BXLINK_MASTER=${WORK}/master.cfg ${command}
                        --line memory --seconds 8 ${CMAKE_CURRENT_LIST_DIR}/modular.ini
                WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE status TIMEOUT 60)
string(REPLACE "\r" "" out "${out}")
message("${out}${err}")
if(ACCEPTED)
  set(expected "rack: Chk_Cfg ${CFG}: accepted" "rack: state Wait_Cfg -> Data_Exch"
               "master  summary: scenario completed"
               "master  summary: Data_Exch reached: yes, 8 of 8 cycles echoed")
else()
  set(expected "rack: Chk_Cfg ${CFG}: refused"
               "master  summary: Data_Exch reached: no, 0 of 8 cycles echoed")
endif()
set(failed "")
string(FIND "${out}" "FAILED: the slave reports Cfg_Fault for the configuration ${CFG}" fault)
if(NOT ACCEPTED AND fault EQUAL -1)
  string(APPEND failed "  the master did not report Cfg_Fault\n")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../support/output_checks.cmake)
dps_expect_lines("${out}" failed ${expected})
if(NOT status EQUAL 0)
  string(APPEND failed "  dpsim exited with ${status}\n")
endif()
if(failed)
  message(FATAL_ERROR "dpsim's modular slave with ${CFG}:\n${failed}")
endif()
