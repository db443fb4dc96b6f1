/* SPDX-License-Identifier: Apache-2.0 */
// Board name resolution: a board name may be a logical name whose registry entry names the
// device to open instead.
#pragma once

namespace dps {

// The name to open for cp_name: the "LogDevice" value of its key under
// HKEY_LOCAL_MACHINE\SOFTWARE\BRAVELT\TORLUX\LogNames, or cp_name itself when there is none.
// A resolved name lives in one process-wide buffer that the next call overwrites (callers hold
// the api lock). A null name gives null.
const char* resolve_board_name(const char* cp_name);

}  // namespace dps
