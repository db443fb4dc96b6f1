// SPDX-License-Identifier: Apache-2.0
// Exchange, send only and receive with time-out, against the simulated board.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "bxlink/bxlink_control.h"
#include "channel/bxlink.h"
#include "channel/exchange.h"
#include "channel/opcodes.h"
#include "channel/request_block.h"
#include "dpslave.h"

namespace {

using namespace dps;

// An instance on SIM1 whose open request the board accepted.
class Exchange : public testing::Test {
 protected:
  void SetUp() override {
    bxc_reset();
    ASSERT_EQ(bx_open(&req_, "SIM1"), 0u);
    ASSERT_EQ(bx_open(&ind_, "SIM1"), 0u);
    block_.clear();
    request_setup(block_, OPC_OPEN, req_);
    ASSERT_EQ(exchange(block_), 1u);
    ASSERT_EQ(block_.get_u32(kRbClass), 0u);
    block_.clear();
    bxc_log_clear();
  }

  // The log entry of the latest call of the operation.
  bxc_log_entry last(uint32_t operation) {
    bxc_log_entry entry{};
    for (uint32_t i = bxc_log_count(); i-- > 0;) {
      bxc_log_read(i, &entry);
      if (entry.operation == operation) return entry;
    }
    ADD_FAILURE() << "no call of operation " << operation;
    return entry;
  }

  int32_t req_ = 0;
  int32_t ind_ = 0;
  RequestBlock block_;
  dps_error error_{};
};

TEST_F(Exchange, SendsTheBlockAndReceivesTheAnswerIntoIt) {
  const uint8_t detail[3] = {4, 5, 6};
  ASSERT_EQ(bxc_script_answer(OPC_START, 1, 0, 0x77, detail[0], detail[1], detail[2], nullptr, 0),
            0u);
  request_setup(block_, OPC_START, req_);
  const RequestBlock sent = block_;

  EXPECT_EQ(exchange(block_), 1u);
  map_first(1, block_, &error_);

  bxc_log_entry send = last(BXC_SEND), receive = last(BXC_RECEIVE);
  EXPECT_EQ(std::memcmp(send.block, sent.bytes, sizeof sent.bytes), 0);
  EXPECT_EQ(std::memcmp(receive.block, sent.bytes, sizeof sent.bytes), 0);  // header as set up
  EXPECT_EQ(error_.error_class, 0u);
  EXPECT_EQ(error_.error_code, 0x77u);
  EXPECT_EQ(error_.detail_1, 4);
  EXPECT_EQ(error_.detail_2, 5);
  EXPECT_EQ(error_.detail_3, 6);
}

TEST_F(Exchange, BoardRefusalArrivesThroughTheAnswer) {
  ASSERT_EQ(bxc_script_answer(OPC_STOP, 1, 3, 0x30202, 0, 0, 0, nullptr, 0), 0u);
  request_setup(block_, OPC_STOP, req_);
  map_first(exchange(block_), block_, &error_);
  EXPECT_EQ(error_.error_class, 3u);
  EXPECT_EQ(error_.error_code, 0x30202u);
}

TEST_F(Exchange, FailedSendEndsItWithoutReceive) {
  ASSERT_EQ(bxc_script_result(BXC_SEND, BXC_ANY_OPCODE, 1, 7), 0u);
  request_setup(block_, OPC_START, req_);
  const uint32_t receives = bxc_count(BXC_RECEIVE, BXC_ANY_OPCODE);
  const uint32_t result = exchange(block_);
  map_first(result, block_, &error_);
  EXPECT_EQ(result, 7u);
  EXPECT_EQ(bxc_count(BXC_RECEIVE, BXC_ANY_OPCODE), receives);
  EXPECT_EQ(error_.error_class, 5u);
  EXPECT_EQ(error_.error_code, 7u);
  EXPECT_EQ(error_.detail_1 | error_.detail_2 | error_.detail_3, 0);
}

// Whatever the receive of an exchange returns besides 1 is a channel failure with that code;
// 0x5000 included, which only the indication wait treats as nothing having come.
TEST_F(Exchange, ReceiveResultsOtherThanOneAreChannelFailures) {
  for (uint32_t received : {0u, 0x5000u, 9u}) {
    SCOPED_TRACE(received);
    ASSERT_EQ(bxc_script_result(BXC_RECEIVE, OPC_START, 1, received), 0u);
    request_setup(block_, OPC_START, req_);
    error_ = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    map_first(exchange(block_), block_, &error_);
    EXPECT_EQ(error_.error_class, 5u);
    EXPECT_EQ(error_.error_code, received);
    EXPECT_EQ(error_.detail_1 | error_.detail_2 | error_.detail_3, 0);
  }
}

// A send that is taken maps to class 1 (handed over, nothing awaited), 0x5000 too.
TEST_F(Exchange, SendOnlyResults) {
  struct {
    uint32_t scripted;  // 0: not scripted, the board takes the block
    uint32_t error_class, error_code;
  } cases[] = {{0, 1, 0}, {0x5000, 1, 0}, {7, 5, 7}};
  const uint32_t receives = bxc_count(BXC_RECEIVE, BXC_ANY_OPCODE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scripted);
    if (c.scripted != 0) bxc_script_result(BXC_SEND, OPC_IND_BUFFER, 1, c.scripted);
    request_setup(block_, OPC_IND_BUFFER, ind_);
    map_second(send_only(block_), block_, &error_);
    EXPECT_EQ(error_.error_class, c.error_class);
    EXPECT_EQ(error_.error_code, c.error_code);
  }
  EXPECT_EQ(bxc_count(BXC_RECEIVE, BXC_ANY_OPCODE), receives);
  bxc_instance_info info;
  ASSERT_EQ(bxc_instance(ind_, &info), 0u);
  EXPECT_EQ(info.posted, 1u);  // only the unscripted send reached the board
}

// The wait clears the handle's bits 24..31, sets time-out and room, and leaves every other
// byte, rb_data_len included, as the earlier request left it.
TEST_F(Exchange, ReceiveWithTimeoutOnATaggedHandle) {
  ASSERT_NE(static_cast<uint32_t>(ind_) & 0x01000000u, 0u);
  request_setup(block_, OPC_IND_MASK, req_);
  block_.put_u32(kRbData, 0xFFFFFFFF);
  ASSERT_EQ(exchange(block_), 1u);
  request_setup(block_, OPC_IND_BUFFER, ind_);
  ASSERT_EQ(send_only(block_), 0u);
  const uint8_t data[] = {0xD0, 0xD1, 0xD2};
  ASSERT_EQ(bxc_inject(ind_, 0x33, 0x1, data, sizeof data), 0u);
  block_.put_u16(kRbDataLen, 0x1234);
  const RequestBlock before = block_;

  EXPECT_EQ(receive_with_timeout(block_, ind_, 2500), 1u);

  RequestBlock arrived;
  std::memcpy(arrived.bytes, last(BXC_RECEIVE).block, sizeof arrived.bytes);
  EXPECT_EQ(arrived.get_u32(kRbHandle), static_cast<uint32_t>(ind_) & 0xFFFFFFu);
  EXPECT_EQ(arrived.get_u32(kRbTimeout), 2500u);
  EXPECT_EQ(arrived.get_u16(kRbBufLen), 550);
  EXPECT_EQ(arrived.get_u16(kRbDataLen), 0x1234);
  RequestBlock expected = before;
  expected.put_u32(kRbHandle, arrived.get_u32(kRbHandle));
  expected.put_u32(kRbTimeout, 2500);
  expected.put_u16(kRbBufLen, 550);
  EXPECT_EQ(std::memcmp(arrived.bytes, expected.bytes, sizeof expected.bytes), 0);

  map_first(1, block_, &error_);
  EXPECT_EQ(error_.error_class, 0u);
  EXPECT_EQ(block_.get_u32(0x48), 0x33u);
  EXPECT_EQ(block_.get_u32(0x50), 0x1u);
  EXPECT_EQ(block_.get_u16(0x54), 3);
  EXPECT_EQ(std::memcmp(block_.bytes + 0x56, data, sizeof data), 0);
}

TEST_F(Exchange, ReceiveWithTimeoutAndNothingPendingReturns5000) {
  request_setup(block_, OPC_IND_BUFFER, ind_);
  ASSERT_EQ(send_only(block_), 0u);
  EXPECT_EQ(receive_with_timeout(block_, ind_, 10), 0x5000u);
}

}  // namespace
