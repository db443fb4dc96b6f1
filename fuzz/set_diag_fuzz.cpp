// SPDX-License-Identifier: Apache-2.0
// The diagnosis block walk through DPS_set_diag, on two instances of the simulated board (alarm
// rule off and on), both with the limit 255. Input: byte 0 picks the instance (bit 0) and
// diag_state (bits 1 to 3); the rest, at most 255 bytes, is the diagnosis data.
//
// Checked on every input: no read outside the data, nothing sent on a refusal, and an accepted
// diagnosis reaches the board whole, with an alarm offset that names a valid last alarm block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bxlink/bxlink_control.h"
#include "dpslave.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr uint32_t kOpcDiag = 0x6000C;
constexpr size_t kMaxLen = 255;

uint32_t g_handles[2];  // [alarm rule]
int32_t g_channels[2];  // their request channels

void open_instance(bool alarm_rule) {
  const uint32_t slave_mode =
      DPS_SLAVE_MODE_USER_PRM | (alarm_rule ? DPS_SLAVE_MODE_DPV1_ALARM : 0);
  const dps_max_data max_data = {244, 244, kMaxLen, 237, 244, 0};
  g_channels[alarm_rule] =
      fuzz::open_slave(&g_handles[alarm_rule], slave_mode, &max_data).req_handle;
}

// An accepted diagnosis as the board kept it: the caller's bytes, and either no alarm block or
// one device-related block with bit 7 of its second byte clear, of 4 bytes or more, ending the
// data.
void expect_kept(bool alarm_rule, const uint8_t* data, size_t len, uint16_t diag_state) {
  uint8_t area[261];
  uint16_t area_len = 0;
  fuzz::expect(bxc_last_request(g_channels[alarm_rule], kOpcDiag, area, sizeof area, &area_len) ==
               0);
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(area[at] | area[at + 1] << 8); };
  fuzz::expect(u16(0) == diag_state && u16(2) == len && memcmp(area + 6, data, len) == 0);
  const uint16_t alarm_offset = u16(4);
  if (alarm_offset == 0xFF) return;
  fuzz::expect(alarm_rule && alarm_offset < len);
  const uint8_t header = data[alarm_offset];
  const size_t block_len = header & 0x3F;
  fuzz::expect((header & 0xC0) == 0 && block_len >= 4 && alarm_offset + block_len == len);
  fuzz::expect((data[alarm_offset + 1] & 0x80) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  open_instance(false);
  open_instance(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  const bool alarm_rule = input[0] & 1;
  const uint16_t diag_state = (input[0] >> 1) & 7;
  const size_t len = size - 1 < kMaxLen ? size - 1 : kMaxLen;
  // The data in a buffer of exactly its length, so a read past its end is caught.
  std::unique_ptr<uint8_t[]> data(new uint8_t[len + (len == 0)]);
  memcpy(data.get(), input + 1, len);

  const uint32_t sent_before = bxc_count(BXC_SEND, kOpcDiag);
  dps_error error;
  const uint32_t result = DPS_set_diag(g_handles[alarm_rule], data.get(),
                                       static_cast<uint16_t>(len), diag_state, &error);
  if (result == DPS_CLASS_SUCCESS) return expect_kept(alarm_rule, data.get(), len, diag_state), 0;

  fuzz::expect(result == DPS_CLASS_ARGUMENT && bxc_count(BXC_SEND, kOpcDiag) == sent_before);
  const bool empty_refused = len == 0 && (diag_state & 0x5) != 0;
  fuzz::expect(error.error_code == (empty_refused ? DPS_E_USER_DIAG_LEN : DPS_E_DIAG_BLOCKS));
  return 0;
}
