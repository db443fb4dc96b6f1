# SPDX-License-Identifier: Apache-2.0
# A configure that changes nothing must leave the build with nothing to do: the fixture project
# is configured and built, configured again and built again, and the second build log may link
# nothing. cmake -DSOURCE=DIR -DWORK=DIR -DGENERATOR=G [-DTOOLCHAIN=FILE] [-DCC=C] -P ...
file(REMOVE_RECURSE ${WORK})
set(configure ${CMAKE_COMMAND} -S ${SOURCE}/tests/rebuild/project -B ${WORK} -G ${GENERATOR}
              -DDPS_SOURCE_DIR=${SOURCE})
if(TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
else()
  list(APPEND configure -DCMAKE_C_COMPILER=${CC})
endif()

function(run what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${out}")
  endif()
  set(log "${out}" PARENT_SCOPE)
endfunction()

run("first configure" ${configure})
run("first build" ${CMAKE_COMMAND} --build ${WORK})
if(NOT log MATCHES "Linking C shared library")
  message(FATAL_ERROR "the first build linked no library; its log:\n${log}")
endif()
run("second configure" ${configure})
run("second build" ${CMAKE_COMMAND} --build ${WORK})
if(log MATCHES "Linking|Building")
  message(FATAL_ERROR "a configure that changed nothing made the build redo work:\n${log}")
endif()
message(STATUS "second build did nothing")
