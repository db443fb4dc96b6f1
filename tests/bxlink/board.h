/* SPDX-License-Identifier: Apache-2.0 */
// Helpers of the board tests: hand-built request blocks and channel pairs on a fresh board.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "bxlink/bxlink_control.h"
#include "bxlink/bxlink_io.h"
#include "channel/bxlink.h"
#include "channel/opcodes.h"
#include "channel/request_block.h"

namespace board_test {

using namespace dps;

// The request lengths the board expects (bytes from rb_class on).
inline uint16_t length_of(uint32_t opcode) {
  switch (opcode) {
    case OPC_OPEN:
      return 550;
    case OPC_CLOSE:
    case OPC_START:
    case OPC_STOP:
      return 32;
    case 0x60006:
      return 34;
    case OPC_RESPONSE:
    case OPC_IND_BUFFER:
      return 296;
    case OPC_IND_MASK:
      return 36;
    case OPC_DIAG:
      return 293;
    default:
      return 0;
  }
}

inline RequestBlock request(uint32_t opcode, int32_t channel, uint32_t timeout = 10000) {
  RequestBlock block;
  block.clear();
  block.put_u32(kRbHandle, static_cast<uint32_t>(channel));
  block.put_u32(kRbService, opcode);
  block.put_u32(kRbTimeout, timeout);
  block.put_u32(kRbOpcode, opcode);
  block.put_u16(kRbBufLen, length_of(opcode));
  block.put_u16(kRbDataLen, length_of(opcode));
  return block;
}

// bx_send, then bx_receive into the same block.
inline uint32_t exchange(RequestBlock& block) {
  const uint32_t sent = bx_send(block.bytes);
  return sent != 0 ? sent : bx_receive(block.bytes);
}

// The board's answer to a request: (class << 32 | code) of the exchange, or the channel result
// with class 0xFF when no answer came.
inline uint64_t verdict(RequestBlock block) {
  const uint32_t result = exchange(block);
  if (result != 1) return 0xFF00000000ull | result;
  return static_cast<uint64_t>(block.get_u32(kRbClass)) << 32 | block.get_u32(kRbCode);
}

inline uint64_t refused(uint32_t code) {
  return static_cast<uint64_t>(BX_CLASS_BOARD) << 32 | code;
}

struct Pair {
  int32_t req = 0;
  int32_t ind = 0;
};

inline Pair open_pair(const char* name = "SIM1") {
  Pair pair;
  EXPECT_EQ(bx_open(&pair.req, name), 0u);
  EXPECT_EQ(bx_open(&pair.ind, name), 0u);
  return pair;
}

// A pair whose open request the board accepted, with every indication enabled.
inline Pair open_instance(const char* name = "SIM1") {
  Pair pair = open_pair(name);
  EXPECT_EQ(verdict(request(OPC_OPEN, pair.req)), 0u);
  RequestBlock mask = request(OPC_IND_MASK, pair.req);
  mask.put_u32(kRbData, 0xFFFFFFFF);
  EXPECT_EQ(verdict(mask), 0u);
  return pair;
}

inline uint32_t post_buffer(int32_t ind) {
  RequestBlock block = request(OPC_IND_BUFFER, ind);
  return bx_send(block.bytes);
}

// The indication wait: room 550 from rb_class on.
inline uint32_t wait_indication(RequestBlock& block, int32_t ind, uint32_t timeout) {
  block = request(OPC_IND_BUFFER, ind, timeout);
  block.put_u16(kRbBufLen, 550);
  return bx_receive(block.bytes);
}

inline uint16_t image_u16(int32_t channel, uint32_t offset) {
  uint8_t bytes[2] = {};
  EXPECT_EQ(bxc_image_read(channel, offset, bytes, 2), 0u);
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// One byte of the image at the address bx_get_image handed out, read without the board's lock
// as an application reads it: with an atomic load, since the board's threads may store there.
inline uint8_t image_byte(void* image, uint32_t offset) {
  return std::atomic_ref<uint8_t>(static_cast<uint8_t*>(image)[offset])
      .load(std::memory_order_relaxed);
}

inline bxc_instance_info info_of(int32_t channel) {
  bxc_instance_info info{};
  EXPECT_EQ(bxc_instance(channel, &info), 0u);
  return info;
}

class Board : public testing::Test {
 protected:
  void SetUp() override { bxc_reset(); }
  void TearDown() override { bxc_reset(); }
};

}  // namespace board_test
