// SPDX-License-Identifier: Apache-2.0
// DPS_calc_io_data_len on any configuration bytes: never a read past cfg_len, and a result that
// keeps its promises (totals within 244 when accepted, both 0 when malformed) and equals a
// plain byte-by-byte walk of the identifiers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dpslave.h"
#include "fuzz/fuzz_support.h"

namespace {

// The identifier walk one byte at a time: the totals, or false when malformed.
bool reference_walk(const uint8_t* cfg, size_t len, unsigned* in, unsigned* out) {
  auto length_byte = [](uint8_t b) { return ((b & 0x3Fu) + 1) * ((b & 0x40) ? 2u : 1u); };
  *in = *out = 0;
  for (size_t i = 0; i < len;) {
    const uint8_t b = cfg[i];
    if (b & 0x30) {
      const unsigned n = ((b & 0x0Fu) + 1) * ((b & 0x40) ? 2u : 1u);
      if (b & 0x10) *in += n;
      if (b & 0x20) *out += n;
      ++i;
      continue;
    }
    if ((b & 0x0F) == 15) return false;
    size_t at = i + 1;
    if (b & 0x80) {
      if (at >= len) return false;
      *out += length_byte(cfg[at++]);
    }
    if (b & 0x40) {
      if (at >= len) return false;
      *in += length_byte(cfg[at++]);
    }
    at += b & 0x0F;
    if (at > len) return false;
    i = at;
  }
  return *in <= DPS_MAX_DATA_LEN && *out <= DPS_MAX_DATA_LEN;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > DPS_MAX_DATA_LEN + 1) return 0;  // one past the limit still reaches the length check
  uint16_t in = 0xEEEE, out = 0xEEEE;
  dps_error error;
  const uint32_t result =
      DPS_calc_io_data_len(static_cast<uint16_t>(size), data, &in, &out, &error);
  if (size > DPS_MAX_DATA_LEN) {
    fuzz::expect(result == DPS_CLASS_ARGUMENT && error.error_code == DPS_E_CFG_LEN);
    fuzz::expect(in == 0xEEEE && out == 0xEEEE);
    return 0;
  }
  unsigned want_in = 0, want_out = 0;
  const bool well_formed = reference_walk(data, size, &want_in, &want_out);
  fuzz::expect((result == DPS_CLASS_SUCCESS) == well_formed);
  if (result == DPS_CLASS_SUCCESS) {
    fuzz::expect(in == want_in && out == want_out);
  } else {
    fuzz::expect(result == DPS_CLASS_ARGUMENT && error.error_code == DPS_E_CFG_DATA);
    fuzz::expect(in == 0 && out == 0);
  }
  return 0;
}
