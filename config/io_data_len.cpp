// SPDX-License-Identifier: Apache-2.0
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
  return static_cast<uint16_t>(((length_byte & 0x3F) + 1) << ((length_byte >> 6) & 1));
}

// The count of a general identifier byte's input and output bytes: (b & 0x0F) + 1, twice that
// with bit 6 (word units), towards the input with bit 4 and the output with bit 5.
struct GeneralCounts {
  uint8_t in[256];
  uint8_t out[256];
};

constexpr GeneralCounts general_counts() {
  GeneralCounts counts{};
  for (unsigned b = 0; b < 256; ++b) {
    const unsigned n = ((b & 0x0F) + 1) << ((b >> 6) & 1);
    counts.in[b] = static_cast<uint8_t>((b & 0x10) ? n : 0);
    counts.out[b] = static_cast<uint8_t>((b & 0x20) ? n : 0);
  }
  return counts;
}

constexpr GeneralCounts kGeneral = general_counts();

bool is_general(uint8_t b) {
  return (b & 0x30) != 0;
}

// Sixteen bytes handled as one value, with the compiler's vector extension (plain byte-wise code
// where the machine has no vector unit).
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

constexpr uint64_t kEachLane = 0x0001000100010001;  // four 16-bit lanes in a u64

Bytes16 where(Bytes16 condition) {
  return reinterpret_cast<Bytes16>(condition != 0);
}

// Totals general identifiers (bit 4 or 5 set): sixteen at once where sixteen follow each other,
// one at a time otherwise, exactly as the one-byte walk would. The sixteen-byte counts gather per
// byte position and go into the 16-bit totals before a byte could overflow.
class GeneralRuns {
 public:
  // Takes the run of general identifiers from p on (the byte at p is one) and returns its
  // length. A run starts one byte at a time; one that goes on past kShortRun bytes is long, and
  // goes on sixteen bytes at a time while all sixteen are general. Configurations are mostly
  // long runs, and this keeps the check of the longest close to a plain loop over its bytes,
  // while short runs and special identifiers cost what a one-byte walk costs.
  int32_t take(const uint8_t* p, int32_t remaining, IoTotals& totals) {
    int32_t taken = one_by_one(p, remaining < kShortRun ? remaining : kShortRun, totals);
    if (taken < kShortRun) return taken;
    while (remaining - taken >= 16 && sixteen(p + taken, totals)) taken += 16;
    return taken + one_by_one(p + taken, remaining - taken, totals);
  }

  // Adds what was gathered sixteen at a time to the totals.
  void flush(IoTotals& totals) {
    totals.in = static_cast<uint16_t>(totals.in + byte_total(in_));
    totals.out = static_cast<uint16_t>(totals.out + byte_total(out_));
    in_ = Bytes16{};
    out_ = Bytes16{};
    blocks_ = 0;
  }

 private:
  static constexpr int32_t kFlushEvery = 7;  // 7 counts of at most 32 fit a byte
  static constexpr int32_t kShortRun = 8;

  // The general identifiers from p on, at most limit of them.
  static int32_t one_by_one(const uint8_t* p, int32_t limit, IoTotals& totals) {
    int32_t i = 0;
    for (; i < limit && is_general(p[i]); ++i) {
      totals.in = static_cast<uint16_t>(totals.in + kGeneral.in[p[i]]);
      totals.out = static_cast<uint16_t>(totals.out + kGeneral.out[p[i]]);
    }
    return i;
  }

  // Takes the sixteen bytes at p when all of them are general identifiers.
  bool sixteen(const uint8_t* p, IoTotals& totals) {
    Bytes16 x;
    std::memcpy(&x, p, sizeof x);
    uint64_t general[2];
    const Bytes16 is_general = where(x & 0x30);
    std::memcpy(general, &is_general, sizeof general);
    if ((general[0] & general[1]) != ~uint64_t{0}) return false;
    Bytes16 n = (x & 0x0F) + 1;
    n += n & where(x & 0x40);  // word units: twice the count
    in_ += n & where(x & 0x10);
    out_ += n & where(x & 0x20);
    if (++blocks_ == kFlushEvery) flush(totals);
    return true;
  }

  // The sixteen byte counts of v added into a 16-bit sum.
  static uint16_t byte_total(Bytes16 v) {
    uint64_t half[2];
    std::memcpy(half, &v, sizeof half);
    uint64_t lanes = 0;
    for (const uint64_t h : half)
      lanes += (h & (0xFF * kEachLane)) + ((h >> 8) & (0xFF * kEachLane));
    return static_cast<uint16_t>((lanes * kEachLane) >> 48);
  }

  Bytes16 in_{};  // per byte position, at most kFlushEvery blocks' counts
  Bytes16 out_{};
  int32_t blocks_ = 0;
};

// A special identifier at p (bits 4 and 5 clear): adds its length bytes to the totals and
// returns its length, or 0 when it is malformed or runs past the end (then no byte past the
// end is read: its length bytes lie within its length).
int32_t special_identifier(const uint8_t* p, int32_t remaining, IoTotals& totals) {
  const uint8_t b = *p;
  const int32_t output_byte = b >> 7;       // an output length byte follows
  const int32_t input_byte = (b >> 6) & 1;  // an input length byte follows that
  const int32_t m = b & 0x0F;               // manufacturer-specific bytes
  const int32_t step = 1 + output_byte + input_byte + m;
  if (m == 15 || step > remaining) return 0;
  if (output_byte) totals.out = static_cast<uint16_t>(totals.out + length_byte_bytes(p[1]));
  if (input_byte)
    totals.in = static_cast<uint16_t>(totals.in + length_byte_bytes(p[1 + output_byte]));
  return step;
}

// Walks the identifiers; false when the configuration is malformed. A byte at or past the end
// of the configuration is never read.
bool walk_identifiers(const uint8_t* p, int32_t remaining, IoTotals& totals) {
  IoTotals sums;  // kept apart from totals, which the bytes read might alias
  GeneralRuns runs;
  while (remaining > 0) {
    const int32_t step =
        is_general(*p) ? runs.take(p, remaining, sums) : special_identifier(p, remaining, sums);
    if (step == 0) return false;
    p += step;
    remaining -= step;
  }
  runs.flush(sums);
  totals = sums;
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
