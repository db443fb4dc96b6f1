# SPDX-License-Identifier: Apache-2.0
# Makes the captures tshark_test.sh reads: the demo slave with the board's master, and the example
# plant on the in-memory line with a class-1 master that takes station 5 through DP-V1.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{BXLINK_MASTER} default)
set(ENV{BXLINK_CAPTURE_SIM1} ${WORK}/demo.pcap)
execute_process(COMMAND ${DEMO} WORKING_DIRECTORY ${WORK} OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
unset(ENV{BXLINK_CAPTURE_SIM1})
execute_process(COMMAND ${DPSIM} --line memory --seconds 3 --quiet --capture ${WORK}/plant.pcap
                        ${PLANT}
                WORKING_DIRECTORY ${WORK} OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
execute_process(COMMAND ${SCRIPT} ${FDLDUMP} ${LUA} ${WORK}/check ${WORK}/demo.pcap
                        ${WORK}/plant.pcap
                RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tshark_test.sh: ${status}")
endif()
