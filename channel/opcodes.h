/* SPDX-License-Identifier: Apache-2.0 */
// The board's opcodes and the one table of their request lengths (bytes from rb_class on).
#pragma once

#include <cstdint>

namespace dps {

inline constexpr uint32_t OPC_OPEN = 0x60000;
inline constexpr uint32_t OPC_CLOSE = 0x60001;
inline constexpr uint32_t OPC_START = 0x60002;
inline constexpr uint32_t OPC_STOP = 0x60003;
inline constexpr uint32_t OPC_RESPONSE = 0x60009;
inline constexpr uint32_t OPC_IND_MASK = 0x6000A;
inline constexpr uint32_t OPC_IND_BUFFER = 0x6000B;
inline constexpr uint32_t OPC_DIAG = 0x6000C;

struct OpcodeLength {
  uint32_t opcode;
  uint16_t length;
};

// At namespace scope, so a call with an opcode known only at run time reads it where it lies
// rather than building it on the stack first.
inline constexpr OpcodeLength kRequestLengths[] = {
    {OPC_OPEN, 550},     {OPC_CLOSE, 32},    {OPC_START, 32},       {OPC_STOP, 32},
    {0x60006, 34},  // known to the board; no call of the library sends it
    {OPC_RESPONSE, 296}, {OPC_IND_MASK, 36}, {OPC_IND_BUFFER, 296}, {OPC_DIAG, 293},
};

// The opcode's request length; 0 for an opcode the table does not list.
constexpr uint16_t request_length(uint32_t opcode) {
  for (const OpcodeLength& entry : kRequestLengths)
    if (entry.opcode == opcode) return entry.length;
  return 0;
}

}  // namespace dps
