// SPDX-License-Identifier: Apache-2.0
// DPS_get_ci_hdl: the instance's two channel handles; the output pointers are checked before the
// handle, and the call writes no trace record.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "bxlink/bxlink_control.h"
#include "dpslave.h"
#include "support/traced_slave.h"
#include "trace/trace_capture.h"

namespace {

using namespace dps_test;

constexpr int32_t kUntouched = -2;

using ChannelHandles = SlaveTest;

TEST_F(ChannelHandles, AreTheInstancesRequestAndIndicationChannels) {
  open_slave();
  const uint32_t handle = open_slave();
  const bxc_instance_info info = latest_instance();
  int32_t req = kUntouched, ind = kUntouched;
  dps_error e = poisoned_error();
  EXPECT_EQ(DPS_get_ci_hdl(handle & ~kHandleBit, &req, &ind, &e), 0u);
  expect_status(e, 0, 0);
  EXPECT_EQ(req, info.req_handle);
  EXPECT_EQ(ind, info.ind_handle);
}

struct CheckCase {
  const char* name;
  bool handle_open;
  bool req_null;
  bool ind_null;
  uint32_t code;
};

TEST_F(ChannelHandles, CheckThePointersBeforeTheHandle) {
  const CheckCase cases[] = {
      {"closed handle", false, false, false, 0x20002},
      {"null req_hdl and a closed handle", false, true, false, 0x30009},
      {"null ind_hdl and a closed handle", false, false, true, 0x3000A},
      {"both null", true, true, true, 0x30009},
      {"null ind_hdl", true, false, true, 0x3000A},
  };
  const uint32_t open = open_slave();
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t req = kUntouched, ind = kUntouched;
    dps_error e = poisoned_error();
    EXPECT_EQ(DPS_get_ci_hdl(c.handle_open ? open : 33u | kHandleBit, c.req_null ? nullptr : &req,
                             c.ind_null ? nullptr : &ind, &e),
              DPS_CLASS_ARGUMENT);
    expect_status(e, DPS_CLASS_ARGUMENT, c.code);
    EXPECT_EQ(req, kUntouched);
    EXPECT_EQ(ind, kUntouched);
  }
}

TEST_F(ChannelHandles, WithoutStatusRecordReturnFourAndWriteNothing) {
  const uint32_t handle = open_slave();
  int32_t req = kUntouched, ind = kUntouched;
  EXPECT_EQ(DPS_get_ci_hdl(handle, &req, &ind, nullptr), DPS_CLASS_ARGUMENT);
  EXPECT_EQ(req, kUntouched);
  EXPECT_EQ(ind, kUntouched);
}

// The board numbers channels 1, 2, ... in the order they open, and every open here opens the
// request channel and then the indication channel: an instance's pair is (odd, next even).
bool a_pair_of_one_instance(int32_t req, int32_t ind) {
  const uint32_t r = static_cast<uint32_t>(req), i = static_cast<uint32_t>(ind);
  return (r & 0xFF000000) == BX_HANDLE_TAG && (r & 1) == 1 && i == r + 1;
}

// While one thread opens and closes on slot 1, another asks for its handles: every success
// hands out the pair of one instance that was open, never zeros or a mix of two instances;
// every failure is the handle error with nothing written.
TEST_F(ChannelHandles, AnOpenOrCloseMeanwhileGivesOnePairOrTheHandleError) {
  constexpr int kCycles = 3000;
  std::atomic<bool> done{false};
  int cycles_failed = 0;
  std::thread opener([&] {
    const dps_init_data init = default_init();
    for (int i = 0; i < kCycles; ++i) {
      uint32_t handle = 0;
      dps_error e;
      if (DPS_open(kBoard, &handle, DPS_SLAVE_MODE_USER_PRM, 5, 0, 0x1234, 0, &init, nullptr, 0,
                   &e) != 0 ||
          DPS_close(handle, &e) != 0)
        ++cycles_failed;
    }
    done = true;
  });
  uint64_t successes = 0, bad_pairs = 0, bad_failures = 0;
  while (!done) {
    int32_t req = kUntouched, ind = kUntouched;
    dps_error e = poisoned_error();
    if (DPS_get_ci_hdl(1 | kHandleBit, &req, &ind, &e) == 0) {
      ++successes;
      if (!a_pair_of_one_instance(req, ind)) ++bad_pairs;
    } else if (e.error_code != DPS_E_USER_HANDLE || req != kUntouched || ind != kUntouched) {
      ++bad_failures;
    }
  }
  opener.join();
  EXPECT_EQ(cycles_failed, 0);
  EXPECT_EQ(bad_pairs, 0u) << "of " << successes << " successes";
  EXPECT_EQ(bad_failures, 0u);
  EXPECT_GT(successes, 0u);
}

using TracedChannelHandles = TracedSlaveTest;

TEST_F(TracedChannelHandles, WriteNoTraceRecord) {
  const uint32_t handle = open_slave();
  forget_captured();
  int32_t req = 0, ind = 0;
  dps_error e;
  EXPECT_EQ(DPS_get_ci_hdl(handle, &req, &ind, &e), 0u);
  EXPECT_EQ(DPS_get_ci_hdl(33, &req, &ind, &e), DPS_CLASS_ARGUMENT);
  EXPECT_EQ(DPS_get_ci_hdl(handle, &req, &ind, nullptr), DPS_CLASS_ARGUMENT);
  EXPECT_EQ(trace_test::write_calls(), 0u);
}

}  // namespace
