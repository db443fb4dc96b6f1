// SPDX-License-Identifier: Apache-2.0
// Indications that do not fit: whatever lengths the board writes, DPS_get_ind never reads past
// what the board may write nor writes past the caller's buffer (run under AddressSanitizer on
// the host). An indication that does not fit is refused with a code of its own (it was
// consumed, unlike a buffer refused before anything was sent), its data not copied, and the next
// buffer is posted; its reference, kind and length still go out, so that it can be answered.
#include <cstdint>
#include <vector>

#include "exchange_fixture.h"

namespace exchange_test {
namespace {

using Bounds = SlaveTest;

struct Hostile {
  const char* what;
  uint16_t size;  // the caller's buffer
  uint32_t kind;
  uint16_t n_field;   // N as the board writes it
  size_t data_bytes;  // bytes that follow it
  int len1, len2;     // head bytes 10 and 12 (-1: leave the counting pattern)
  bool delivered;
};

const Hostile kCases[] = {
    {"N 0xFFFF", 244, 0x1, 0xFFFF, 504, -1, -1, false},
    {"N 0xFFFF, structured", 504, 0x40, 0xFFFF, 504, 255, 255, false},
    {"N one above the buffer", 244, 0x1, 245, 245, -1, -1, false},
    {"N the buffer's size", 245, 0x1, 245, 245, -1, -1, true},
    {"N one above the block", 600, 0x1, 505, 504, -1, -1, false},
    {"N the block's whole room", 504, 0x1, 504, 504, -1, -1, true},
    {"len1 and len2 255", 504, 0x40, 200, 504, 255, 255, false},
    {"len1 255 into a 244-byte buffer", 244, 0x40, 244, 268, 255, 0, false},
    {"len1 255 into a 268-byte buffer", 268, 0x40, 268, 268, 255, 0, true},
    {"first part ends at the buffer's end", 244, 0x40, 244, 244, 231, 0, true},
    {"first part one past the buffer", 244, 0x40, 244, 245, 232, 0, false},
    {"second part ends at the buffer's end", 244, 0x40, 20, 224, 0, 211, true},
    {"second part one past the buffer", 244, 0x40, 20, 225, 0, 212, false},
    {"parts end at the block's end", 504, 0x40, 14, 504, 255, 236, true},
    {"parts one past the block's end", 504, 0x40, 14, 504, 255, 237, false},
};

TEST_F(Bounds, WhatDoesNotFitIsRefusedButNamed) {
  const uint32_t handle = open_slave();
  for (const Hostile& h : kCases) {
    SCOPED_TRACE(h.what);
    std::vector<uint8_t> data = counting(h.data_bytes);
    if (h.len1 >= 0) data[10] = static_cast<uint8_t>(h.len1);
    if (h.len2 >= 0) data[12] = static_cast<uint8_t>(h.len2);
    ASSERT_EQ(inject_raw(0x70, h.kind, raw_indication(0x70, h.kind, h.n_field, data)), 0u);
    const uint32_t posted = buffers_posted();
    IndCall c = get_ind(handle, kEveryKind, h.size);
    EXPECT_EQ(buffers_posted(), posted + 1);
    EXPECT_EQ(latest_instance().posted, 1u);
    if (!h.delivered) {
      EXPECT_EQ(c.result, DPS_CLASS_ARGUMENT);
      expect_status(c.error, DPS_CLASS_ARGUMENT, DPS_E_IND_TOO_BIG);
      EXPECT_EQ(c.ind_ref, 0x70u);
      EXPECT_EQ(c.indication, h.kind);
      EXPECT_EQ(c.data_len, h.n_field);
      EXPECT_TRUE(c.data_untouched());
      continue;
    }
    EXPECT_EQ(c.result, 0u);
    EXPECT_EQ(c.ind_ref, 0x70u);
    EXPECT_EQ(c.data_len, h.n_field);
    const size_t last = h.kind == 0x40 && h.len2 > 0 ? 33 + h.len2 - 1 : h.data_bytes - 1;
    const size_t from = h.kind == 0x40 && h.len2 > 0 ? 13 + h.len1 + h.len2 - 1 : last;
    EXPECT_EQ(c.data[last], data[from]);
  }
}

// A refused indication is used up: the next one arrives in the buffer posted after it.
TEST_F(Bounds, TheNextIndicationStillArrives) {
  const uint32_t handle = open_slave();
  ASSERT_EQ(inject_raw(1, 0x1, raw_indication(1, 0x1, 0xFFFF, {})), 0u);
  ASSERT_EQ(get_ind(handle).error.error_code, DPS_E_IND_TOO_BIG);
  ASSERT_EQ(inject(2, 0x1, {7}), 0u);
  IndCall c = get_ind(handle);
  EXPECT_EQ(c.result, 0u);
  EXPECT_EQ(c.ind_ref, 2u);
  EXPECT_EQ(c.data_len, 1);
  EXPECT_EQ(c.data[0], 7);
}

// A DP-V1 write of 240 bytes (N = 253) meets a buffer of the least size, 244: refused as too
// big, but named, and answered with a negative response the board takes. A buffer of
// DPS_IND_DATA_MAX bytes takes the same write whole.
TEST_F(Bounds, ADpv1WriteOf240BytesIsAnsweredOrTakenWhole) {
  const uint32_t handle = open_slave();
  std::vector<uint8_t> write(DPS_DPV1_HEAD_LEN, 0);
  write[DPS_DPV1_FUNCTION_AT] = 0x5F;  // DP-V1 write
  write[DPS_DPV1_LEN1_AT] = 240;
  const std::vector<uint8_t> record = counting(240);
  write.insert(write.end(), record.begin(), record.end());
  ASSERT_EQ(write.size(), 253u);

  ASSERT_EQ(inject(0x48, 0x40, write), 0u);
  IndCall c = get_ind(handle, kEveryKind, 244);
  EXPECT_EQ(c.result, DPS_CLASS_ARGUMENT);
  expect_status(c.error, DPS_CLASS_ARGUMENT, DPS_E_IND_TOO_BIG);
  EXPECT_EQ(c.ind_ref, 0x48u);
  EXPECT_EQ(c.indication, 0x40u);
  EXPECT_EQ(c.data_len, 253);
  EXPECT_TRUE(c.data_untouched());
  const uint8_t refusal[DPS_DPV1_ERROR_LEN] = {0, 0, DPS_DPV1_DECODE_DPV1, DPS_DPV1_E_WRITE_LENGTH,
                                               0};
  dps_error e;
  EXPECT_EQ(DPS_set_resp(handle, c.ind_ref, sizeof refusal, refusal, &e), 0u);
  expect_status(e, 0, 0);

  ASSERT_EQ(inject(0x49, 0x40, write), 0u);
  c = get_ind(handle, kEveryKind, DPS_IND_DATA_MAX);
  EXPECT_EQ(c.result, 0u);
  EXPECT_EQ(c.ind_ref, 0x49u);
  EXPECT_EQ(c.data_len, 253);
  EXPECT_EQ(std::vector<uint8_t>(c.data.begin(), c.data.begin() + 253), write);
}

}  // namespace
}  // namespace exchange_test
