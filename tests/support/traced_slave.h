/* SPDX-License-Identifier: Apache-2.0 */
// The slave fixture with tracing switched on: a trace without a file whose records the test
// reads back from the trace library's capture (trace/trace_capture.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "dpslave.h"
#include "quillog/quillog.h"
#include "support/slave_fixture.h"

namespace dps_test {

class TracedSlaveTest : public SlaveTest {
 protected:
  void SetUp() override {
    SlaveTest::SetUp();
    quillog_capture_start();
    trace_ = static_cast<uint16_t>(X_Trc_init(0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
    ASSERT_NE(trace_, 0);
  }
  void TearDown() override {
    X_Trc_close(trace_, 0, 0, 0);
    quillog_capture_stop();
    SlaveTest::TearDown();
  }

  // Forgets what was captured so far (the open's lines, say).
  static void forget_captured() { quillog_capture_start(); }
  // Ends tracing and forgets what was captured, to look at calls made while it is off.
  void switch_off() {
    X_Trc_close(trace_, 0, 0, 0);
    forget_captured();
  }

  uint16_t trace_ = 0;  // the trace's handle, as the records carry it
};

// The traced fixture with one instance open, its own lines forgotten.
class OpenTracedSlaveTest : public TracedSlaveTest {
 protected:
  void SetUp() override {
    TracedSlaveTest::SetUp();
    handle_ = open_slave();
    forget_captured();
  }

  uint32_t handle_ = 0;
};

}  // namespace dps_test
