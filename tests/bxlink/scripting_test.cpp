// SPDX-License-Identifier: Apache-2.0
// Scripted results and answers, the request log, the counts and the reset.
#include <cstring>
#include <string>

#include "board.h"

namespace board_test {
namespace {

using Scripting = Board;

TEST_F(Scripting, TheNthNextCallReturnsTheScriptedResultAndDoesNothingElse) {
  Pair pair = open_pair();
  ASSERT_EQ(bxc_script_result(BXC_CLOSE, BXC_ANY_OPCODE, 2, 9), 0u);
  EXPECT_EQ(bx_close(pair.ind), 0u);
  EXPECT_EQ(bx_close(pair.req), 9u);
  EXPECT_EQ(bxc_open_channels(), 1u);  // the refused close left the channel open
  EXPECT_EQ(bx_close(pair.req), 0u);

  ASSERT_EQ(bxc_script_result(BXC_OPEN, BXC_ANY_OPCODE, 1, 0x77), 0u);
  int32_t handle = 0x5555;
  EXPECT_EQ(bx_open(&handle, "SIM1"), 0x77u);
  EXPECT_EQ(handle, 0x5555);
  EXPECT_EQ(bxc_open_channels(), 0u);

  pair = open_pair();
  ASSERT_EQ(bxc_script_result(BXC_GET_IMAGE, BXC_ANY_OPCODE, 1, 0x66), 0u);
  void* image = nullptr;
  EXPECT_EQ(bx_get_image(pair.ind, &image), 0x66u);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(bx_get_image(pair.ind, &image), 0u);
  EXPECT_NE(image, nullptr);

  EXPECT_EQ(bxc_script_result(BXC_OPERATIONS, BXC_ANY_OPCODE, 1, 1), BX_E_ARGUMENT);
  EXPECT_EQ(bxc_script_result(BXC_SEND, BXC_ANY_OPCODE, 0, 1), BX_E_ARGUMENT);
}

TEST_F(Scripting, ResultsPerOpcode) {
  Pair pair = open_instance();
  ASSERT_EQ(verdict(request(OPC_START, pair.req)), 0u);
  ASSERT_EQ(bxc_script_result(BXC_SEND, BXC_ANY_OPCODE, 2, 7), 0u);
  ASSERT_EQ(bxc_script_result(BXC_SEND, OPC_STOP, 1, 8), 0u);
  RequestBlock stop = request(OPC_STOP, pair.req);
  EXPECT_EQ(bx_send(stop.bytes), 8u);  // both count it; the per-opcode one is due
  EXPECT_EQ(image_u16(pair.req, BX_IMAGE_DPS_STATE), BX_DPS_WAIT_PRM);  // not performed
  RequestBlock start = request(OPC_START, pair.req);
  EXPECT_EQ(bx_send(start.bytes), 7u);
  EXPECT_EQ(bx_send(stop.bytes), 0u);

  // A receive on an indication channel counts as OPC_IND_BUFFER, whatever its block says.
  ASSERT_EQ(post_buffer(pair.ind), 0u);
  ASSERT_EQ(bxc_inject(pair.ind, 3, 0x1, nullptr, 0), 0u);
  ASSERT_EQ(bxc_script_result(BXC_RECEIVE, OPC_IND_BUFFER, 1, 0x5000), 0u);
  RequestBlock wait = request(OPC_IND_MASK, pair.ind, 0);
  wait.put_u16(kRbBufLen, 550);
  EXPECT_EQ(bx_receive(wait.bytes), 0x5000u);
  EXPECT_EQ(bx_receive(wait.bytes), 1u);  // the indication was left for the next receive
  EXPECT_EQ(wait.get_u32(0x48), 3u);
}

TEST_F(Scripting, AnswersForTheNextRequestsOfAnOpcode) {
  Pair pair = open_instance();
  ASSERT_EQ(bxc_inject(pair.ind, 0x21, 0x1, nullptr, 0), 0u);
  ASSERT_EQ(post_buffer(pair.ind), 0u);
  RequestBlock indication;
  ASSERT_EQ(wait_indication(indication, pair.ind, 0), 1u);

  // Busy three times: refused unperformed, so the reference stays outstanding.
  ASSERT_EQ(bxc_script_answer(OPC_RESPONSE, 3, 3, BX_BOARD_BUSY, 0, 0, 0, nullptr, 0), 0u);
  const uint8_t data[] = {0xAB, 0xCD};
  ASSERT_EQ(bxc_script_answer(OPC_RESPONSE, 1, 0, 0x99, 7, 8, 9, data, 2), 0u);
  RequestBlock response = request(OPC_RESPONSE, pair.req);
  response.put_u32(kRbData, 0x21);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(verdict(response), refused(BX_BOARD_BUSY));
  EXPECT_EQ(info_of(pair.req).outstanding, 1u);

  RequestBlock answered = response;
  ASSERT_EQ(exchange(answered), 1u);
  EXPECT_EQ(answered.get_u32(kRbClass), 0u);
  EXPECT_EQ(answered.get_u32(kRbCode), 0x99u);
  EXPECT_EQ(answered.bytes[kRbDetail1], 7);
  EXPECT_EQ(answered.bytes[kRbDetail3], 9);
  EXPECT_EQ(answered.bytes[kRbData], 0xAB);  // answer data from 0x48
  EXPECT_EQ(answered.bytes[kRbData + 1], 0xCD);
  EXPECT_EQ(info_of(pair.req).outstanding, 0u);               // class 0: performed
  EXPECT_EQ(verdict(response), refused(BX_BOARD_REFERENCE));  // the script is used up

  // A scripted class 0 stands where the board would refuse; nothing is done then.
  ASSERT_EQ(bxc_script_answer(OPC_START, 1, 0, 0, 0, 0, 0, nullptr, 0), 0u);
  Pair fresh = open_pair("SIM2");
  EXPECT_EQ(verdict(request(OPC_START, fresh.req)), 0u);
  EXPECT_EQ(image_u16(fresh.req, BX_IMAGE_DPS_STATE), BX_DPS_OFFLINE);
  EXPECT_EQ(verdict(request(OPC_START, fresh.req)), refused(BX_BOARD_NOT_OPEN));

  // A refused open opens nothing.
  Pair other = open_pair("SIM1");
  ASSERT_EQ(bxc_script_answer(OPC_OPEN, 1, 0x42, 0x1234, 1, 2, 3, nullptr, 0), 0u);
  EXPECT_EQ(verdict(request(OPC_OPEN, other.req)), 0x4200001234ull);
  EXPECT_EQ(info_of(other.req).open, 0u);
  EXPECT_EQ(bxc_script_answer(OPC_OPEN, 0, 3, 1, 0, 0, 0, nullptr, 0), BX_E_ARGUMENT);
  EXPECT_EQ(bxc_script_answer(OPC_OPEN, 1, 3, 1, 0, 0, 0, data, 521), BX_E_ARGUMENT);
}

TEST_F(Scripting, TheLogHoldsEveryCallAsItArrived) {
  int32_t req = 0, ind = 0;
  ASSERT_EQ(bx_open(&req, "SIM1/P2"), 0u);
  ASSERT_EQ(bx_open(&ind, "SIM1"), 0u);
  RequestBlock open = request(OPC_OPEN, req);
  for (size_t i = kRbData; i < sizeof open.bytes; ++i) open.bytes[i] = static_cast<uint8_t>(i);
  const RequestBlock sent = open;
  ASSERT_EQ(exchange(open), 1u);
  void* image;
  ASSERT_EQ(bx_get_image(ind, &image), 0u);
  ASSERT_EQ(bx_close(ind & 0xFFFFFF), 0u);

  ASSERT_EQ(bxc_log_count(), 6u);
  bxc_log_entry entries[6];
  for (uint32_t i = 0; i < 6; ++i) ASSERT_EQ(bxc_log_read(i, &entries[i]), 0u);
  const uint32_t operations[] = {BXC_OPEN,    BXC_OPEN,      BXC_SEND,
                                 BXC_RECEIVE, BXC_GET_IMAGE, BXC_CLOSE};
  const int32_t handles[] = {req, ind, req, req, ind, ind & 0xFFFFFF};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(entries[i].operation, operations[i]);
    EXPECT_EQ(entries[i].handle, handles[i]);
  }
  EXPECT_STREQ(reinterpret_cast<const char*>(entries[0].block), "SIM1/P2");
  EXPECT_EQ(std::memcmp(entries[2].block, sent.bytes, 592), 0);
  EXPECT_EQ(std::memcmp(entries[3].block, sent.bytes, 592), 0);  // before the answer
  EXPECT_EQ(entries[5].block[0], 0);

  bxc_log_entry entry;
  EXPECT_EQ(bxc_log_read(6, &entry), BX_E_ARGUMENT);
  EXPECT_EQ(bxc_log_read(0, nullptr), BX_E_ARGUMENT);
  bxc_log_clear();
  EXPECT_EQ(bxc_log_count(), 0u);
  EXPECT_EQ(bxc_count(BXC_OPEN, BXC_ANY_OPCODE), 2u);  // counts outlive a clear
  EXPECT_EQ(bxc_count(BXC_SEND, OPC_OPEN), 1u);
  EXPECT_EQ(bxc_count(BXC_SEND, OPC_START), 0u);
  EXPECT_EQ(bxc_count(BXC_RECEIVE, OPC_OPEN), 1u);
}

TEST_F(Scripting, TheLogKeepsTheLatestCalls) {
  for (uint32_t i = 0; i < BXC_LOG_SIZE + 3; ++i) bx_close(static_cast<int32_t>(i));
  EXPECT_EQ(bxc_log_count(), BXC_LOG_SIZE);
  bxc_log_entry entry;
  ASSERT_EQ(bxc_log_read(0, &entry), 0u);
  EXPECT_EQ(entry.handle, 3);
  EXPECT_EQ(bxc_count(BXC_CLOSE, BXC_ANY_OPCODE), BXC_LOG_SIZE + 3);
}

// Every (operation, opcode) keeps a count of its own, however many opcodes the calls carry.
TEST_F(Scripting, EachOpcodeCountsApart) {
  constexpr uint32_t kOpcodes = 300;
  RequestBlock block = request(OPC_START, 0);  // no channel: refused after the count
  for (uint32_t i = 0; i < kOpcodes; ++i) {
    block.put_u32(kRbOpcode, 0x60000 + i);
    for (uint32_t n = 0; n <= i % 3; ++n) ASSERT_EQ(bx_send(block.bytes), BX_E_HANDLE);
  }
  for (uint32_t i = 0; i < kOpcodes; ++i) {
    EXPECT_EQ(bxc_count(BXC_SEND, 0x60000 + i), i % 3 + 1) << i;
    EXPECT_EQ(bxc_count(BXC_RECEIVE, 0x60000 + i), 0u) << i;
  }
  EXPECT_EQ(bxc_count(BXC_SEND, 0x60000 + kOpcodes), 0u);
  EXPECT_EQ(bxc_count(BXC_SEND, BXC_ANY_OPCODE), kOpcodes / 3 * 6);
}

TEST_F(Scripting, ResetForgetsEverything) {
  Pair pair = open_instance();
  const uint8_t state[2] = {3, 0};
  ASSERT_EQ(bxc_image_write(pair.req, BX_IMAGE_DPS_STATE, state, 2), 0u);
  ASSERT_EQ(bxc_script_result(BXC_OPEN, BXC_ANY_OPCODE, 1, 0x77), 0u);
  ASSERT_EQ(bxc_script_answer(OPC_OPEN, 1, 3, 1, 0, 0, 0, nullptr, 0), 0u);
  void* image = nullptr;
  ASSERT_EQ(bx_get_image(pair.ind, &image), 0u);

  bxc_reset();
  EXPECT_EQ(bxc_open_channels(), 0u);
  EXPECT_EQ(bxc_log_count(), 0u);
  EXPECT_EQ(bxc_count(BXC_SEND, BXC_ANY_OPCODE), 0u);
  EXPECT_EQ(image_byte(image, BX_IMAGE_DPS_STATE), 0);
  bxc_instance_info info;
  EXPECT_EQ(bxc_instance(0, &info), BX_E_HANDLE);
  Pair again = open_pair();
  EXPECT_EQ(again.req, 0x01000001);                      // no scripted open result any more
  EXPECT_EQ(verdict(request(OPC_OPEN, again.req)), 0u);  // nor a scripted answer
}

}  // namespace
}  // namespace board_test
