# SPDX-License-Identifier: Apache-2.0
# check_layering.cmake -DROOT=TREE: the #include lines under TREE/platform point one way.
# - Nothing under platform/ includes a file of the tree outside platform/ (the product's api/,
#   channel/, config/, exchange/, instance/, trace/, include/, and the tests' helpers alike).
# - The folders of kSelfContained include nothing of another platform folder.
# - A folder of kIncludesOnly (FOLDER:OTHER,OTHER...) includes no platform folder but those.
# - No platform folder includes, directly or through others, a folder that includes it back.
# An include is looked for as the compilers here would find it: beside the including file, then
# from platform/, the tree's root, include/ and tests/; one found nowhere is a system header.
cmake_minimum_required(VERSION 3.25)
# The programs' command lines (cli) stand on CLI11 alone, so that every program may use them.
set(kSelfContained fdl cli)
# The GSD reader stands on the engine's definitions alone, so that the simulator and the master
# may both use it.
set(kIncludesOnly "gsd:fdl" "bus:fdl" "fdlbus:bus,fdl,cli")

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=TREE -P check_layering.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
foreach(rule IN LISTS kIncludesOnly)
  string(REPLACE ":" ";" rule "${rule}")
  list(POP_FRONT rule folder)
  string(REPLACE "," ";" allowed_${folder} "${rule}")
  list(APPEND limited ${folder})
endforeach()
set(faults "")
set(folders "")

file(GLOB_RECURSE sources RELATIVE "${ROOT}/platform"
     "${ROOT}/platform/*.h" "${ROOT}/platform/*.hpp" "${ROOT}/platform/*.c"
     "${ROOT}/platform/*.cc" "${ROOT}/platform/*.cpp" "${ROOT}/platform/*.inc")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${source}")
  list(APPEND folders ${folder})
  get_filename_component(beside "${ROOT}/platform/${source}" DIRECTORY)
  file(STRINGS "${ROOT}/platform/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" named "${line}")
    set(found "")
    foreach(base "${beside}" "${ROOT}/platform" "${ROOT}" "${ROOT}/include" "${ROOT}/tests")
      if(NOT found AND EXISTS "${base}/${named}" AND NOT IS_DIRECTORY "${base}/${named}")
        get_filename_component(found "${base}/${named}" REALPATH)
      endif()
    endforeach()
    if(NOT found)
      continue()
    endif()
    file(RELATIVE_PATH path "${ROOT}" "${found}")
    if(NOT path MATCHES "^platform/([^/]+)/")
      list(APPEND faults "platform/${source}: includes ${path}, which is not part of platform/")
      continue()
    endif()
    set(target ${CMAKE_MATCH_1})
    if(target STREQUAL folder)
      continue()
    endif()
    if(folder IN_LIST kSelfContained)
      list(APPEND faults "platform/${source}: includes ${path}; platform/${folder} includes nothing of another platform folder")
    endif()
    if(folder IN_LIST limited AND NOT target IN_LIST allowed_${folder})
      list(JOIN allowed_${folder} ", platform/" others)
      list(APPEND faults "platform/${source}: includes ${path}; platform/${folder} includes nothing but platform/${others}")
    endif()
    list(APPEND includes_${folder} ${target})
    list(APPEND where_${folder}_${target} "platform/${source}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES folders)

# A folder that reaches itself through the folders it includes closes a circle.
foreach(start IN LISTS folders)
  set(reached "")
  set(pending ${includes_${start}})
  while(pending)
    list(POP_FRONT pending next)
    if(NOT next IN_LIST reached)
      list(APPEND reached ${next})
      list(APPEND pending ${includes_${next}})
    endif()
  endwhile()
  if(start IN_LIST reached)
    foreach(next IN LISTS includes_${start})
      list(GET where_${start}_${next} 0 file)
      list(APPEND faults "platform/${start} includes platform/${next} (${file}), which includes platform/${start} back")
      break()
    endforeach()
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "the includes under platform/ break the layering:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "platform/: ${count} files, includes point one way")
