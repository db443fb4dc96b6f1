# SPDX-License-Identifier: Apache-2.0
# Three slaves of one program on three boards sharing one line, driven by the board's simulated
# master with a three-slave configuration. Without FAULT every slave completes the scenario,
# each summary names its slave, and the last line is over all three. FAULT (late=MS or
# corrupt=N) goes on the second slave's replies once it exchanges data; EXPECT lists (separated
# by |) the regular expressions the master's output must match then.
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
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env BXLINK_BOARDS=${boards} ${environment}
            BXLINK_MASTER=${WORK}/plant.cfg ${command} ${slaves}
    WORKING_DIRECTORY ${WORK}
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    RESULT_VARIABLE status
    TIMEOUT 120)
  string(REPLACE "\r" "" out "${out}")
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
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env BXLINK_BOARDS=P1,P2,P3 BXLINK_LINE_P2=shared:P1
          BXLINK_LINE_P3=shared:P1 BXLINK_MASTER=${MASTER} ${command} P1:5 ${second} P3:7
  WORKING_DIRECTORY ${WORK}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status
  TIMEOUT 90)
string(REPLACE "\r" "" out "${out}")
message("${out}${err}")
set(failed "")
if(DEFINED FAULT)
  string(REPLACE "|" ";" expect "${EXPECT}")
  foreach(pattern IN LISTS expect)
    if(NOT out MATCHES "${pattern}")
      string(APPEND failed "  no line matches: ${pattern}\n")
    endif()
  endforeach()
  if(failed)
    message(FATAL_ERROR "plant with ${FAULT} on conveyor:\n${failed}")
  endif()
  return()
endif()
foreach(
  line
  "master  on board P1's in-memory link as master 1, stations 5, 6, 7"
  "master  conveyor: FDL status: station 6 answers"
  "master  summary: press: scenario completed"
  "master  summary: conveyor: Data_Exch reached: yes, 4 of 4 cycles echoed"
  "master  summary: oven: DP-V1 read slot 1 index 1: answered 44 45 4D 4F 00 01"
  "master  summary: oven: watchdog stop seen: yes"
  "master  summary: scenario completed by all 3 slaves")
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    string(APPEND failed "  missing: ${line}\n")
  endif()
endforeach()
if(NOT status EQUAL 0)
  string(APPEND failed "  plant_slaves exited with ${status}\n")
endif()
if(failed)
  message(FATAL_ERROR "plant on one line:\n${failed}")
endif()
