// SPDX-License-Identifier: Apache-2.0
// X_Trc_*: what reaches the trace library, and which handle the records use afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "dpslave.h"
#include "quillog/quillog.h"
#include "trace/trace_capture.h"

namespace {

using trace_test::captured;
using trace_test::write_calls;

// Writes one DPS_calc_io_data_len record, if tracing is on.
void trace_something() {
  const uint8_t cfg[] = {0x13};
  uint16_t in, out;
  dps_error error;
  DPS_calc_io_data_len(1, cfg, &in, &out, &error);
}

// The handle the last record was written with; 0 when there was none.
uint16_t last_record_handle() {
  const auto all = captured();
  return all.empty() ? 0 : all.back().handle;
}

struct CallbackLog {
  std::vector<std::vector<uint64_t>> calls;
  std::vector<uint16_t> handle_seen;  // the handle a record written inside the callback used
};
CallbackLog callback_log;

uint64_t user_callback(uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4) {
  callback_log.calls.push_back({a1, a2, a3, a4});
  const size_t before = trace_test::captured().size();
  trace_something();
  const auto after = trace_test::captured();
  callback_log.handle_seen.push_back(after.size() > before ? after.back().handle : 0);
  return 0x77;
}

class Binding : public ::testing::Test {
 protected:
  void SetUp() override {
    quillog_capture_start();
    callback_log = {};
  }
  void TearDown() override {
    for (uint64_t handle : opened_) X_Trc_close(handle, 0, 0, 0);
    X_Trc_close(0, 0, 0, 0);  // tracing off for the next test, whatever this one left
    quillog_capture_stop();
  }

  // A trace without a file; closed at the end of the test.
  uint64_t init(dps_trace_callback callback) {
    return opened(X_Trc_init(0, 0, 0, 0, 0, 0, 0, 0, 0, callback, 0, 0, 0));
  }
  uint64_t opened(uint64_t result) {
    opened_.push_back(result);
    return result;
  }

  std::vector<uint64_t> opened_;
};

TEST_F(Binding, InitPassesItsArgumentsInOrderAndReplacesTheCallback) {
  const uint64_t result =
      opened(X_Trc_init(0, 0x200000000, 0xFFFFFFFF00000000, 0x300000000, 0x5555555555555555,
                        0x6666666666666666, 0x7777777777777777, 0x8888888888888888,
                        0x9999999999999999, &user_callback, 0xBEEF, 0x12345678, 0xCAFE));
  uint64_t args[13];
  quillog_capture_init_args(args);
  EXPECT_EQ(args[0], 0u);
  EXPECT_EQ(args[1], 0x200000000u);
  EXPECT_EQ(args[2], 0xFFFFFFFF00000000u);
  EXPECT_EQ(args[3], 0x300000000u);
  EXPECT_EQ(args[4], 0x5555555555555555u);
  EXPECT_EQ(args[5], 0x6666666666666666u);
  EXPECT_EQ(args[6], 0x7777777777777777u);
  EXPECT_EQ(args[7], 0x8888888888888888u);
  EXPECT_EQ(args[8], 0x9999999999999999u);
  EXPECT_NE(args[9], 0u);
  EXPECT_NE(args[9], reinterpret_cast<uint64_t>(&user_callback));
  EXPECT_EQ(args[10], 0xBEEFu);
  EXPECT_EQ(args[11], 0x12345678u);
  EXPECT_EQ(args[12], 0xCAFEu);
  // The library's OPENED callback went through the binding to the application.
  ASSERT_EQ(callback_log.calls.size(), 1u);
  EXPECT_EQ(callback_log.calls[0], (std::vector<uint64_t>{result, QUILLOG_EVENT_OPENED, 0, 0}));
}

TEST_F(Binding, ResultIsReturnedWholeAndItsLow16BitsBecomeTheHandle) {
  quillog_capture_next_init_returns(0x123456789ABC0042);
  EXPECT_EQ(init(nullptr), 0x123456789ABC0042u);
  trace_something();
  EXPECT_EQ(last_record_handle(), 0x42);
}

// A callback made inside Trc_init already reaches the application and sets the handle; the
// result of Trc_init then replaces that handle.
TEST_F(Binding, CallbackDuringInitSetsTheHandleAndTheResultReplacesIt) {
  quillog_capture_next_init_reports(0xFFFF000000004321);
  const uint64_t result = init(&user_callback);
  ASSERT_NE(result, 0u);
  ASSERT_EQ(callback_log.calls.size(), 1u);
  EXPECT_EQ(callback_log.calls[0],
            (std::vector<uint64_t>{0xFFFF000000004321, QUILLOG_EVENT_OPENED, 0, 0}));
  EXPECT_EQ(callback_log.handle_seen[0], 0x4321);
  trace_something();
  EXPECT_EQ(last_record_handle(), static_cast<uint16_t>(result));
}

TEST_F(Binding, CallbackSwitchesTracingOffAndOnAndReturnsTheApplicationsResult) {
  ASSERT_NE(init(&user_callback), 0u);
  EXPECT_EQ(quillog_capture_call_back(0, 9, 9, 9), 0x77u);
  quillog_capture_start();
  trace_something();
  EXPECT_EQ(write_calls(), 0u);
  EXPECT_EQ(quillog_capture_call_back(0x10005, 9, 9, 9), 0x77u);
  EXPECT_EQ(callback_log.handle_seen.back(), 5);
}

TEST_F(Binding, NullCallbackRemovesTheEarlierOne) {
  ASSERT_NE(init(&user_callback), 0u);
  ASSERT_NE(init(nullptr), 0u);
  const size_t calls = callback_log.calls.size();
  EXPECT_EQ(quillog_capture_call_back(6, 0, 0, 0), 0u);  // the binding's own answer
  EXPECT_EQ(callback_log.calls.size(), calls);
  trace_something();
  EXPECT_EQ(last_record_handle(), 6);  // the report still set the handle
}

TEST_F(Binding, CloseSwitchesTracingOffWhateverTrcCloseAnswersAndKeepsTheCallback) {
  const uint64_t handle = init(&user_callback);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(X_Trc_close(handle, 0xA, 0xB, 0xC), QUILLOG_OK);
  uint64_t args[4];
  quillog_capture_close_args(args);
  EXPECT_EQ(std::vector<uint64_t>(args, args + 4), (std::vector<uint64_t>{handle, 0xA, 0xB, 0xC}));

  quillog_capture_start();
  trace_something();
  EXPECT_EQ(write_calls(), 0u);

  // The callback is still the application's: a report reaches it and switches tracing on
  // again; a close of an unknown handle is refused by the library and still switches it off.
  const size_t calls = callback_log.calls.size();
  EXPECT_EQ(quillog_capture_call_back(7, 0, 0, 0), 0x77u);
  EXPECT_EQ(callback_log.calls.size(), calls + 1);
  EXPECT_EQ(callback_log.handle_seen.back(), 7);
  EXPECT_EQ(X_Trc_close(0x999, 0, 0, 0), QUILLOG_E_HANDLE);
  quillog_capture_start();
  trace_something();
  EXPECT_EQ(write_calls(), 0u);
}

TEST_F(Binding, InitWhoseFileCannotBeOpenedLeavesTracingOff) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "no-such-folder" / "x.trc").string();
  EXPECT_EQ(X_Trc_init(reinterpret_cast<uint64_t>(path.c_str()), 0, 0, 0, 0, 0, 0, 0, 0,
                       &user_callback, 0, 0, 0),
            0u);
  EXPECT_TRUE(callback_log.calls.empty());
  trace_something();
  EXPECT_EQ(write_calls(), 0u);
}

// X_Trc_write and X_Trc_write_txt neither test nor use the trace handle.
TEST_F(Binding, WriteCallsPassThroughUnchanged) {
  const uint8_t data[] = {1, 2, 3};
  EXPECT_EQ(X_Trc_write(0x1234, 7, 0x80000001, "text", data, 3), QUILLOG_E_HANDLE);
  EXPECT_EQ(X_Trc_write_txt(0xFFFF, 0xFFFF, 0xFFFFFFFF, "txt"), QUILLOG_E_HANDLE);
  const auto all = captured();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].call, QUILLOG_CALL_WRITE);
  EXPECT_EQ(all[0].handle, 0x1234);
  EXPECT_EQ(all[0].line.level, 7);
  EXPECT_EQ(all[0].line.category, 0x80000001u);
  EXPECT_EQ(all[0].line.text, "text");
  EXPECT_EQ(all[0].line.dump, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(all[1].call, QUILLOG_CALL_WRITE_TXT);
  EXPECT_EQ(all[1].handle, 0xFFFF);
  EXPECT_EQ(all[1].line.level, 0xFFFF);
  EXPECT_EQ(all[1].line.category, 0xFFFFFFFFu);
  EXPECT_EQ(all[1].line.text, "txt");
}

}  // namespace
