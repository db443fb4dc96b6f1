/* SPDX-License-Identifier: Apache-2.0 */
// The walk over user diagnosis data as a sequence of extended-diagnosis blocks, with the DP-V1
// alarm rule: at most one alarm block, and it comes last.
#pragma once

#include <cstdint>

namespace dps {

// alarm_offset of a diagnosis without an alarm block.
inline constexpr uint8_t kNoAlarmBlock = 0xFF;

// True when the len bytes at data are a whole sequence of blocks. With alarm_rule on, a
// device-related block whose second byte has bit 7 clear is the alarm block; *alarm_offset then
// receives where it starts, else it is left as it was. No byte at or past data + len is read.
bool diag_blocks_valid(const uint8_t* data, uint16_t len, bool alarm_rule, uint8_t* alarm_offset);

}  // namespace dps
