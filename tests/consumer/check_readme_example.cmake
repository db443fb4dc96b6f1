# SPDX-License-Identifier: Apache-2.0
# The slave README.md shows under "Calling it" is examples/minimal_slave.c, from its first
# #include on, so the example a newcomer copies is the one the package ships and the tests run.
file(READ ${README} readme)
file(READ ${EXAMPLE} example)
string(FIND "${example}" "#include" at)
string(SUBSTRING "${example}" ${at} -1 example)
string(FIND "${readme}" "```c\n${example}```\n" found)
if(found EQUAL -1)
  message(FATAL_ERROR "README.md does not show ${EXAMPLE} as it is; copy it into the block again")
endif()
