// SPDX-License-Identifier: Apache-2.0
// DPS_start, DPS_stop and DPS_close: one header-only request on the instance's request channel,
// the handle check, and the board's verdict reported exactly.
#include <gtest/gtest.h>

#include <cstdint>

#include "bxlink/bxlink_control.h"
#include "dpslave.h"
#include "lifecycle/board_steps.h"
#include "support/slave_fixture.h"

namespace {

using namespace dps_test;
using lifecycle_test::block_u16;
using lifecycle_test::block_u32;
using lifecycle_test::board_steps;
using lifecycle_test::Step;

// The test bodies call through run, so one body covers all three functions; opcode is what the
// board's log must then show for that row.
struct Call {
  const char* name;
  uint32_t (*run)(uint32_t user_handle, dps_error* error);
  uint32_t opcode;
};

// A further call with the same signature and exchange needs only a row here. Each name becomes
// part of a test name, so it must be unique and hold only letters, digits or underscores.
const Call kCalls[] = {
    {"start", DPS_start, 0x60002},
    {"stop", DPS_stop, 0x60003},
    {"close", DPS_close, 0x60001},
};

class Requests : public SlaveTest, public ::testing::WithParamInterface<Call> {
 protected:
  uint32_t call(uint32_t user_handle, dps_error* error) {
    return GetParam().run(user_handle, error);
  }
};

INSTANTIATE_TEST_SUITE_P(Lifecycle, Requests, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Requests, ExchangesOneHeaderOnlyRequestOnTheRequestChannel) {
  const uint32_t handle = open_slave();
  const bxc_instance_info info = latest_instance();
  // Opening a slave talks to the board too. With the log emptied here, entry 0 is the call's own
  // send, which the bxc_log_read(0) below relies on.
  bxc_log_clear();

  // The record starts out poisoned, so the zeros expected afterwards must have been written by the
  // call.
  dps_error e = poisoned_error();
  EXPECT_EQ(call(handle, &e), 0u);
  expect_status(e, 0, 0);

  const std::vector<Step> steps = board_steps();
  // A lower bound, because DPS_close goes on to close both channels after this exchange, while the
  // other two calls need only the send and the receive. It is an ASSERT since steps[0] and
  // steps[1] are read next.
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps[0], (Step{BXC_SEND, info.req_handle, GetParam().opcode}));
  EXPECT_EQ(steps[1], (Step{BXC_RECEIVE, info.req_handle, GetParam().opcode}));
  bxc_log_entry sent;
  ASSERT_EQ(bxc_log_read(0, &sent), 0u);
  EXPECT_EQ(block_u32(sent, 0x08), GetParam().opcode);  // rb_service
  EXPECT_EQ(block_u32(sent, 0x0C), 10000u);             // rb_timeout
  EXPECT_EQ(block_u16(sent, 0x18), 32u);                // rb_buf_len
  EXPECT_EQ(block_u16(sent, 0x1A), 32u);                // rb_data_len
}

// Bit 31 of the user handle is ignored: the slot number alone names the same instance.
TEST_P(Requests, SlotNumberWithoutBit31NamesTheSameInstance) {
  const uint32_t handle = open_slave();
  const bxc_instance_info info = latest_instance();
  bxc_log_clear();

  dps_error e;
  // The first open returns 0x80000001, so the call gets a plain 1 here.
  EXPECT_EQ(call(handle & ~kHandleBit, &e), 0u);
  ASSERT_FALSE(board_steps().empty());
  EXPECT_EQ(board_steps()[0], (Step{BXC_SEND, info.req_handle, GetParam().opcode}));
}

TEST_P(Requests, HandlesNamingNoOpenInstanceAreRefusedAndNothingIsSent) {
  open_slave();  // slot 1; slot 2 stays free
  // Counted after the open, whose own sends would otherwise spoil the comparison at the end.
  const uint32_t sends = bxc_count(BXC_SEND, BXC_ANY_OPCODE);
  // With bit 31 dropped these name slot 0, which does not exist, slot 2, which is valid but free,
  // slot 33, one past the 32 there are, and the largest number 31 bits hold.
  for (uint32_t handle : {0u, kHandleBit, 2u | kHandleBit, 33u, 33u | kHandleBit, 0x7FFFFFFFu}) {
    SCOPED_TRACE(handle);
    dps_error e = poisoned_error();
    EXPECT_EQ(call(handle, &e), DPS_CLASS_ARGUMENT);
    expect_status(e, DPS_CLASS_ARGUMENT, DPS_E_USER_HANDLE);
  }
  EXPECT_EQ(bxc_count(BXC_SEND, BXC_ANY_OPCODE), sends);
}

TEST_P(Requests, WithoutStatusRecordReturnsFourAndSendsNothing) {
  const uint32_t handle = open_slave();
  const uint32_t sends = bxc_count(BXC_SEND, BXC_ANY_OPCODE);
  // With no record to fill, the return value is the only report. The two channels still open at
  // the end show that even DPS_close checks the record before it releases anything.
  EXPECT_EQ(call(handle, nullptr), DPS_CLASS_ARGUMENT);
  EXPECT_EQ(bxc_count(BXC_SEND, BXC_ANY_OPCODE), sends);
  EXPECT_EQ(bxc_open_channels(), 2u);
}

// A refusal leaves the instance as it was: a following start still goes to the board.
TEST_P(Requests, BoardRefusalReachesTheCallerUnchanged) {
  const uint32_t handle = open_slave();
  bxc_script_answer(GetParam().opcode, 1, DPS_CLASS_BOARD_BUSY, DPS_E_BOARD_BUSY, 1, 2, 3, nullptr,
                    0);
  dps_error e;
  EXPECT_EQ(call(handle, &e), DPS_CLASS_BOARD_BUSY);
  expect_status(e, DPS_CLASS_BOARD_BUSY, DPS_E_BOARD_BUSY, 1, 2, 3);

  // For DPS_close this is the main point: a refused close request must stop the sequence before
  // either channel is closed.
  EXPECT_EQ(bxc_open_channels(), 2u);
  // In the start row the refused start has already been counted, so the check is for one more than
  // this figure, not for a total of one.
  const uint32_t starts = bxc_count(BXC_SEND, 0x60002);
  EXPECT_EQ(DPS_start(handle, &e), 0u);
  EXPECT_EQ(bxc_count(BXC_SEND, 0x60002), starts + 1);
}

// result plays two parts: the value the scripted board operation returns, and the error_code the
// caller must find unchanged in the record.
struct ChannelFailure {
  const char* name;
  uint32_t operation;
  uint32_t result;
};

TEST_P(Requests, ChannelFailuresAreClassFiveWithTheResult) {
  // The second row shows that error_code can be 0 in a failure, so only the class tells failure
  // from success.
  const ChannelFailure failures[] = {
      {"send fails, no receive", BXC_SEND, 7},
      {"receive gets nothing", BXC_RECEIVE, 0},
      {"receive on a request channel reports 0x5000", BXC_RECEIVE, 0x5000},
  };
  // One instance serves all the rows. That works because each script hits a single operation and a
  // failed call, DPS_close included, leaves the instance open for the next row.
  const uint32_t handle = open_slave();
  for (const ChannelFailure& failure : failures) {
    SCOPED_TRACE(failure.name);
    bxc_script_result(failure.operation, GetParam().opcode, 1, failure.result);
    const uint32_t receives = bxc_count(BXC_RECEIVE, BXC_ANY_OPCODE);
    dps_error e = poisoned_error();
    EXPECT_EQ(call(handle, &e), DPS_CLASS_CHANNEL);
    expect_status(e, DPS_CLASS_CHANNEL, failure.result);
    if (failure.operation == BXC_SEND) {
      // After a failed send there is no answer to wait for, so the call must return without a
      // receive.
      EXPECT_EQ(bxc_count(BXC_RECEIVE, BXC_ANY_OPCODE), receives);
    }
    EXPECT_EQ(bxc_open_channels(), 2u);  // the instance keeps both channels
  }
}

// The library keeps no started or stopped state: each outcome is the board's, and the slave's
// state reads back from the board's status image.
TEST_F(SlaveTest, StartAndStopInAnyOrderAreTheBoardsToDecide) {
  const uint32_t handle = open_slave();
  dps_error e;
  // A filler unlike either state expected below, so a DPS_get_state that stored nothing would
  // show.
  uint16_t state = 0xEEEE;
  EXPECT_EQ(DPS_stop(handle, &e), 0u);
  EXPECT_EQ(DPS_start(handle, &e), 0u);
  EXPECT_EQ(DPS_start(handle, &e), 0u);
  EXPECT_EQ(DPS_get_state(handle, &state, &e), 0u);
  // Reached by a stop before any start and then two starts in a row, none of which is refused.
  EXPECT_EQ(state, BX_DPS_WAIT_PRM);
  EXPECT_EQ(DPS_stop(handle, &e), 0u);
  EXPECT_EQ(DPS_get_state(handle, &state, &e), 0u);
  EXPECT_EQ(state, BX_DPS_OFFLINE);
}

}  // namespace
