# SPDX-License-Identifier: Apache-2.0
# dpsim's late and corrupt commands as the board's built-in master sees them on the in-memory
# link, with conveyor (station 5) as its slave: replies with a wrong FCS are sent again and the
# scenario completes; replies 150 ms late are none, and the master gives up (at whichever step
# it had reached when dpsim read the command: the master starts with the slaves); replies 50 ms late
# still come within its slot time, and the line's capture records each when it came; a command
# it cannot read is reported and changes nothing.
include(${CMAKE_CURRENT_LIST_DIR}/../support/program_run.cmake)
string(REPLACE "|" ";" command "${DPSIM}")
string(REPLACE "|" ";" fdldump "${FDLDUMP}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/master.cfg "station = 5\n")

# Each case: its name, the commands, then the lines dpsim and the master must print, split by |.
set(cases
    "corrupt|corrupt conveyor 2|conveyor: corrupt: next 2 replies with a wrong FCS|master  summary: scenario completed|master  summary: requests without a reply: 2|no reply from station 5, sending again (try 2 of 3)"
    "late|late conveyor 150|conveyor: late: replies 150 ms late|master  summary: scenario FAILED at"
    "late_50|late conveyor 50|conveyor: late: replies 50 ms late|master  summary: scenario completed"
    "unreadable|late conveyor soon|dpsim: late: one decimal number expected|master  summary: scenario completed")
set(failed "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(POP_FRONT fields name commands)
  file(WRITE ${WORK}/${name}.txt "${commands}\n")
  dps_run_program(WORK ${WORK} QUIET INPUT ${WORK}/${name}.txt ENV BXLINK_MASTER=${WORK}/master.cfg
                  COMMAND ${command} --line memory --seconds 6 --capture ${name}.pcap
                          ${CMAKE_CURRENT_LIST_DIR}/three_slaves.ini)
  string(APPEND out "${err}")
  dps_expect_texts("${out}" ${name} failed ${fields})
  dps_expect_status(${status} "${name}: dpsim" failed)
  if(failed)
    message("${name}:\n${out}")
  endif()
endforeach()
dps_report_failures("dpsim's reply faults" failed)

# In the capture of late_50, every reply from the first late one on (the master may have heard
# one or two before dpsim read the command) comes 50 ms or more after the request it answers.
dps_run_program(WORK ${WORK} QUIET COMMAND ${fdldump} late_50.pcap)
set(dump "${out}")
string(REGEX MATCHALL "[0-9]+\\.[0-9]+  [MS]>[MS]" records "${dump}")
set(late 0)
foreach(record IN LISTS records)
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)  (M>S|S>M)" parts "${record}")
  math(EXPR at "${CMAKE_MATCH_1} * 1000000 + ${CMAKE_MATCH_2}")
  if(CMAKE_MATCH_3 STREQUAL "M>S")
    set(asked ${at})
  else()
    math(EXPR after "${at} - ${asked}")
    if(after GREATER_EQUAL 50000)
      math(EXPR late "${late} + 1")
    elseif(late GREATER 0)
      message(FATAL_ERROR "late_50: a reply recorded ${after} us after its request:\n${dump}")
    endif()
  endif()
endforeach()
if(NOT status EQUAL 0 OR late LESS 10)
  message(FATAL_ERROR "late_50: fdldump exited with ${status}, ${late} late replies:\n${dump}")
endif()
