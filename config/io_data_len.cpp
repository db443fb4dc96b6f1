// SPDX-License-Identifier: Apache-2.0
// DPS_calc_io_data_len: checks DP configuration identifier bytes and totals their I/O lengths.
#include <algorithm>
#include <cstdint>

#include "api/status.h"
#include "dpslave.h"
#include "trace/trace_records.h"

namespace dps {
namespace {

// A general identifier (bit 4 or 5 set) is one byte: (b & 0x0F) + 1 bytes, twice that with
// bit 6 (word units), towards the input with bit 4 and the output with bit 5. Its counts come
// from a table.
struct GeneralCounts {
  uint8_t in[256];
  uint8_t out[256];
};

constexpr GeneralCounts general_counts() {
  GeneralCounts counts{};
  for (unsigned b = 0; b < 256; ++b) {
    const unsigned n = ((b & 0x0F) + 1) << ((b >> 6) & 1);
    counts.in[b] = static_cast<uint8_t>(b & 0x10 ? n : 0);
    counts.out[b] = static_cast<uint8_t>(b & 0x20 ? n : 0);
  }
  return counts;
}

constexpr GeneralCounts kGeneral = general_counts();

// A length byte of the special format: 6 bits of length - 1, bit 6 for word units.
unsigned length_byte_bytes(uint8_t length_byte) {
  return ((length_byte & 0x3Fu) + 1) << ((length_byte >> 6) & 1);
}

struct IoTotals {
  uint16_t in = 0;
  uint16_t out = 0;
};

// One identifier after the other; false when the configuration is malformed. A special
// identifier (bits 4 and 5 clear) is followed by an output length byte with bit 7, then an input
// length byte with bit 6, then b & 0x0F manufacturer-specific bytes, of which 15 is malformed;
// it is taken only when it ends within the configuration, so no byte past the end is read.
bool walk_identifiers(const uint8_t* cfg, uint16_t cfg_len, IoTotals& totals) {
  unsigned in = 0, out = 0;  // no byte counts more than 128, so 244 stay far within 16 bits
  for (unsigned at = 0; at < cfg_len;) {
    const uint8_t b = cfg[at];
    if ((b & 0x30) != 0) {
      in += kGeneral.in[b];
      out += kGeneral.out[b];
      ++at;
      continue;
    }
    const unsigned out_byte = b >> 7, in_byte = (b >> 6) & 1, m = b & 0x0Fu;
    const unsigned step = 1 + out_byte + in_byte + m;
    if (m == 15 || step > cfg_len - at) return false;
    if (out_byte != 0) out += length_byte_bytes(cfg[at + 1]);
    if (in_byte != 0) in += length_byte_bytes(cfg[at + 1 + out_byte]);
    at += step;
  }
  if (in > DPS_MAX_DATA_LEN || out > DPS_MAX_DATA_LEN) return false;
  totals = {static_cast<uint16_t>(in), static_cast<uint16_t>(out)};
  return true;
}

// The trace dumps no more than the call accepts: a caller's buffer need not be larger.
uint16_t dumped_length(uint16_t cfg_len) {
  return std::min<uint16_t>(cfg_len, DPS_MAX_DATA_LEN);
}

bool check_args(uint16_t cfg_len, const uint8_t* cfg_data, const uint16_t* in_data_len,
                const uint16_t* out_data_len, dps_error* error) {
  ArgCheck check(error);
  return check.require(cfg_len <= DPS_MAX_DATA_LEN, DPS_E_CFG_LEN) &&
         check.require(cfg_data != nullptr, DPS_E_CFG_DATA) &&
         check.require(in_data_len != nullptr, DPS_E_IN_DATA_LEN) &&
         check.require(out_data_len != nullptr, DPS_E_OUT_DATA_LEN);
}

}  // namespace
}  // namespace dps

extern "C" uint32_t DPS_CALL DPS_calc_io_data_len(uint16_t cfg_len, const uint8_t* cfg_data,
                                                  uint16_t* in_data_len, uint16_t* out_data_len,
                                                  dps_error* error) {
  using namespace dps;
  if (error != nullptr && check_args(cfg_len, cfg_data, in_data_len, out_data_len, error)) {
    IoTotals totals;
    if (!walk_identifiers(cfg_data, cfg_len, totals))
      status_set(error, DPS_CLASS_ARGUMENT, DPS_E_CFG_DATA);
    *in_data_len = totals.in;
    *out_data_len = totals.out;
  }
  // Trace record of the call: written here, after the work, also after a failed check.
  trace_calc_io_data_len(cfg_len, cfg_data, dumped_length(cfg_len), in_data_len, out_data_len,
                         error);
  return status_result(error);
}
