// SPDX-License-Identifier: Apache-2.0
// DPS_get_state, DPS_get_baud_rate and DPS_get_gc_command: the fields of the board's status
// image, the check order, and outputs left alone on any failure.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "bxlink/bxlink_control.h"
#include "dpslave.h"
#include "support/traced_slave.h"
#include "trace/trace_capture.h"

namespace {

using namespace dps_test;

constexpr uint16_t kUntouched = 0xEEEE;

enum class Query { state, baud_rate, gc_command };

// The one or two outputs of a query: first and second (DPS_get_baud_rate only).
uint32_t run(Query query, uint32_t handle, uint16_t* first, uint16_t* second, dps_error* e) {
  switch (query) {
    case Query::state:
      return DPS_get_state(handle, first, e);
    case Query::baud_rate:
      return DPS_get_baud_rate(handle, first, second, e);
    case Query::gc_command:
      return DPS_get_gc_command(handle, first, e);
  }
  return 0xDEAD;
}

using StatusQueries = SlaveTest;

// Each image byte holds the low byte of its offset, so a field read at the wrong offset, or
// with its bytes swapped, reads a different value.
TEST_F(StatusQueries, ReadTheirFieldsFromTheImage) {
  const uint32_t handle = open_slave();
  std::vector<uint8_t> pattern(0x20);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(bxc_image_write(0, 0x68B00, pattern.data(), 0x20), 0u);
  const uint32_t sends = bxc_count(BXC_SEND, BXC_ANY_OPCODE);

  uint16_t dps_state = kUntouched, state = kUntouched, baud_rate = kUntouched, gc = kUntouched;
  dps_error e = poisoned_error();
  EXPECT_EQ(DPS_get_state(handle, &dps_state, &e), 0u);
  expect_status(e, 0, 0);
  EXPECT_EQ(DPS_get_baud_rate(handle, &state, &baud_rate, &e), 0u);
  EXPECT_EQ(DPS_get_gc_command(handle, &gc, &e), 0u);
  EXPECT_EQ(gc, 0x0908);                                  // 0x68B08
  EXPECT_EQ(state, 0x0D0C);                               // 0x68B0C
  EXPECT_EQ(baud_rate, 0x0F0E);                           // 0x68B0E
  EXPECT_EQ(dps_state, 0x1514);                           // 0x68B14
  EXPECT_EQ(bxc_count(BXC_SEND, BXC_ANY_OPCODE), sends);  // nothing goes to the board
}

TEST_F(StatusQueries, SeeTheBoardsLatestValues) {
  const uint32_t handle = open_slave();
  dps_error e;
  uint16_t gc = 0;
  for (uint16_t value : {0x0008, 0x1234, 0xFFFF}) {
    ASSERT_EQ(bxc_image_write(0, BX_IMAGE_GC_CMD, &value, 2), 0u);
    EXPECT_EQ(DPS_get_gc_command(handle, &gc, &e), 0u);
    EXPECT_EQ(gc, value);
  }
}

// The board changes dps_state while the application reads it, between two values that share no
// byte: every read sees one of them whole, never one byte of each. The reads go on until they
// have seen the value change often enough to have met the board's stores mid-read (or a cap,
// should the two threads rarely run at once).
TEST_F(StatusQueries, NeverSeeAFieldHalfChanged) {
  constexpr uint8_t kValues[2][2] = {{0xFF, 0x00}, {0x00, 0x01}};  // 0x00FF, 0x0100
  constexpr int kChanges = 100000;
  constexpr int kMaxReads = 5000000;
  const uint32_t handle = open_slave();
  ASSERT_EQ(bxc_image_write(0, BX_IMAGE_DPS_STATE, kValues[0], 2), 0u);
  std::atomic<bool> started{false}, done{false};
  std::thread board([&] {
    started.store(true);
    for (size_t i = 1; !done.load(std::memory_order_relaxed); ++i)
      bxc_image_write(0, BX_IMAGE_DPS_STATE, kValues[i % 2], 2);
  });
  while (!started.load()) std::this_thread::yield();
  int reads = 0, changes = 0, torn = 0;
  for (uint16_t last = 0x00FF; changes < kChanges && reads < kMaxReads; ++reads) {
    uint16_t state = 0;
    dps_error e;
    DPS_get_state(handle, &state, &e);
    if (state != 0x00FF && state != 0x0100) ++torn;
    if (state != last) ++changes;
    last = state;
  }
  done.store(true, std::memory_order_relaxed);
  board.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads, which saw " << changes << " changes";
}

struct CheckCase {
  const char* name;
  Query query;
  bool handle_open;
  bool first_null;
  bool second_null;
  uint32_t code;
};

// The handle is checked first, then the output pointers in parameter order.
TEST_F(StatusQueries, CheckTheHandleThenEachOutputInOrder) {
  const CheckCase cases[] = {
      {"state: closed handle and null output", Query::state, false, true, false, 0x20002},
      {"state: null dps_state", Query::state, true, true, false, 0x30010},
      {"baud rate: closed handle, both null", Query::baud_rate, false, true, true, 0x20002},
      {"baud rate: both null", Query::baud_rate, true, true, true, 0x30010},
      {"baud rate: null state", Query::baud_rate, true, true, false, 0x30010},
      {"baud rate: null baud_rate", Query::baud_rate, true, false, true, 0x30011},
      {"gc command: closed handle and null output", Query::gc_command, false, true, false, 0x20002},
      {"gc command: null gc_cmd", Query::gc_command, true, true, false, 0x30012},
      {"gc command: closed handle", Query::gc_command, false, false, false, 0x20002},
  };
  const uint32_t open = open_slave();
  const uint32_t closed = 2 | kHandleBit;
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t first = kUntouched, second = kUntouched;
    dps_error e = poisoned_error();
    EXPECT_EQ(run(c.query, c.handle_open ? open : closed, c.first_null ? nullptr : &first,
                  c.second_null ? nullptr : &second, &e),
              DPS_CLASS_ARGUMENT);
    expect_status(e, DPS_CLASS_ARGUMENT, c.code);
    EXPECT_EQ(first, kUntouched);
    EXPECT_EQ(second, kUntouched);
  }
}

TEST_F(StatusQueries, WithoutStatusRecordReturnFourAndWriteNothing) {
  const uint32_t handle = open_slave();
  for (Query query : {Query::state, Query::baud_rate, Query::gc_command}) {
    uint16_t first = kUntouched, second = kUntouched;
    EXPECT_EQ(run(query, handle, &first, &second, nullptr), DPS_CLASS_ARGUMENT);
    EXPECT_EQ(first, kUntouched);
    EXPECT_EQ(second, kUntouched);
  }
}

// An instance whose status image could not be had at open time.
TEST_F(StatusQueries, WithoutStatusImageAreClassSix) {
  bxc_script_result(BXC_GET_IMAGE, BXC_ANY_OPCODE, 1, 9);
  const uint32_t handle = open_slave();
  for (Query query : {Query::state, Query::baud_rate, Query::gc_command}) {
    uint16_t first = kUntouched, second = kUntouched;
    dps_error e = poisoned_error();
    EXPECT_EQ(run(query, handle, &first, &second, &e), DPS_CLASS_RESOURCE);
    expect_status(e, DPS_CLASS_RESOURCE, DPS_E_NO_STATUS_IMAGE);
    EXPECT_EQ(first, kUntouched);
    EXPECT_EQ(second, kUntouched);
  }
}

using TracedQueries = TracedSlaveTest;

TEST_F(TracedQueries, EachQueryWritesOneLine) {
  const uint32_t handle = open_slave();
  const uint16_t values[] = {0x0A, 0x0B};  // state, baud_rate
  bxc_image_write(0, BX_IMAGE_STATE, values, sizeof values);
  forget_captured();
  uint16_t state = 0, baud_rate = 0, gc = kUntouched;
  dps_error e;
  DPS_get_baud_rate(handle, &state, &baud_rate, &e);
  DPS_get_gc_command(handle, &gc, nullptr);
  DPS_get_state(33, nullptr, &e);
  trace_test::expect_lines(
      {{2, 0x400000,
        "<>DPS_get_baud_rate: user_handle: 80000001 state: a baud_rate: b error(0,0,0,0,0) "},
       {1, 0x800000, "<>DPS_get_gc_command: user_handle: 80000001 gc_cmd: eeee "},
       {1, 0x1000000,
        "<>DPS_get_state: user_handle: 21 dps_state: 0  (Null-Pointer)error(4,20002,0,0,0) "}},
      trace_);
}

}  // namespace
