// SPDX-License-Identifier: Apache-2.0
#include "config/diag_blocks.h"

namespace dps {
namespace {

// One block as its header (and, for a device-related block, its second byte) describes it.
struct Block {
  int32_t length;  // header included; 0 when the header is invalid
  bool alarm;
};

constexpr Block kInvalid = {0, false};

// Each kind reads the header at p; remaining counts the bytes from p to the end, at least 1.
using BlockOf = Block (*)(const uint8_t* p, int32_t remaining, bool alarm_rule);

Block device_related(const uint8_t* p, int32_t remaining, bool alarm_rule) {
  const int32_t n = p[0] & 0x3F;
  if (n < 2 || n > remaining) return kInvalid;  // the second byte lies inside the area from here
  if (!alarm_rule || (p[1] & 0x80) != 0) return {n, false};
  // The alarm block holds at least the header, type, slot and specifier, and ends the area.
  if (n < 4 || n != remaining) return kInvalid;
  return {n, true};
}

Block identifier_related(const uint8_t* p, int32_t, bool) {
  const int32_t n = p[0] & 0x3F;
  return n == 0 ? kInvalid : Block{n, false};
}

Block channel_related(const uint8_t*, int32_t, bool) {
  return {3, false};
}

Block one_byte(const uint8_t*, int32_t, bool) {
  return {1, false};
}

// Indexed by the header's bits 7 and 6.
constexpr BlockOf kKinds[4] = {device_related, identifier_related, channel_related, one_byte};

}  // namespace

bool diag_blocks_valid(const uint8_t* data, uint16_t len, bool alarm_rule, uint8_t* alarm_offset) {
  const uint8_t* p = data;
  int32_t remaining = len;
  while (remaining > 0) {
    const Block block = kKinds[p[0] >> 6](p, remaining, alarm_rule);
    if (block.length == 0 || block.length > remaining) return false;
    if (block.alarm) *alarm_offset = static_cast<uint8_t>(len - block.length);
    p += block.length;
    remaining -= block.length;
  }
  return true;
}

}  // namespace dps
