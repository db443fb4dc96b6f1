/* SPDX-License-Identifier: Apache-2.0 */
// What the diagnosis tests share: an instance to publish on, the call with a byte vector, and
// the diagnosis the board kept.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bxlink/bxlink_control.h"
#include "dpslave.h"
#include "support/slave_fixture.h"

namespace diag_test {

inline constexpr uint32_t kUserPrm = DPS_SLAVE_MODE_USER_PRM;
inline constexpr uint32_t kAlarmMode = DPS_SLAVE_MODE_USER_PRM | DPS_SLAVE_MODE_DPV1_ALARM;
inline constexpr uint32_t kOpcDiag = 0x6000C;
inline constexpr uint16_t kNoAlarm = 0xFF;

// The diagnosis as the board kept it from the data area of the last accepted request.
struct KeptDiag {
  uint16_t diag_state;
  uint16_t user_diag_len;
  uint16_t alarm_offset;
  std::vector<uint8_t> data;  // user_diag_len bytes from 0x4E
};

// The diagnosis of the instance on channel (0: the latest opened); false when it has none.
inline bool kept_diag(int32_t channel, KeptDiag& kept) {
  uint8_t area[261] = {};
  uint16_t len = 0;
  if (bxc_last_request(channel, kOpcDiag, area, sizeof area, &len) != 0) return false;
  EXPECT_EQ(len, sizeof area);
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(area[at] | area[at + 1] << 8); };
  kept = {u16(0), u16(2), u16(4), {}};
  const size_t n = kept.user_diag_len < 255 ? kept.user_diag_len : 255;
  kept.data.assign(area + 6, area + 6 + n);
  return true;
}

// DPS_set_diag with the vector's bytes; the data pointer is the vector's own, so the call has
// exactly those bytes to read (an empty vector gives a pointer that is not null).
inline uint32_t set_diag(uint32_t handle, const std::vector<uint8_t>& data, uint16_t diag_state,
                         dps_error& error) {
  static const uint8_t kNothing = 0;
  const uint8_t* bytes = data.empty() ? &kNothing : data.data();
  return DPS_set_diag(handle, bytes, static_cast<uint16_t>(data.size()), diag_state, &error);
}

inline uint32_t diag_requests_sent() {
  return bxc_count(BXC_SEND, kOpcDiag);
}

// n one-byte blocks: a valid diagnosis of any length.
inline std::vector<uint8_t> one_byte_blocks(size_t n) {
  return std::vector<uint8_t>(n, 0xC1);
}

}  // namespace diag_test
