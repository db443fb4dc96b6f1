/* SPDX-License-Identifier: Apache-2.0 */
// Helpers of the indication and response tests: one DPS_get_ind call with its outputs, the
// board's injected indications, and tracing switched on around a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bxlink/bxlink_control.h"
#include "channel/opcodes.h"
#include "dpslave.h"
#include "quillog/quillog.h"
#include "support/slave_fixture.h"
#include "support/traced_slave.h"

namespace exchange_test {

using namespace dps_test;

inline constexpr uint32_t kEveryKind = 0xFFFFC03F;  // every mask bit a caller may set
inline constexpr uint32_t kGroupedKinds = 0x4000;   // lets the kinds 0x40 to 0x2000 through
inline constexpr uint8_t kPoison = 0xEE;

// One DPS_get_ind call: outputs start poisoned, so a test sees which were written, and the data
// buffer has exactly the size passed at data_len, so AddressSanitizer sees any byte past it.
struct IndCall {
  uint32_t result = 0;
  uint32_t ind_ref = 0xEEEEEEEE;
  uint32_t indication = 0;  // the mask going in, the kind coming out
  uint16_t data_len = 0;    // the buffer size going in, N coming out
  std::vector<uint8_t> data;
  dps_error error = poisoned_error();

  bool data_untouched() const {
    for (uint8_t byte : data)
      if (byte != kPoison) return false;
    return true;
  }
  bool outputs_untouched(uint32_t mask, uint16_t size) const {
    return data_untouched() && ind_ref == 0xEEEEEEEE && indication == mask && data_len == size;
  }
};

inline IndCall get_ind(uint32_t handle, uint32_t mask = kEveryKind, uint16_t size = 244,
                       uint32_t timeout = 0) {
  IndCall c;
  c.indication = mask;
  c.data_len = size;
  c.data.assign(size, kPoison);
  c.result =
      DPS_get_ind(handle, &c.ind_ref, timeout, &c.indication, &c.data_len, c.data.data(), &c.error);
  return c;
}

inline uint32_t inject(uint32_t ind_ref, uint32_t kind, const std::vector<uint8_t>& data) {
  return bxc_inject(0, ind_ref, kind, data.data(), static_cast<uint16_t>(data.size()));
}

// An indication buffer verbatim from rb_class on: status 0, reference, kind, the length field
// as given (whatever the bytes that follow), and the data.
inline std::vector<uint8_t> raw_indication(uint32_t ind_ref, uint32_t kind, uint16_t n_field,
                                           const std::vector<uint8_t>& data) {
  std::vector<uint8_t> raw(46, 0);
  for (int i = 0; i < 4; ++i) {
    raw[32 + i] = static_cast<uint8_t>(ind_ref >> 8 * i);
    raw[40 + i] = static_cast<uint8_t>(kind >> 8 * i);
  }
  raw[44] = static_cast<uint8_t>(n_field);
  raw[45] = static_cast<uint8_t>(n_field >> 8);
  raw.insert(raw.end(), data.begin(), data.end());
  return raw;
}

inline uint32_t inject_raw(uint32_t ind_ref, uint32_t kind, const std::vector<uint8_t>& raw) {
  return bxc_inject_raw(0, ind_ref, kind, raw.data(), static_cast<uint16_t>(raw.size()));
}

// Bytes counting up from first, so a misplaced copy shows.
inline std::vector<uint8_t> counting(size_t length, uint8_t first = 1) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// Indication buffers posted on the indication channel since the board was reset (the open's
// first one included).
inline uint32_t buffers_posted() {
  return bxc_count(BXC_SEND, dps::OPC_IND_BUFFER);
}

// A slave test with tracing on; the capture starts empty after the instance is open.
}  // namespace exchange_test
