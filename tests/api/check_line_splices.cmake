# SPDX-License-Identifier: Apache-2.0
# Fails when a line of HEADER ends in a backslash, and names the line.
file(READ ${HEADER} text)
string(REGEX MATCH "[^\n]*\\\\\r?\n" spliced "${text}")
if(spliced)
  string(STRIP "${spliced}" spliced)
  message(FATAL_ERROR "${HEADER}: a line ends in a backslash: ${spliced}")
endif()
