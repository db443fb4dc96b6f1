# SPDX-License-Identifier: Apache-2.0
# --quiet on the in-memory link with the board's built-in master: the state changes, the
# watchdog stop and the summaries stay, the lines of ordinary work (start-up accepted, global
# controls, DP-V1, diagnosis published) go.
include(${CMAKE_CURRENT_LIST_DIR}/../support/program_run.cmake)
string(REPLACE "|" ";" command "${DPSIM}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
dps_run_program(WORK ${WORK} QUIET ENV --unset=BXLINK_MASTER
                COMMAND ${command} --line memory --seconds 6 --quiet
                        ${CMAKE_CURRENT_LIST_DIR}/three_slaves.ini)
set(failed "")
dps_expect_lines("${out}" failed "conveyor: state Wait_Cfg -> Data_Exch"
                 "conveyor: watchdog stop: the master fell silent"
                 "conveyor: summary: Set_Prm 1 (0 refused), Chk_Cfg 1 (0 refused), Data_Exch 1, global controls 5, DP-V1 reads 1 writes 1 refused 0, watchdog stops 1, errors 0")
foreach(chatter "conveyor: Set_Prm " "conveyor: Chk_Cfg " "conveyor: global control: "
                "conveyor: DP-V1 " "conveyor:   answered " "conveyor: diagnosis ")
  string(FIND "${out}" "${chatter}" at)
  if(NOT at EQUAL -1)
    string(APPEND failed "  printed \"${chatter}...\" with --quiet\n")
  endif()
endforeach()
dps_expect_status(${status} dpsim failed)
dps_report_failures("dpsim --quiet" failed "${out}${err}")
