// SPDX-License-Identifier: Apache-2.0
// DPS_close: once the board agrees, both channels close and the slot is freed; the record keeps
// the first failure (request channel close, then indication channel close), else the board's
// answer to the close request.
#include <gtest/gtest.h>

#include <cstdint>

#include "bxlink/bxlink_control.h"
#include "dpslave.h"
#include "lifecycle/board_steps.h"
#include "support/slave_fixture.h"

namespace {

using namespace dps_test;
using lifecycle_test::board_steps;
using lifecycle_test::close_steps;

using Close = SlaveTest;

bool handle_open(uint32_t handle) {
  int32_t req = 0, ind = 0;
  dps_error e;
  return DPS_get_ci_hdl(handle, &req, &ind, &e) == 0;
}

TEST_F(Close, ClosesBothChannelsAndFreesTheSlot) {
  const uint32_t handle = open_slave();
  const bxc_instance_info info = latest_instance();
  bxc_log_clear();

  dps_error e = poisoned_error();
  EXPECT_EQ(DPS_close(handle, &e), 0u);
  expect_status(e, 0, 0);
  EXPECT_EQ(board_steps(), close_steps(info.req_handle, info.ind_handle));
  EXPECT_EQ(bxc_open_channels(), 0u);
  EXPECT_FALSE(handle_open(handle));
  EXPECT_EQ(open_slave(), handle);  // the freed slot is the next one taken
}

TEST_F(Close, SecondCloseIsRefusedAndSendsNothing) {
  const uint32_t handle = open_slave();
  dps_error e;
  ASSERT_EQ(DPS_close(handle, &e), 0u);
  bxc_log_clear();
  e = poisoned_error();
  EXPECT_EQ(DPS_close(handle, &e), DPS_CLASS_ARGUMENT);
  expect_status(e, DPS_CLASS_ARGUMENT, DPS_E_USER_HANDLE);
  EXPECT_TRUE(board_steps().empty());
}

// Success is the board's own answer, code and detail bytes included, not a cleared record.
TEST_F(Close, SuccessKeepsTheBoardsAnswer) {
  const uint32_t handle = open_slave();
  bxc_script_answer(0x60001, 1, 0, 0x4711, 7, 8, 9, nullptr, 0);
  dps_error e;
  EXPECT_EQ(DPS_close(handle, &e), 0u);
  expect_status(e, 0, 0x4711, 7, 8, 9);
  EXPECT_FALSE(handle_open(handle));
}

TEST_F(Close, RequestChannelThatDoesNotCloseKeepsTheInstance) {
  const uint32_t handle = open_slave();
  const bxc_instance_info info = latest_instance();
  bxc_script_result(BXC_CLOSE, BXC_ANY_OPCODE, 1, 9);
  bxc_log_clear();

  dps_error e;
  EXPECT_EQ(DPS_close(handle, &e), DPS_CLASS_CHANNEL);
  expect_status(e, DPS_CLASS_CHANNEL, 9);
  std::vector<lifecycle_test::Step> expected = close_steps(info.req_handle, info.ind_handle);
  expected.pop_back();  // the indication channel is not closed
  EXPECT_EQ(board_steps(), expected);
  EXPECT_TRUE(handle_open(handle));

  // A further close runs the whole sequence again, from a new close request.
  bxc_script_answer(0x60001, 1, 0, 0, 0, 0, 0, nullptr, 0);
  bxc_log_clear();
  EXPECT_EQ(DPS_close(handle, &e), 0u);
  EXPECT_EQ(board_steps(), close_steps(info.req_handle, info.ind_handle));
  EXPECT_FALSE(handle_open(handle));
}

TEST_F(Close, IndicationChannelThatDoesNotCloseStillFreesTheSlot) {
  const uint32_t first = open_slave();
  const uint32_t second = open_slave();
  bxc_script_result(BXC_CLOSE, BXC_ANY_OPCODE, 2, 9);

  dps_error e;
  EXPECT_EQ(DPS_close(first, &e), DPS_CLASS_CHANNEL);
  expect_status(e, DPS_CLASS_CHANNEL, 9);
  EXPECT_FALSE(handle_open(first));
  EXPECT_TRUE(handle_open(second));
  EXPECT_EQ(bxc_open_channels(), 3u);  // the second instance's two, and the first's indication
  EXPECT_EQ(open_slave(), first);      // one instance fewer: the slot is taken again
}

}  // namespace
