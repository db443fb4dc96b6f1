/* SPDX-License-Identifier: Apache-2.0 */
// The request block: 592 bytes that carry one request to the board and its answer back. Fields
// are little-endian at fixed offsets and are read and written byte by byte, never through a cast,
// so the layout holds whatever the compiler's packing and the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dps {

struct RequestBlock {
  uint8_t bytes[592];

  // Every call that uses a block clears it once first, so no stack bytes travel to the board.
  void clear() {
    for (uint8_t& byte : bytes) byte = 0;
  }

  // Byte-exact little-endian access at any offset, aligned or not (the caller keeps the field
  // inside the block).
  void put_u16(size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
  }
  void put_u32(size_t offset, uint32_t value) {
    put_u16(offset, static_cast<uint16_t>(value));
    put_u16(offset + 2, static_cast<uint16_t>(value >> 16));
  }
  uint16_t get_u16(size_t offset) const {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
  }
  uint32_t get_u32(size_t offset) const {
    return get_u16(offset) | static_cast<uint32_t>(get_u16(offset + 2)) << 16;
  }
};

static_assert(sizeof(RequestBlock) == 592, "a request block is 592 bytes");
static_assert(alignof(RequestBlock) == 1, "a request block is plain bytes");

// Header fields (offsets from the start of the block).
inline constexpr size_t kRbHandle = 0x00;   // u32 channel the block travels on
inline constexpr size_t kRbService = 0x08;  // u32 opcode | 0x60000
inline constexpr size_t kRbTimeout = 0x0C;  // u32 time-out, in the channel library's unit
inline constexpr size_t kRbOpcode = 0x10;   // u32 opcode
inline constexpr size_t kRbBufLen = 0x18;   // u16 room for the answer, counted from kRbClass
inline constexpr size_t kRbDataLen = 0x1A;  // u16 request length, counted from kRbClass
inline constexpr size_t kRbClass = 0x28;    // u32 answer: error class
inline constexpr size_t kRbCode = 0x2C;     // u32 answer: error code
inline constexpr size_t kRbDetail1 = 0x30;  // u8 answer: detail bytes
inline constexpr size_t kRbDetail2 = 0x31;
inline constexpr size_t kRbDetail3 = 0x32;
inline constexpr size_t kRbData = 0x48;  // data area of each opcode

// A length counts the bytes from kRbClass on, so a request of length N ends at kRbClass + N - 1
// and its data area holds N - (kRbData - kRbClass) bytes.
inline constexpr size_t kRbLengthBase = kRbClass;
static_assert(kRbData - kRbLengthBase == 32, "a request of length N has N - 32 data bytes");
static_assert(kRbLengthBase + 550 <= sizeof(RequestBlock), "the largest request fits the block");

}  // namespace dps
