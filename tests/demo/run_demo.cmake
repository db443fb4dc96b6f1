# SPDX-License-Identifier: Apache-2.0
# Runs the demo slave in an empty folder with the simulated master on the board, then checks
# what the master saw: Data_Exch reached, every cycle's inputs echoing its outputs, Sync and
# Freeze holding, the two diagnosis blocks, the DP-V1 read answered and the write refused, the
# watchdog stop; that every line is whole, the slave's or the master's; and that the slave
# completed and left its trace file. MASTER names another master configuration, WRITE_ANSWER
# what the master then sees for its DP-V1 write, USER_PRM the user parameters it then sends.
include(${CMAKE_CURRENT_LIST_DIR}/../support/program_run.cmake)
if(NOT DEFINED MASTER)
  set(MASTER default)
endif()
if(NOT DEFINED USER_PRM)
  set(USER_PRM "80 00 00 AB CD")
endif()
if(NOT DEFINED WRITE_ANSWER)
  set(WRITE_ANSWER "refused 80 B6 00")
endif()
string(REPLACE "|" ";" command "${DEMO}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
dps_run_program(WORK ${WORK} ENV BXLINK_MASTER=${MASTER} COMMAND ${command})

set(expected
    "master  FDL status: station 5 answers"
    "master  Set_Prm: watchdog 1000 ms, user parameters ${USER_PRM}"
    "master  summary: scenario completed"
    "master  summary: Data_Exch reached: yes, 8 of 8 cycles echoed"
    "master  summary: Sync held: yes, Freeze held: yes, Clear echoed: yes"
    "master  summary: diagnosis blocks: 42 01 | alarm 07 01 00 01 C0 FF EE"
    "master  summary: DP-V1 read slot 1 index 1: answered 44 45 4D 4F 00 01"
    "master  summary: DP-V1 write slot 1 index 2: ${WRITE_ANSWER}"
    "master  summary: watchdog stop seen: yes"
    "slave   state Wait_Cfg -> Data_Exch"
    "slave   closed"
    "slave   summary: scenario completed")
set(failed "")
dps_expect_lines("${out}" failed ${expected})
# The slave and the board's master thread print to the same stdout, each line whole.
dps_expect_whole_lines("${out}" "slave   |master  " failed)
# The master read back inverted outputs in every cycle it reported.
string(REGEX MATCHALL "master  Data_Exchange: outputs [0-9A-F ]+ -> inputs [0-9A-F ]+" cycles
       "${out}")
list(LENGTH cycles count)
if(count LESS 8)
  string(APPEND failed "  only ${count} Data_Exchange lines\n")
endif()
dps_expect_status(${status} "the demo" failed)
file(READ ${WORK}/dpslave-demo.trc trace LIMIT 10000000)
dps_expect_texts("${trace}" "dpslave-demo.trc's records" failed DPS_open: DPS_start: DPS_get_ind:
                 DPS_set_resp: DPS_set_diag: DPS_stop: DPS_close:)
dps_report_failures("demo end to end" failed)
