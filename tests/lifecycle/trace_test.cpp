// SPDX-License-Identifier: Apache-2.0
// The trace records of DPS_start, DPS_stop and DPS_close, written by the calls themselves.
#include <gtest/gtest.h>

#include <cstdint>

#include "dpslave.h"
#include "support/traced_slave.h"
#include "trace/trace_capture.h"

namespace {

using namespace dps_test;
using trace_test::expect_lines;

constexpr uint32_t kOpenClose = 0x100000;
constexpr uint32_t kStartStop = 0x200000;

using TracedLifecycle = TracedSlaveTest;

// The handle shows as the call received it; the level follows the outcome.
TEST_F(TracedLifecycle, EachCallWritesOneLine) {
  const uint32_t handle = open_slave();
  forget_captured();  // the open's lines
  dps_error e;
  DPS_start(handle & ~kHandleBit, &e);
  DPS_stop(handle, nullptr);
  DPS_close(33, &e);
  bxc_script_answer(0x60001, 1, 3, 0x30202, 1, 2, 3, nullptr, 0);
  DPS_close(handle, &e);
  DPS_close(handle, &e);
  expect_lines({{2, kStartStop, "<>DPS_start: user_handle: 1 error(0,0,0,0,0) "},
                {1, kStartStop, "<>DPS_stop: user_handle: 80000001 "},
                {1, kOpenClose, "<>DPS_close: user_handle: 21 error(4,20002,0,0,0) "},
                {1, kOpenClose, "<>DPS_close: user_handle: 80000001 error(3,30202,1,2,3) "},
                {2, kOpenClose, "<>DPS_close: user_handle: 80000001 error(0,0,0,0,0) "}},
               trace_);
}

}  // namespace
