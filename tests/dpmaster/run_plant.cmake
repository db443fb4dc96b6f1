# SPDX-License-Identifier: Apache-2.0
# Three slaves of one program on three boards sharing one line, driven by the board's simulated
# master with a three-slave configuration. Without FAULT every slave completes the scenario,
# each summary names its slave, and the last line is over all three. FAULT (late=MS or
# corrupt=N) goes on the second slave's replies once it exchanges data; EXPECT lists (separated
# by |) the regular expressions the master's output must match then.
include(${CMAKE_CURRENT_LIST_DIR}/../support/program_run.cmake)
string(REPLACE "|" ";" command "${PLANT}")
if(DEFINED COUNT)
  # COUNT slaves on boards B1 to BCOUNT, all on B1's line, at stations 2 on, each completing.
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  set(config "cycles = 2\nhold_cycles = 1\n")
  set(boards B1)
  set(environment "")
  set(slaves "")
  foreach(n RANGE 1 ${COUNT})
    math(EXPR station "${n} + 1")
    string(APPEND config "[slave s${n}]\nstation = ${station}\n")
    list(APPEND slaves B${n}:${station})
    if(n GREATER 1)
      string(APPEND boards ",B${n}")
      list(APPEND environment BXLINK_LINE_B${n}=shared:B1)
    endif()
  endforeach()
  file(WRITE ${WORK}/plant.cfg "${config}")
  dps_run_program(WORK ${WORK} QUIET TIMEOUT 120
                  ENV BXLINK_BOARDS=${boards} ${environment} BXLINK_MASTER=${WORK}/plant.cfg
                  COMMAND ${command} ${slaves})
  string(FIND "${out}" "master  summary: scenario completed by all ${COUNT} slaves" at)
  if(at EQUAL -1 OR NOT status EQUAL 0)
    message(FATAL_ERROR "${out}${err}\n${COUNT} slaves on one line: exit ${status}")
  endif()
  return()
endif()
set(second P2:6)
if(DEFINED FAULT)
  set(second P2:6:${FAULT})
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
dps_run_program(WORK ${WORK} TIMEOUT 90
                ENV BXLINK_BOARDS=P1,P2,P3 BXLINK_LINE_P2=shared:P1 BXLINK_LINE_P3=shared:P1
                    BXLINK_MASTER=${MASTER}
                COMMAND ${command} P1:5 ${second} P3:7)
set(failed "")
if(DEFINED FAULT)
  string(REPLACE "|" ";" expect "${EXPECT}")
  foreach(pattern IN LISTS expect)
    if(NOT out MATCHES "${pattern}")
      string(APPEND failed "  no line matches: ${pattern}\n")
    endif()
  endforeach()
  dps_report_failures("plant with ${FAULT} on conveyor" failed)
  return()
endif()
dps_expect_texts(
  "${out}" "the master's lines" failed
  "master  on board P1's in-memory link as master 1, stations 5, 6, 7"
  "master  conveyor: FDL status: station 6 answers"
  "master  summary: press: scenario completed"
  "master  summary: conveyor: Data_Exch reached: yes, 4 of 4 cycles echoed"
  "master  summary: oven: DP-V1 read slot 1 index 1: answered 44 45 4D 4F 00 01"
  "master  summary: oven: watchdog stop seen: yes"
  "master  summary: scenario completed by all 3 slaves")
dps_expect_status(${status} plant_slaves failed)
dps_report_failures("plant on one line" failed)
