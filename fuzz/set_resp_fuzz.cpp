// SPDX-License-Identifier: Apache-2.0
// DPS_set_resp with any reference, length and bytes: input bytes 0 to 3 are the reference,
// 4 and 5 the length (any u16), the rest the answer, repeated to fill a buffer of exactly that
// length (or of the structured form's layout). Checked: no read outside the answer, a refusal of
// the arguments sends nothing, and any other outcome is the board's verdict.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bxlink/bxlink_control.h"
#include "dpslave.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr uint32_t kOpcResponse = 0x60009;
uint32_t g_handle;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::open_slave(&g_handle);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 6) return 0;
  uint32_t ind_ref = 0;
  for (int i = 3; i >= 0; --i) ind_ref = ind_ref << 8 | input[i];
  const uint16_t data_len = static_cast<uint16_t>(input[4] | input[5] << 8);
  const uint8_t* bytes = input + 6;
  const size_t count = size - 6;
  auto byte_at = [&](size_t i) -> size_t { return count == 0 ? 0 : bytes[i % count]; };
  // The structured form (a DP-V1 reference, byte 0 not 0, length not 2) is read as its head
  // lays it out, whatever data_len says: the caller's buffer holds the head and both parts.
  size_t buffer_len = data_len;
  if ((ind_ref & 0x40) != 0 && byte_at(0) != 0 && data_len != 2)
    buffer_len = std::max({buffer_len, size_t{13}, 13 + byte_at(10), 33 + byte_at(12)});
  std::unique_ptr<uint8_t[]> answer(new uint8_t[buffer_len + (buffer_len == 0)]);
  for (size_t i = 0; i < buffer_len; ++i) answer[i] = static_cast<uint8_t>(byte_at(i));

  const uint32_t sent_before = bxc_count(BXC_SEND, kOpcResponse);
  dps_error error;
  const uint32_t result = DPS_set_resp(g_handle, ind_ref, data_len, answer.get(), &error);
  fuzz::expect(result == error.error_class);
  if (result == DPS_CLASS_ARGUMENT)
    fuzz::expect(bxc_count(BXC_SEND, kOpcResponse) == sent_before);
  else
    fuzz::expect(result == DPS_CLASS_SUCCESS || result == BX_CLASS_BOARD);
  return 0;
}
