// SPDX-License-Identifier: Apache-2.0
// The request block as the board reads it (README "Requests and answers"): 592 bytes, fields
// little-endian at fixed offsets, and the opcodes it serves. The board keeps its own reading of
// this contract, written from its tables and apart from any caller's, so a caller that puts a
// field at a wrong offset or sends a wrong opcode is refused here instead of agreed with.
// The length each opcode must carry stands in the board's table of services (firmware.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace bxsim {

inline constexpr size_t kBlockSize = 592;

struct RequestBlock {
  uint8_t bytes[kBlockSize];

  // Read byte by byte, so the layout holds whatever the host's byte order and alignment.
  uint16_t get_u16(size_t offset) const {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
  }
  uint32_t get_u32(size_t offset) const {
    return get_u16(offset) | static_cast<uint32_t>(get_u16(offset + 2)) << 16;
  }
};

static_assert(sizeof(RequestBlock) == kBlockSize && alignof(RequestBlock) == 1,
              "a block is its 592 bytes and nothing else");

// The header fields the board reads (offsets from the start of the block).
inline constexpr size_t kRbHandle = 0x00;   // u32 rb_handle: the channel
inline constexpr size_t kRbTimeout = 0x0C;  // u32 rb_timeout: a receive's wait, milliseconds
inline constexpr size_t kRbOpcode = 0x10;   // u32 rb_opcode
inline constexpr size_t kRbBufLen = 0x18;   // u16 rb_buf_len: room for the answer from rb_class
inline constexpr size_t kRbDataLen = 0x1A;  // u16 rb_data_len: the request's length from rb_class
// The answer: rb_class, rb_code, three detail bytes, zeros up to the data area.
inline constexpr size_t kRbClass = 0x28;
inline constexpr size_t kRbData = 0x48;  // each opcode's data area

// The opcodes, by their names in the README's table (0x60006 has none).
inline constexpr uint32_t OPC_OPEN = 0x60000;
inline constexpr uint32_t OPC_CLOSE = 0x60001;
inline constexpr uint32_t OPC_START = 0x60002;
inline constexpr uint32_t OPC_STOP = 0x60003;
inline constexpr uint32_t OPC_RESPONSE = 0x60009;
inline constexpr uint32_t OPC_IND_MASK = 0x6000A;
inline constexpr uint32_t OPC_IND_BUFFER = 0x6000B;
inline constexpr uint32_t OPC_DIAG = 0x6000C;

}  // namespace bxsim
