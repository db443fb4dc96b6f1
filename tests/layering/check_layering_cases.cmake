# SPDX-License-Identifier: Apache-2.0
# check_layering_cases.cmake -DCHECK=check_layering.cmake -DWORK=DIR: the layering check passes
# a tree that keeps the layering and fails each way of breaking it, naming the file at fault.
# Each case is a small tree of files whose only content is their #include lines.
cmake_minimum_required(VERSION 3.25)

# Every case starts from this tree, which keeps the layering.
set(kBase
    "include/dpslave.h"
    "channel/opcodes.h"
    "tests/support/slave_fixture.h"
    "platform/fdl/telegram.h:cstdint"
    "platform/fdl/parser.h:fdl/telegram.h,telegram.h"
    "platform/dpmaster/scenario.h:fdl/parser.h"
    "platform/bxlink/sim.cpp:bxlink/sim.h,fdl/parser.h,dpmaster/scenario.h,vector"
    "platform/bxlink/sim.h:bxlink_io.h"
    "platform/bxlink/bxlink_io.h"
    "platform/gsd/reader.cpp:gsd/reader.h,fdl/telegram.h,string"
    "platform/gsd/reader.h")

# name | the text the check must print ("" for a pass) | the files the case adds, each
# FILE:INCLUDE,INCLUDE...
set(kCases
    "clean||"
    "product header|line.cpp: includes channel/opcodes.h|platform/bxlink/line.cpp:channel/opcodes.h"
    "product header by a relative path|line.cpp: includes channel/opcodes.h|platform/bxlink/line.cpp:../../channel/opcodes.h"
    "the product's public header|firmware.h: includes include/dpslave.h|platform/bxlink/firmware.h:dpslave.h"
    "a test's helper|io.cpp: includes tests/support/slave_fixture.h|platform/bxlink/io.cpp:support/slave_fixture.h"
    "fdl including the board|fdl/station.h: includes platform/bxlink/sim.h|platform/fdl/station.h:bxlink/sim.h"
    "the GSD reader including the board|gsd/writer.cpp: includes platform/bxlink/sim.h|platform/gsd/writer.cpp:bxlink/sim.h"
    "the GSD reader including the master|platform/gsd includes nothing but platform/fdl|platform/gsd/modules.h:dpmaster/scenario.h"
    "a circle of two|platform/dpmaster includes platform/bxlink|platform/dpmaster/line.h:bxlink/bxlink_io.h"
    "a circle of three|includes platform/bxlink back|platform/dpmaster/line.h:capture/pcap.h|platform/capture/pcap.h:bxlink/sim.h")

set(failed "")
foreach(case IN LISTS kCases)
  string(REPLACE "|" ";" parts "${case}")
  list(POP_FRONT parts name expected)
  string(REPLACE ";" "_" dir "${name}")
  string(REPLACE " " "_" dir "${dir}")
  set(tree "${WORK}/${dir}")
  file(REMOVE_RECURSE "${tree}")
  string(REPLACE ";" "|" added "${parts}")
  string(REPLACE "|" ";" added "${added}")
  foreach(entry IN LISTS kBase added)
    if(entry STREQUAL "")
      continue()
    endif()
    string(REPLACE ":" ";" entry "${entry}")
    list(POP_FRONT entry file)
    set(text "")
    if(entry)
      string(REPLACE "," ";" names "${entry}")
      foreach(named IN LISTS names)
        string(APPEND text "#include \"${named}\"\n")
      endforeach()
    endif()
    file(WRITE "${tree}/${file}" "${text}")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      list(APPEND failed "${name}: refused a tree that keeps the layering:\n${out}")
    endif()
  elseif(result EQUAL 0)
    list(APPEND failed "${name}: passed")
  else()
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failed "${name}: did not say '${expected}':\n${out}")
    endif()
  endif()
endforeach()

if(failed)
  list(JOIN failed "\n" text)
  message(FATAL_ERROR "${text}")
endif()
