// SPDX-License-Identifier: Apache-2.0
// The busy retry of DPS_set_resp: while the board answers busy the call sleeps 100 ms and sends
// again, five requests at most; the count of busy answers in a row is shared by every call.
// These cases sleep for real, so they are few.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "exchange_fixture.h"
#include "trace/trace_capture.h"

namespace exchange_test {
namespace {

using dps::OPC_RESPONSE;

class BusyRetry : public OpenTracedSlaveTest {
 protected:
  void SetUp() override {
    OpenTracedSlaveTest::SetUp();
    // A refused call ends any run of busy answers an earlier test left behind.
    dps_error e;
    DPS_set_resp(0, 0, 0, nullptr, &e);
    ASSERT_EQ(inject(0x21, 0x1, {}), 0u);
    ASSERT_EQ(get_ind(handle_).ind_ref, 0x21u);
    quillog_capture_start();
  }

  static void busy_answers(uint32_t count) {
    ASSERT_EQ(bxc_script_answer(OPC_RESPONSE, count, DPS_CLASS_BOARD_BUSY, DPS_E_BOARD_BUSY, 1, 2,
                                3, nullptr, 0),
              0u);
  }

  // Requests sent by one call, and its outcome.
  struct Run {
    uint32_t result;
    dps_error error;
    uint32_t requests;
    std::chrono::steady_clock::duration took;
  };
  Run answer(uint32_t handle) const {
    const uint8_t bytes[3] = {1, 2, 3};
    const uint32_t before = bxc_count(BXC_SEND, OPC_RESPONSE);
    Run run{};
    const auto start = std::chrono::steady_clock::now();
    run.result = DPS_set_resp(handle, 0x21, 3, bytes, &run.error);
    run.took = std::chrono::steady_clock::now() - start;
    run.requests = bxc_count(BXC_SEND, OPC_RESPONSE) - before;
    return run;
  }
};

TEST_F(BusyRetry, FiveRequestsThenTheBusyAnswerStands) {
  busy_answers(5);
  Run run = answer(handle_);
  EXPECT_EQ(run.result, DPS_CLASS_BOARD_BUSY);
  expect_status(run.error, DPS_CLASS_BOARD_BUSY, DPS_E_BOARD_BUSY, 1, 2, 3);
  EXPECT_EQ(run.requests, 5u);
  EXPECT_GE(run.took, std::chrono::milliseconds(4 * 100 - 20));  // four sleeps between them

  // One record per run; the runs after the first show the handle without bit 31.
  const std::vector<trace_test::Captured> lines = trace_test::captured();
  ASSERT_EQ(lines.size(), 5u);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string handle = i == 0 ? "80000001" : "1";
    EXPECT_EQ(lines[i].line.text, "<>DPS_set_resp: error(3,30202,1,2,3) user_handle: " + handle +
                                      " ind_ref: 21 data_len: 3 data_blk: ")
        << i;
    EXPECT_EQ(lines[i].line.level, 1);
  }

  // The count stays at five: the next busy answer returns at once.
  busy_answers(1);
  run = answer(handle_);
  EXPECT_EQ(run.result, DPS_CLASS_BOARD_BUSY);
  EXPECT_EQ(run.requests, 1u);

  // Another outcome ends the run: the busy answer left the reference outstanding.
  run = answer(handle_);
  EXPECT_EQ(run.result, 0u);
  EXPECT_EQ(run.requests, 1u);
}

TEST_F(BusyRetry, ASuccessAfterABusyAnswerStartsTheCountAfresh) {
  busy_answers(1);
  Run run = answer(handle_);
  EXPECT_EQ(run.result, 0u);
  expect_status(run.error, 0, 0);
  EXPECT_EQ(run.requests, 2u);

  // From a count of 0, four busy answers are still retried.
  ASSERT_EQ(inject(0x21, 0x1, {}), 0u);
  ASSERT_EQ(get_ind(handle_).ind_ref, 0x21u);
  busy_answers(4);
  run = answer(handle_);
  EXPECT_EQ(run.result, 0u);
  EXPECT_EQ(run.requests, 5u);
}

// The sleeps hold no lock: a call on another instance, made once the first busy answer came,
// returns while the retrying call, with four sleeps of 100 ms ahead of it, has not returned and
// has sent fewer than its five requests; the board received that call's request between them.
TEST_F(BusyRetry, OtherCallsGoOnWhileTheRetrySleeps) {
  const uint32_t other = open_slave();
  busy_answers(5);
  const uint32_t before = bxc_count(BXC_SEND, OPC_RESPONSE);
  std::atomic<bool> returned{false};
  Run retried{};
  std::thread retrying([&] {
    retried = answer(handle_);
    returned = true;
  });
  while (bxc_count(BXC_SEND, OPC_RESPONSE) == before) std::this_thread::yield();

  dps_error e;
  EXPECT_EQ(DPS_start(other, &e), 0u);
  const bool retry_returned = returned;
  const uint32_t requests_by_then = bxc_count(BXC_SEND, OPC_RESPONSE) - before;
  retrying.join();
  EXPECT_FALSE(retry_returned);
  EXPECT_LT(requests_by_then, 5u);
  EXPECT_EQ(retried.result, DPS_CLASS_BOARD_BUSY);
  EXPECT_EQ(retried.requests, 5u);
}

}  // namespace
}  // namespace exchange_test
