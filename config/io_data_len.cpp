// DPS_calc_io_data_len: checks DP configuration identifier bytes and totals their I/O lengths.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "api/status.h"
#include "dpslave.h"
#include "trace/trace_records.h"

namespace dps {
namespace {

struct IoTotals {
  uint16_t in = 0;
  uint16_t out = 0;
};

// A length byte of the special format: 6 bits of length - 1, bit 6 for word units.
uint16_t length_byte_bytes(uint8_t length_byte) {
  uint16_t n = static_cast<uint16_t>((length_byte & 0x3F) + 1);
  return (length_byte & 0x40) ? static_cast<uint16_t>(n * 2) : n;
}

// Sixteen bytes handled as one value, with the compiler's vector extension (plain byte-wise code
// where the machine has no vector unit).
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

constexpr uint64_t kEachLane = 0x0001000100010001;  // four 16-bit lanes in a u64
constexpr int32_t kFlushEvery = 7;                  // 7 blocks of at most 32 fit a byte

// The sixteen byte counts of v added into a 16-bit sum.
uint16_t byte_total(Bytes16 v) {
  uint64_t half[2];
  std::memcpy(half, &v, sizeof half);
  uint64_t lanes = 0;
  for (const uint64_t h : half) lanes += (h & (0xFF * kEachLane)) + ((h >> 8) & (0xFF * kEachLane));
  return static_cast<uint16_t>((lanes * kEachLane) >> 48);
}

Bytes16 where(Bytes16 condition) {
  return reinterpret_cast<Bytes16>(condition != 0);
}

// Totals the identifiers from p on, sixteen bytes at a time, for as long as all sixteen are of
// the general format (bit 4 or 5 set), exactly as the one-byte walk below would; returns the
// bytes taken. Configurations are mostly such bytes, and this keeps the check of the longest one
// close to a plain loop over its bytes.
int32_t add_general_blocks(const uint8_t* p, int32_t remaining, IoTotals& totals) {
  Bytes16 in{};  // per byte position, at most kFlushEvery blocks' counts
  Bytes16 out{};
  int32_t blocks = 0;
  for (; remaining - blocks * 16 >= 16; ++blocks) {
    Bytes16 x;
    std::memcpy(&x, p + blocks * 16, sizeof x);
    uint64_t general[2];
    const Bytes16 is_general = where(x & 0x30);
    std::memcpy(general, &is_general, sizeof general);
    if ((general[0] & general[1]) != ~uint64_t{0}) break;
    Bytes16 n = (x & 0x0F) + 1;
    n += n & where(x & 0x40);  // word units: twice the count
    in += n & where(x & 0x10);
    out += n & where(x & 0x20);
    if (blocks % kFlushEvery == kFlushEvery - 1) {
      totals.in = static_cast<uint16_t>(totals.in + byte_total(in));
      totals.out = static_cast<uint16_t>(totals.out + byte_total(out));
      in = Bytes16{};
      out = Bytes16{};
    }
  }
  totals.in = static_cast<uint16_t>(totals.in + byte_total(in));
  totals.out = static_cast<uint16_t>(totals.out + byte_total(out));
  return blocks * 16;
}

// Walks the identifiers; false when the configuration is malformed. A byte at or past the end
// of the configuration is never read.
bool walk_identifiers(const uint8_t* cfg, int32_t remaining, IoTotals& totals) {
  const uint8_t* p = cfg;
  while (remaining > 0) {
    const int32_t taken = add_general_blocks(p, remaining, totals);
    p += taken;
    remaining -= taken;
    if (remaining == 0) break;
    const uint8_t b = *p;
    if (b & 0x30) {  // general identifier format
      uint16_t n = static_cast<uint16_t>((b & 0x0F) + 1);
      if (b & 0x40) n = static_cast<uint16_t>(n * 2);
      if (b & 0x20) totals.out = static_cast<uint16_t>(totals.out + n);
      if (b & 0x10) totals.in = static_cast<uint16_t>(totals.in + n);
      p += 1;
      remaining -= 1;
      continue;
    }
    const uint8_t m = b & 0x0F;  // manufacturer-specific bytes
    if (m == 15) return false;
    int32_t step = 0;
    if (b & 0x80) {
      if (remaining < 2) return false;
      totals.out = static_cast<uint16_t>(totals.out + length_byte_bytes(p[1]));
      step = 1;
    }
    if (b & 0x40) {
      if (remaining < step + 2) return false;
      totals.in = static_cast<uint16_t>(totals.in + length_byte_bytes(p[step + 1]));
      step += 1;
    }
    step += m + 1;
    if (step > remaining) return false;
    p += step;
    remaining -= step;
  }
  return totals.in <= DPS_MAX_DATA_LEN && totals.out <= DPS_MAX_DATA_LEN;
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
    if (!walk_identifiers(cfg_data, cfg_len, totals)) {
      totals = IoTotals{};
      status_set(error, DPS_CLASS_ARGUMENT, DPS_E_CFG_DATA);
    }
    *in_data_len = totals.in;
    *out_data_len = totals.out;
  }
  // Trace record of the call: written here, after the work, also after a failed check.
  trace_calc_io_data_len(cfg_len, cfg_data, dumped_length(cfg_len), in_data_len, out_data_len,
                         error);
  return status_result(error);
}
