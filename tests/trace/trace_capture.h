/* SPDX-License-Identifier: Apache-2.0 */
// Reading back what reached the trace library stand-in, and comparing it with expected lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dpslave.h"
#include "quillog/quillog.h"

namespace trace_test {

// One line as a record writes it: with a dump it went out through Trc_write, without one
// through Trc_write_txt.
struct Line {
  uint16_t level;
  uint32_t category;
  std::string text;
  std::optional<std::vector<uint8_t>> dump = std::nullopt;
};

struct Captured {
  uint32_t call;
  uint16_t handle;
  Line line;
  bool data_null;
};

inline std::vector<Captured> captured() {
  std::vector<Captured> all;
  quillog_record r;
  for (size_t i = 0; quillog_capture_record(i, &r); ++i) {
    Captured c{r.call, r.handle, {r.level, r.category, r.text ? r.text : "(null)"}, !r.data};
    if (r.call == QUILLOG_CALL_WRITE && r.data) c.line.dump.emplace(r.data, r.data + r.data_len);
    all.push_back(c);
  }
  return all;
}

// Calls of Trc_write and Trc_write_txt since the capture started.
inline size_t write_calls() {
  return quillog_capture_calls(QUILLOG_CALL_WRITE) + quillog_capture_calls(QUILLOG_CALL_WRITE_TXT);
}

inline void expect_lines(const std::vector<Line>& expected, uint16_t handle) {
  const std::vector<Captured> got = captured();
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    const Line& want = expected[i];
    EXPECT_EQ(got[i].call, want.dump ? QUILLOG_CALL_WRITE : QUILLOG_CALL_WRITE_TXT);
    EXPECT_EQ(got[i].handle, handle);
    EXPECT_EQ(got[i].line.level, want.level);
    EXPECT_EQ(got[i].line.category, want.category);
    EXPECT_EQ(got[i].line.text, want.text);
    EXPECT_LE(got[i].line.text.size(), 239u);
    EXPECT_EQ(got[i].line.dump, want.dump);
  }
}

// Capture on, and a trace open without a file (its records reach only the capture).
class TracingOn : public ::testing::Test {
 protected:
  void SetUp() override {
    quillog_capture_start();
    handle_ = static_cast<uint16_t>(X_Trc_init(0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
    ASSERT_NE(handle_, 0);
  }
  void TearDown() override {
    X_Trc_close(handle_, 0, 0, 0);
    quillog_capture_stop();
  }

  // Ends tracing and forgets what was captured, to look at calls made while it is off.
  void switch_off() {
    X_Trc_close(handle_, 0, 0, 0);
    quillog_capture_start();
  }

  uint16_t handle_ = 0;
};

}  // namespace trace_test
