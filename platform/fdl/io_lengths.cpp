// SPDX-License-Identifier: Apache-2.0
// Walks the configuration identifiers and totals the I/O bytes they announce.
#include "fdl/io_lengths.h"

#include <cstddef>

namespace fdl {
namespace {

constexpr uint16_t kMaxIo = 244;

// Length bits 0 to 5 are units - 1, bit 6 says words.
uint16_t units_to_bytes(uint8_t count_bits, bool words) {
  const uint16_t n = static_cast<uint16_t>(count_bits + 1);
  return words ? static_cast<uint16_t>(n * 2) : n;
}

// One identifier at cfg[0]; its size in bytes, or 0 when it runs past the end or is malformed.
size_t take_identifier(std::span<const uint8_t> cfg, IoLengths& totals) {
  const uint8_t b = cfg[0];
  if (b & 0x30) {  // general format: bit 4 input, bit 5 output, bit 6 words, bits 0-3 units - 1
    const uint16_t n = units_to_bytes(b & 0x0F, (b & 0x40) != 0);
    if (b & 0x10) totals.in = static_cast<uint16_t>(totals.in + n);
    if (b & 0x20) totals.out = static_cast<uint16_t>(totals.out + n);
    return 1;
  }
  // Special format: bit 7 an output length byte follows, bit 6 an input length byte, bits 0-3
  // the number of manufacturer-specific bytes (15 is reserved).
  const size_t manufacturer = b & 0x0F;
  if (manufacturer == 15) return 0;
  size_t size = 1;
  if (b & 0x80) {
    if (cfg.size() <= size) return 0;
    totals.out = static_cast<uint16_t>(totals.out +
                                       units_to_bytes(cfg[size] & 0x3F, (cfg[size] & 0x40) != 0));
    ++size;
  }
  if (b & 0x40) {
    if (cfg.size() <= size) return 0;
    totals.in = static_cast<uint16_t>(totals.in +
                                      units_to_bytes(cfg[size] & 0x3F, (cfg[size] & 0x40) != 0));
    ++size;
  }
  size += manufacturer;
  return size <= cfg.size() ? size : 0;
}

}  // namespace

bool io_lengths(std::span<const uint8_t> cfg, IoLengths& lengths) {
  IoLengths totals;
  while (!cfg.empty()) {
    const size_t size = take_identifier(cfg, totals);
    if (size == 0 || totals.in > kMaxIo || totals.out > kMaxIo) {
      lengths = IoLengths{};
      return false;
    }
    cfg = cfg.subspan(size);
  }
  lengths = totals;
  return true;
}

}  // namespace fdl
