/* SPDX-License-Identifier: Apache-2.0 */
// Bytes in messages, as the plant file and the programs write them: "13 23", "0x05".
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace gsd {

inline std::string hex_byte(uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

inline std::string hex_bytes(std::span<const uint8_t> bytes) {
  std::string text;
  for (const uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += hex_byte(byte);
  }
  return text;
}

}  // namespace gsd
