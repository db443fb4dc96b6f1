// SPDX-License-Identifier: Apache-2.0
#include "fdl/telegram_length.h"

#include "fdl/telegram.h"

namespace fdl {
namespace {

struct FixedLength {
  uint8_t delimiter;
  size_t bytes;
};

// SD2 aside, the start delimiter alone gives the length.
constexpr FixedLength kFixed[] = {
    {kSc, 1},                   // the short acknowledge
    {kSd1, 6},                  // SD DA SA FC FCS ED
    {kSd3, 6 + kSd3DataField},  // SD DA SA FC, 8 data bytes, FCS ED
    {kSd4, 3},                  // SD DA SA
};

constexpr size_t kSd2Frame = 6;  // SD LE LEr SD, then LE bytes, FCS ED

}  // namespace

size_t telegram_length(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return 0;
  for (const FixedLength& fixed : kFixed)
    if (bytes[0] == fixed.delimiter) return fixed.bytes;
  if (bytes[0] != kSd2) return kNoTelegram;
  if (bytes.size() < 2) return 0;
  const uint8_t le = bytes[1];
  if (le < kSd2MinLe || le > kSd2MaxLe) return kNoTelegram;
  if (bytes.size() < 3) return 0;
  return bytes[2] == le ? le + kSd2Frame : kNoTelegram;
}

}  // namespace fdl
