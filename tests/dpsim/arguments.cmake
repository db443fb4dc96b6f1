# SPDX-License-Identifier: Apache-2.0
# dpsim's manners with its arguments: --help and --version on standard output with 0; every
# wrong argument one line on standard error that names it, with 2, before any slave opens; a
# line or capture the board cannot take as asked refused with 2 and its reason, never run on
# the in-memory link in its place; a wrong master file for the board's master told by its name.
cmake_policy(SET CMP0007 NEW)  # the case without arguments has an empty first field
string(REPLACE "|" ";" command "${DPSIM}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/one.ini "[one]\nstation = 5\nident = 0x1234\nconfig = 13 23\ninputs = invert\n")
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../../include/dpslave.h parts
     REGEX "^#define DPS_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+$")
list(TRANSFORM parts REPLACE "^.* " "")
list(JOIN parts "." version)
set(failed "")

# ARGS (a |-list), the status wanted, the one line wanted on stdout (0) or stderr (2).
set(cases
    "--help@0@usage: dpsim [--line memory|pty[,LINK[,BAUD]]|DEVICE,BAUD|COMn,BAUD] [--seconds N]"
    "--version@0@dpsim ${version}"
    "--seconds|abc|one.ini@2@dpsim: --seconds: Value abc not in range 1 to 31536000 (dpsim --help tells the arguments)"
    "--seconds|0|one.ini@2@dpsim: --seconds: Value 0 not in range 1 to 31536000 (dpsim --help tells the arguments)"
    "--bogus|one.ini@2@dpsim: The following argument was not expected: --bogus (dpsim --help tells the arguments)"
    "@2@dpsim: PLANT is required (dpsim --help tells the arguments)"
    "one.ini|two.ini@2@dpsim: The following argument was not expected: two.ini (dpsim --help tells the arguments)"
    "--http|nope|one.ini@2@dpsim: --http: nope: [ADDRESS:]PORT wanted, PORT 0 to 65535 (dpsim --help tells the arguments)"
    "one.ini|--line@2@dpsim: --line: 1 required LINE missing (dpsim --help tells the arguments)")
foreach(entry IN LISTS cases)
  string(REPLACE "@" ";" fields "${entry}")
  list(GET fields 0 args)
  list(GET fields 1 want_status)
  list(GET fields 2 want_line)
  string(REPLACE "|" ";" args "${args}")
  execute_process(COMMAND ${command} ${args} WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
  string(REPLACE "\r" "" out "${out}")
  string(REPLACE "\r" "" err "${err}")
  if(want_status EQUAL 0)
    set(told "${out}")
    set(other "${err}")
  else()
    set(told "${err}")
    set(other "${out}")
  endif()
  string(FIND "${told}" "${want_line}\n" at)
  if(NOT status EQUAL want_status OR NOT at EQUAL 0 OR NOT other STREQUAL "")
    string(APPEND failed "  ${args}: exit ${status}, stdout [${out}] stderr [${err}]\n")
  endif()
  if(want_status EQUAL 2 AND NOT told STREQUAL "${want_line}\n")
    string(APPEND failed "  ${args}: more than one line: ${told}\n")
  endif()
endforeach()
# ARGS (a |-list) and the start of dpsim's line on stderr (the board tells its own reason too).
set(refused
    "--line|bogus@dpsim: --line bogus: "
    "--line|pty,L,12345@dpsim: --line pty,L,12345: "
    "--line|/nonexistent/tty,19200@dpsim: --line /nonexistent/tty,19200: "
    "--line|memory|--capture|/nonexistent/dir/bus.pcap@dpsim: --line memory --capture /nonexistent/dir/bus.pcap: ")
foreach(entry IN LISTS refused)
  string(REPLACE "@" ";" fields "${entry}")
  list(GET fields 0 args)
  list(GET fields 1 want_start)
  string(REPLACE "|" ";" args "${args}")
  execute_process(COMMAND ${command} ${args} --seconds 5 one.ini WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
  string(REPLACE "\r" "" err "${err}")
  string(FIND "${err}" "\n${want_start}" at)
  if(NOT status EQUAL 2 OR at EQUAL -1 OR out MATCHES "slaves on line")
    string(APPEND failed "  ${args}: exit ${status}, stdout [${out}] stderr [${err}]\n")
  endif()
endforeach()
# A wrong master file for the board's built-in master is told with the file's name.
file(WRITE ${WORK}/bad_master.cfg "station = abc\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env BXLINK_MASTER=bad_master.cfg ${command}
                        --line memory --seconds 1 one.ini
                WORKING_DIRECTORY ${WORK} OUTPUT_QUIET ERROR_VARIABLE err TIMEOUT 60)
string(FIND "${err}" "bad_master.cfg:1: station: " at)
if(at EQUAL -1)
  string(APPEND failed "  a bad master file is told without its name: ${err}\n")
endif()
if(failed)
  message(FATAL_ERROR "dpsim's arguments:\n${failed}")
endif()
