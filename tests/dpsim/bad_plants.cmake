# SPDX-License-Identifier: Apache-2.0
# Plant files dpsim refuses: each case's file, and the one line it must print before it opens
# anything (exit status 2, no slave opened).
string(REPLACE "|" ";" command "${DPSIM}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failed "")
set(good_keys "ident = 0x1234\nconfig = 13 23\ninputs = invert\n")

function(refused name text expected)
  file(WRITE ${WORK}/${name}.ini "${text}")
  execute_process(COMMAND ${command} --line memory --seconds 1 ${name}.ini
                  WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE status TIMEOUT 30)
  string(REPLACE "\r" "" err "${err}")
  if(NOT status EQUAL 2 OR NOT err STREQUAL "${name}.ini:${expected}\n" OR out MATCHES "open on")
    string(APPEND failed "  ${name}: exit ${status}, printed \"${err}${out}\", wanted \"${name}.ini:${expected}\"\n")
  endif()
  set(failed "${failed}" PARENT_SCOPE)
endfunction()

refused(missing_key "[a]\nstation = 5\nident = 0x1234\nconfig = 13 23\n" "1: [a] has no inputs")
refused(missing_key_middle "[a]\nstation = 5\n${good_keys}\n[b]\nstation = 6\ninputs = zero\n[c]\n"
        "7: [b] has no ident")
refused(same_station "[a]\nstation = 5\n${good_keys}[b]\nident = 1\nstation = 0x5\n"
        "8: station 5 is [a]'s already")
set(many "")
foreach(n RANGE 1 33)
  string(APPEND many "[s${n}]\nstation = ${n}\n${good_keys}")
endforeach()
refused(too_many "${many}" "161: more than 32 slaves (one line takes 32)")
refused(config_refused "[a]\nstation = 5\nident = 1\nconfig = C0\ninputs = zero\n"
        "4: config: the library refuses it: class 4 (argument) code 0x3000D: configuration missing or malformed")
refused(config_empty "[a]\nstation = 5\nident = 1\nconfig =\ninputs = zero\n"
        "4: config: not 1 to 244 hex bytes")
# A diagnosis the library's block walk refuses stops the reader, as a configuration does.
refused(diag_blocks "[a]\nstation = 5\nident = 1\nconfig = 13 23\ninputs = zero\ndiag = 00 00 00\n"
        "6: diag: the library would refuse it: class 4 (argument) code 0x30017: the diagnosis is no valid sequence of blocks: byte 0 starts a device-related block of 0 bytes (at least 2)")
# With alarms the slave opens with DP-V1 alarms: a device-related block whose second byte has bit 7
# clear is then the alarm block, which must come last (told at the section, as alarms may follow).
refused(diag_alarm_not_last "[a]\nstation = 5\nident = 1\nconfig = 13 23\ninputs = zero\ndiag = 04 01 00 00 42 01\nalarms = process\n"
        "1: diag: the library would refuse it from a slave with alarms: class 4 (argument) code 0x30017: the diagnosis is no valid sequence of blocks: byte 0 starts a device-related block of 4 bytes, an alarm block that is not the last")
refused(diag_past_end "[a]\ndiag = 42 01 81\n"
        "2: diag: the library would refuse it: class 4 (argument) code 0x30017: the diagnosis is no valid sequence of blocks: byte 2 starts a channel-related block of 3 bytes, 1 left")
refused(station_suffix "[a]\nstation = 5x\n" "2: station: \"5x\" is not an address 0 to 126")
refused(station_range "[a]\nstation = 127\n" "2: station: \"127\" is not an address 0 to 126")
refused(station_sign "[a]\nstation = +5\n" "2: station: \"+5\" is not an address 0 to 126")
refused(ident_range "[a]\nident = 0x10000\n" "2: ident: \"0x10000\" is not a number 0 to 0xFFFF")
refused(byte_short "[a]\nconfig = 1 23\n" "2: config: not 1 to 244 hex bytes")
refused(user_prm_bad "[a]\nuser_prm = 80 0G\n" "2: user_prm: not 0 to 237 hex bytes")
refused(inputs_word "[a]\ninputs = mirror\n"
        "2: inputs: \"mirror\" is not echo, invert, counter, constant BYTES or zero")
refused(constant_empty "[a]\ninputs = constant\n"
        "2: inputs: \"constant\" is not echo, invert, counter, constant BYTES or zero")
refused(watchdog_word "[a]\nwatchdog_stop = leave\n"
        "2: watchdog_stop: \"leave\" is not stay or close")
refused(record_key "[a]\nrecord.1 = 01\n"
        "2: record.1: not record.SLOT.INDEX (slot 0 to 254, index 0 to 255)")
refused(record_twice "[a]\nrecord.1.1 = 01\nrecord.1.01 = 02\n" "3: record.1.01: given twice")
refused(module_refused "[a]\nmodules = 13 23 | C0\n"
        "2: modules (module 2): the library refuses it: class 4 (argument) code 0x3000D: configuration missing or malformed")
refused(module_empty "[a]\nmodules = 13 23 ||\n" "2: modules (module 2): not 1 to 244 hex bytes")
refused(max_modules_zero "[a]\nmax_modules = 0\n" "2: max_modules: \"0\" is not 1 to 244")
refused(fail_safe_word "[a]\nfail_safe = 1\n" "2: fail_safe: \"1\" is not yes or no")
refused(class2_connections_range "[a]\nclass2_connections = 4\n"
        "2: class2_connections: \"4\" is not 1 to 3")
refused(class2_connections_zero "[a]\nclass2_connections = 0\n"
        "2: class2_connections: \"0\" is not 1 to 3")
refused(key_twice "[a]\nident = 1\nident = 2\n" "3: ident: given twice in [a]")
refused(unknown_key "[a]\nspeed = 1\n" "2: unknown key \"speed\"")
refused(key_first "station = 5\n[a]\n" "1: a key before the first [NAME]")
refused(no_equals "[a]\nstation 5\n" "2: \"station 5\" is neither [NAME] nor key = value")
refused(section_twice "[a]\nstation = 5\n${good_keys}[a]\n" "6: [a] is there twice")
refused(no_slave "; nothing\n" "1: no slave in the plant")

# A slave from a GSD file: the file's faults, its modules, and keys that do not go with it. The
# GSD faults are told at the section, after its keys.
set(io "station = 5\ngsd = ${GSD_DIR}/io_station.gsd\n")
refused(gsd_no_module "[a]\n${io}modules = \"8 DI\", \"16 DI\"\n"
        "1: gsd: ${GSD_DIR}/io_station.gsd has no module \"16 DI\"")
refused(gsd_no_modules "[a]\n${io}" "1: gsd: ${GSD_DIR}/io_station.gsd: a modular station: name its modules")
refused(gsd_too_many "[a]\n${io}modules = \"8 DI\", \"8 DI\", \"8 DI\", \"8 DI\", \"8 DI\", \"8 DI\", \"8 DI\", \"8 DI\", \"8 DI\"\n"
        "1: gsd: ${GSD_DIR}/io_station.gsd: 9 modules, Max_Module is 8")
refused(gsd_max_modules "[a]\n${io}max_modules = 1\nmodules = \"8 DI\", \"8 DO\"\n"
        "1: gsd: ${GSD_DIR}/io_station.gsd: 2 modules, Max_Module is 1")
refused(gsd_names_list "[a]\n${io}modules = \"8 DI\" \"2 AI\"\n"
        "4: modules: not a list of quoted module names (\"8 DI\", \"2 AI\")")
refused(gsd_byte_modules "[a]\n${io}modules = 10 | 20\n"
        "1: modules: with a gsd file, the modules are its names (\"8 DI\", ...)")
refused(names_without_gsd "[a]\nstation = 5\n${good_keys}modules = \"8 DI\"\n"
        "1: modules: names of modules need a gsd = FILE")
refused(gsd_unreadable "[a]\nstation = 5\ngsd = none.gsd\n" "1: gsd: none.gsd: cannot read it")
file(WRITE ${WORK}/open.gsd "#Profibus_DP\nIdent_Number = 0x1234\nModule = \"m\" 0x10\n")
refused(gsd_refused "[a]\nstation = 5\ngsd = open.gsd\n" "1: gsd: open.gsd:3: Module \"m\" has no EndModule")
string(REPEAT " 00" 26 zeros)
refused(gsd_diag_long "[a]\nstation = 5\ngsd = ${GSD_DIR}/press.gsd\ndiag = 5B${zeros}\n"
        "1: diag: 6 + 27 bytes pass the GSD's Max_Diag_Data_Len 32")

if(failed)
  message(FATAL_ERROR "plant files:\n${failed}")
endif()
