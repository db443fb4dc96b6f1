// SPDX-License-Identifier: Apache-2.0
// DPS_get_ind on any answer the board might give: the input's first byte sets the caller's
// buffer size (244 and up), the rest is the filled indication buffer from rb_class on, injected
// verbatim through the simulated board. Checked: no write outside the caller's buffer, and an
// accepted indication that fits it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bxlink/bxlink_control.h"
#include "dpslave.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr size_t kMaxAnswer = 552;  // from rb_class to the end of the block

uint32_t g_handle;
int32_t g_ind_channel;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_ind_channel = fuzz::open_slave(&g_handle).ind_handle;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0 || size - 1 > kMaxAnswer) return 0;
  const uint16_t buffer_size = static_cast<uint16_t>(244 + input[0] * 2);
  fuzz::expect(
      bxc_inject_raw(g_ind_channel, 0x100, 0x1, input + 1, static_cast<uint16_t>(size - 1)) == 0);
  // The caller's buffer exactly as large as it says, so a write past it is caught.
  std::unique_ptr<uint8_t[]> data(new uint8_t[buffer_size]);
  uint32_t ind_ref = 0, indication = 0x1;
  uint16_t data_len = buffer_size;
  dps_error error;
  const uint32_t result =
      DPS_get_ind(g_handle, &ind_ref, 1000, &indication, &data_len, data.get(), &error);
  if (result == DPS_CLASS_SUCCESS)
    fuzz::expect(data_len <= buffer_size && data_len <= DPS_IND_DATA_MAX);
  fuzz::expect(result == error.error_class);
  return 0;
}
