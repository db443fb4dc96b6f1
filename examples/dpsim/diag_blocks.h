// SPDX-License-Identifier: Apache-2.0
// The plant's diagnosis checked as the library checks it at DPS_set_diag, so that a plant file
// the library would refuse stops the program before any slave opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when DIAG is a whole sequence of extended-diagnosis blocks, walked as DPS_set_diag walks
// them; otherwise false with WHERE saying which block breaks it. With ALARM_RULE (a slave opened
// with DP-V1 alarms, as dpsim opens one whose section lists alarms) a device-related block
// whose second byte has bit 7 clear is an alarm block: at least 4 bytes, and the last.
bool diag_blocks_whole(const std::vector<uint8_t>& diag, bool alarm_rule, std::string& where);
