# SPDX-License-Identifier: Apache-2.0
# Runs the demo slave with the board's simulated master and its line captured, then decodes the
# capture with fdldump: every record a telegram, the DP services in the order the master's
# scenario uses them, the answers and -v's fields as the master saw them; and tshark reads the
# file. With KILL_AFTER (seconds) the demo is killed then, and the capture must still read whole.
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(run_timeout 60)
if(DEFINED KILL_AFTER)
  set(run_timeout ${KILL_AFTER})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env BXLINK_MASTER=default BXLINK_CAPTURE_SIM1=bus.pcap ${emulator}
          ${DEMO}
  WORKING_DIRECTORY ${WORK}
  OUTPUT_QUIET ERROR_QUIET
  RESULT_VARIABLE status
  TIMEOUT ${run_timeout})

function(fdldump option out)
  execute_process(COMMAND ${emulator} ${FDLDUMP} ${option} bus.pcap WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE text RESULT_VARIABLE result)
  string(REPLACE "\r" "" text "${text}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "fdldump ${option} exited with ${result}:\n${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
fdldump("" plain)
message("${plain}")
set(failed "")

if(DEFINED KILL_AFTER)
  if(plain MATCHES "cut short" OR plain MATCHES "\\?\\?\\?" OR NOT plain MATCHES "M>S")
    message(FATAL_ERROR "the capture of the killed demo does not read whole:\n${plain}")
  endif()
  return()
endif()
if(NOT status EQUAL 0)
  string(APPEND failed "  the demo exited with ${status}\n")
endif()
if(plain MATCHES "\\?\\?\\?" OR plain MATCHES "cut short")
  string(APPEND failed "  a record is no whole telegram\n")
endif()

# The master's requests, in order, each run of one service counted once.
string(REGEX MATCHALL "M>S [^\n]*" requests "${plain}")
set(sequence "")
set(previous "")
foreach(line IN LISTS requests)
  if(line MATCHES "(FDL_Status|Slave_Diag|Set_Prm|Chk_Cfg|Data_Exchange|Global_Control|DPV1_Read|DPV1_Write|DPV1_Poll)")
    if(NOT CMAKE_MATCH_1 STREQUAL previous)
      string(APPEND sequence "${CMAKE_MATCH_1} ")
      set(previous ${CMAKE_MATCH_1})
    endif()
  endif()
endforeach()
message("services: ${sequence}")
# The scenario's steps; the Slave_Diag polls and Data_Exchange cycles between them vary.
set(steps "^FDL_Status Slave_Diag Set_Prm Chk_Cfg (Slave_Diag )+Data_Exchange .*Global_Control "
          "Data_Exchange .*DPV1_Read DPV1_Poll DPV1_Write DPV1_Poll .*Slave_Diag $")
string(CONCAT steps ${steps})
if(NOT sequence MATCHES "${steps}")
  string(APPEND failed "  the services ran in another order: ${sequence}\n")
endif()

set(expected
    "S>M  SD1 DA=1 SA=5 FC=00 rsp slave OK  FDL_Status"
    "M>S  SD2 DA=5 SA=1 FC=5D req FCB=0 FCV=1 SRD_high DSAP=61 SSAP=62  Set_Prm  B8 0A 0A 0B 12 34 01 80 00 00 AB CD"
    "S>M  SC  ack  Set_Prm"
    "S>M  SC  ack  Chk_Cfg"
    "DSAP=62 SSAP=60  Slave_Diag  08 0C 00 01 12 34 42 01 07 01 00 01 C0 FF EE"
    "DA=127 SA=1 FC=44 req FCB=0 FCV=0 SDN_low DSAP=58 SSAP=62  Global_Control  "
    "S>M  SD2 DA=1 SA=5 FC=08 rsp slave DL DSAP=51 SSAP=51  DPV1_Read  5E 01 01 06 44 45 4D 4F 00 01"
    "S>M  SD2 DA=1 SA=5 FC=08 rsp slave DL DSAP=51 SSAP=51  DPV1_Write error  DF 80 B6 00")
foreach(line IN LISTS expected)
  string(FIND "${plain}" "${line}" at)
  if(at EQUAL -1)
    string(APPEND failed "  missing: ${line}\n")
  endif()
endforeach()
if(NOT plain MATCHES "S>M  SD2 DA=1 SA=5 FC=08 rsp slave DL  Data_Exchange  EE ED EC EB")
  string(APPEND failed "  no Data_Exchange answer with the inverted outputs\n")
endif()

fdldump(-v verbose)
foreach(line
        "    Station_Status B8 WD_On Freeze_Req Sync_Req Lock_Req"
        "    WD_Fact_1 10, WD_Fact_2 10: watchdog 1000 ms"
        "    min TSDR 11 bit times, Ident_Number 1234, Group_Ident 01"
        "    13: 4 bytes input\n    23: 4 bytes output"
        "    Station_Status_1 08 Ext_Diag\n    Station_Status_2 0C WD_On\n"
        "    Master_Add 1, Ident_Number 1234\n    identifier-related block: 42 01\n    Diagnostic alarm, slot 0, seq 0 block: 07 01 00 01 C0 FF EE"
        "    Function_Num DF, Error_Decode 80, Error_Code_1 B6, Error_Code_2 00")
  string(FIND "${verbose}" "${line}" at)
  if(at EQUAL -1)
    string(APPEND failed "  fdldump -v: missing: ${line}\n")
  endif()
endforeach()

# tshark reads the records. Debian 12's tshark (Wireshark 4.0) knows no link type 257, so it
# reads a copy whose header names the first user link type (147) instead: the records as written.
if(TSHARK)
  execute_process(COMMAND sh -c "cp bus.pcap user.pcap && printf '\\223\\000\\000\\000' | dd of=user.pcap bs=1 seek=20 conv=notrunc 2>/dev/null"
                  WORKING_DIRECTORY ${WORK})
  execute_process(COMMAND ${TSHARK} -r user.pcap WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE shark ERROR_VARIABLE shark_err RESULT_VARIABLE shark_status)
  string(REGEX MATCHALL "\n" shark_lines "\n${shark}")
  string(REGEX MATCHALL "\n[ 0-9]+\\.[0-9]+  [MS]>[MS]" dump_lines "\n${plain}")
  list(LENGTH shark_lines shark_count)
  list(LENGTH dump_lines dump_count)
  math(EXPR shark_count "${shark_count} - 1")
  if(NOT shark_status EQUAL 0 OR NOT shark_count EQUAL dump_count)
    string(APPEND failed "  tshark: exit ${shark_status}, ${shark_count} packets for ${dump_count} telegrams\n${shark_err}\n")
  endif()
endif()
if(failed)
  message(FATAL_ERROR "capture of the demo:\n${failed}")
endif()
