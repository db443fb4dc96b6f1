# SPDX-License-Identifier: Apache-2.0
# Every documented parameter says its direction: \param[in], \param[out] or \param[in,out].
# Doxygen itself does not require one. cmake -DHEADER=FILE -P check_directions.cmake
file(STRINGS ${HEADER} lines REGEX "[\\@]param([^[]|$)")
if(lines)
  list(JOIN lines "\n" text)
  message(FATAL_ERROR "${HEADER}: parameters without [in], [out] or [in,out]:\n${text}")
endif()
