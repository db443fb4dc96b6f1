// SPDX-License-Identifier: Apache-2.0
// Request set-up: the header values of each opcode, and nothing else touched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "channel/exchange.h"
#include "channel/opcodes.h"
#include "channel/request_block.h"

namespace {

using namespace dps;

struct SetupCase {
  uint32_t opcode;
  uint16_t length;
};

const SetupCase kSetupCases[] = {
    {OPC_OPEN, 550},
    {OPC_CLOSE, 32},
    {OPC_START, 32},
    {OPC_STOP, 32},
    {0x60006, 34},
    {OPC_RESPONSE, 296},
    {OPC_IND_MASK, 36},
    {OPC_IND_BUFFER, 296},
    {OPC_DIAG, 293},
    // Not in the table: both lengths 0, whatever the value.
    {0x60004, 0},
    {0x60005, 0},
    {0x6000D, 0},
    {0x0, 0},
    {0xB, 0},
    {0x5FFFF, 0},
    {0xFFFFFFFF, 0},
};

TEST(RequestSetup, HeaderOfEveryOpcodeAndNothingElse) {
  for (const SetupCase& c : kSetupCases) {
    SCOPED_TRACE(testing::Message() << std::hex << "opcode 0x" << c.opcode);
    RequestBlock block;
    std::memset(block.bytes, 0xA5, sizeof block.bytes);
    RequestBlock before = block;
    request_setup(block, c.opcode, 0x01000007);

    EXPECT_EQ(block.get_u32(kRbHandle), 0x01000007u);
    EXPECT_EQ(block.get_u32(kRbService), c.opcode | 0x60000);
    EXPECT_EQ(block.get_u32(kRbTimeout), 10000u);
    EXPECT_EQ(block.get_u32(kRbOpcode), c.opcode);
    EXPECT_EQ(block.get_u16(kRbBufLen), c.length);
    EXPECT_EQ(block.get_u16(kRbDataLen), c.length);
    // Every byte outside the six fields keeps its value.
    for (size_t field : {kRbHandle, kRbService, kRbTimeout, kRbOpcode})
      std::memcpy(before.bytes + field, block.bytes + field, 4);
    std::memcpy(before.bytes + kRbBufLen, block.bytes + kRbBufLen, 4);
    EXPECT_EQ(std::memcmp(before.bytes, block.bytes, sizeof block.bytes), 0);
  }
}

TEST(RequestBlockFields, LittleEndianAtAnyOffset) {
  RequestBlock block;
  block.clear();
  block.put_u32(kRbService, 0x0006000C);
  block.put_u16(0x4F, 0xBEEF);  // the unaligned answer length of a response
  EXPECT_EQ(block.bytes[0x08], 0x0C);
  EXPECT_EQ(block.bytes[0x09], 0x00);
  EXPECT_EQ(block.bytes[0x0A], 0x06);
  EXPECT_EQ(block.bytes[0x0B], 0x00);
  EXPECT_EQ(block.bytes[0x4F], 0xEF);
  EXPECT_EQ(block.bytes[0x50], 0xBE);
  EXPECT_EQ(block.get_u16(0x4F), 0xBEEF);
  EXPECT_EQ(block.get_u32(kRbService), 0x0006000Cu);
  EXPECT_EQ(block.bytes[0x4E], 0);
  EXPECT_EQ(block.bytes[0x51], 0);
}

// A block set up again for a second request keeps what the first left beyond the header.
TEST(RequestSetup, SecondSetupKeepsDataAndAnswer) {
  RequestBlock block;
  block.clear();
  request_setup(block, OPC_IND_MASK, 1);
  block.put_u32(kRbData, 0xFFFFFFFF);
  block.put_u32(kRbClass, 3);
  request_setup(block, OPC_IND_BUFFER, 2);
  EXPECT_EQ(block.get_u32(kRbData), 0xFFFFFFFFu);
  EXPECT_EQ(block.get_u32(kRbClass), 3u);
  EXPECT_EQ(block.get_u16(kRbDataLen), 296);
}

}  // namespace
