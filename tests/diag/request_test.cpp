// SPDX-License-Identifier: Apache-2.0
// The diagnosis request as the board receives it, the board's verdict, and the call's trace
// record.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "diag/diag_support.h"
#include "support/traced_slave.h"
#include "trace/trace_capture.h"

namespace {

using namespace diag_test;
using dps_test::expect_status;
using dps_test::poisoned_error;

// Compares whole request blocks, returned status and trace lines with values spelled out by hand.
// The first fixture reads the newest diagnosis request back from the board's log and builds the
// block it should equal. Scripted answers and failures then show what the caller gets when the
// board or the channel refuses. The second fixture works on an instance opened with tracing and
// checks the one record each call leaves.
class SetDiagRequest : public dps_test::SlaveTest {
 protected:
  // The block of the last bx_send of an OPC_DIAG, as it arrived.
  static std::vector<uint8_t> sent_diag_block() {
    bxc_log_entry entry{};
    // Runs from the newest entry back, so earlier requests in the log do not matter. The test
    // happens before the decrement takes effect in the body: a count of 3 visits 2, 1, 0, and an
    // empty log visits nothing.
    for (uint32_t i = bxc_log_count(); i-- > 0;) {
      bxc_log_read(i, &entry);
      const uint8_t* b = entry.block;
      // The opcode is little-endian. The top byte is widened to unsigned first, because shifting a
      // promoted int by 24 could reach the sign bit.
      const uint32_t opcode = b[0x10] | b[0x11] << 8 | b[0x12] << 16 | uint32_t{b[0x13]} << 24;
      if (entry.operation == BXC_SEND && opcode == kOpcDiag) return {b, b + sizeof entry.block};
    }
    ADD_FAILURE() << "no OPC_DIAG was sent";
    return {};
  }

  // A cleared block with the header of a diagnosis request on channel and its data area.
  static std::vector<uint8_t> expected_block(int32_t channel, uint16_t diag_state,
                                             uint16_t alarm_offset,
                                             const std::vector<uint8_t>& data) {
    // Starting from zeros makes the comparison cover the unused bytes too: a stray value anywhere
    // in the 592 bytes fails the test.
    std::vector<uint8_t> b(592, 0);
    auto put = [&](size_t at, uint32_t value, size_t width) {
      for (size_t i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(0x00, static_cast<uint32_t>(channel), 4);  // rb_handle
    put(0x08, kOpcDiag, 4);                        // rb_service
    put(0x0C, 10000, 4);                           // rb_timeout
    put(0x10, kOpcDiag, 4);                        // rb_opcode
    // The length stays 293 however short the diagnosis is; the real byte count goes to 0x4A. With
    // 11 data bytes the block still says 293 here and 11 there.
    put(0x18, 293, 2);                             // rb_buf_len
    put(0x1A, 293, 2);                             // rb_data_len
    put(0x48, diag_state, 2);
    put(0x4A, static_cast<uint32_t>(data.size()), 2);
    put(0x4C, alarm_offset, 2);
    for (size_t i = 0; i < data.size(); ++i) b[0x4E + i] = data[i];
    return b;
  }
};

// The same blocks from an instance without alarms and from one with: only the second's request
// names the device-related block at 6 as its alarm block.
TEST_F(SetDiagRequest, BlockWithoutAndWithAlarmBlock) {
  // Three blocks: 0x43 covers bytes 0 to 2, 0x82 covers 3 to 5, and 0x05 covers 6 to 10. The last
  // has bit 7 of its second byte clear, so with the alarm rule on it counts as an alarm block at
  // offset 6.
  const std::vector<uint8_t> data = {0x43, 0x11, 0x22, 0x82, 0x33, 0x44,
                                     0x05, 0x01, 0x55, 0x66, 0x77};
  const struct {
    uint32_t slave_mode;
    uint16_t diag_state;
    uint16_t alarm_offset;
  } kCases[] = {{kUserPrm, 3, kNoAlarm}, {kAlarmMode, 5, 6}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.slave_mode);
    const uint32_t handle = open_slave(c.slave_mode);
    const int32_t channel = latest_instance().req_handle;
    dps_error e = poisoned_error();
    ASSERT_EQ(set_diag(handle, data, c.diag_state, e), DPS_CLASS_SUCCESS);
    EXPECT_EQ(sent_diag_block(), expected_block(channel, c.diag_state, c.alarm_offset, data));
    dps_test::close_all_instances();
  }
}

TEST_F(SetDiagRequest, BoardVerdictAndChannelFailureReachTheCaller) {
  const uint32_t handle = open_slave();
  const std::vector<uint8_t> data = one_byte_blocks(2);
  dps_error e = poisoned_error();
  // Each scripted outcome applies to one call only, so the three parts of this test do not disturb
  // each other. The board's class, code and details must arrive unchanged.
  bxc_script_answer(kOpcDiag, 1, 3, 0x30A07, 1, 2, 3, nullptr, 0);
  EXPECT_EQ(set_diag(handle, data, 0, e), 3u);
  expect_status(e, 3, 0x30A07, 1, 2, 3);

  bxc_script_result(BXC_SEND, kOpcDiag, 1, 0x1234);
  EXPECT_EQ(set_diag(handle, data, 0, e), DPS_CLASS_CHANNEL);
  expect_status(e, DPS_CLASS_CHANNEL, 0x1234);

  // A receive result of 0 is a channel failure with code 0, not a success.
  bxc_script_result(BXC_RECEIVE, kOpcDiag, 1, 0);
  EXPECT_EQ(set_diag(handle, data, 0, e), DPS_CLASS_CHANNEL);
  expect_status(e, DPS_CLASS_CHANNEL, 0);
}

class SetDiagRecord : public dps_test::OpenTracedSlaveTest {
 protected:
  static constexpr uint32_t kCategory = 0x2000000;
};

TEST_F(SetDiagRecord, OneRecordAfterTheWorkOrTheRefusal) {
  const std::vector<uint8_t> good = {0x41, 0xC2}, bad = {0x82};
  dps_error e;
  set_diag(handle_, good, 2, e);
  set_diag(handle_, bad, 1, e);
  DPS_set_diag(handle_, nullptr, 4, 0, &e);
  // The accepted call is recorded with 2 as its first value, the refusals with 1. The lone 0x82 is
  // refused because a channel block needs three bytes, yet its byte is still recorded. With a null
  // pointer the length 4 is printed but no data follows.
  trace_test::expect_lines({{2, kCategory,
                             "<>DPS_set_diag: user_handle: 80000001 user_diag_len: 2 diag_state: 2 "
                             "error(0,0,0,0,0) user_diag_data: ",
                             good},
                            {1, kCategory,
                             "<>DPS_set_diag: user_handle: 80000001 user_diag_len: 1 diag_state: 1 "
                             "error(4,30017,0,0,0) user_diag_data: ",
                             bad},
                            {1, kCategory,
                             "<>DPS_set_diag: user_handle: 80000001 user_diag_len: 4 diag_state: 0 "
                             "error(4,30014,0,0,0) user_diag_data: "}},
                           trace_);
}

}  // namespace
