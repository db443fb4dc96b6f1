// SPDX-License-Identifier: Apache-2.0
// Every way an open can fail once its arguments passed: the status it reports, what the board
// saw in order (which channels were closed, whether the board was told to close the instance),
// and that nothing is left behind: no slot, no open channel, nothing stored through user_handle.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bxlink/bxlink_control.h"
#include "open/board_calls.h"
#include "open/open_call.h"
#include "support/slave_fixture.h"

namespace open_test {
namespace {

using dps::OPC_IND_BUFFER;
using dps::OPC_IND_MASK;
using dps::OPC_OPEN;
using dps_test::expect_status;
using dps_test::kHandleBit;
using Words = std::vector<std::string>;

const Words kUpToOpen = {"open", "open", "send OPEN req", "receive req"};
const Words kArmed = {"image ind", "send IND_MASK req", "receive req", "send IND_BUFFER ind"};
const Words kClosed = {"close req", "close ind"};
const Words kReleased = {"send CLOSE req", "receive req", "close req", "close ind"};

Words join(std::initializer_list<Words> parts) {
  Words all;
  for (const Words& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct FailureCase {
  const char* name;
  void (*script)();
  uint32_t error_class;
  uint32_t error_code;
  uint8_t details[3];
  Words board;  // what the board saw
};

const FailureCase kCases[] = {
    {"first bx_open fails",
     [] { bxc_script_result(BXC_OPEN, BXC_ANY_OPCODE, 1, BX_E_NO_CHANNEL); },
     DPS_CLASS_CHANNEL,
     BX_E_NO_CHANNEL,
     {},
     {"open"}},
    {"second bx_open fails: the request channel is closed",
     [] { bxc_script_result(BXC_OPEN, BXC_ANY_OPCODE, 2, 0x1234); },
     DPS_CLASS_CHANNEL,
     0x1234,
     {},
     {"open", "open", "close req"}},
    {"the board refuses the open: its answer, both channels closed",
     [] { bxc_script_answer(OPC_OPEN, 1, 3, 0x30A99, 1, 2, 3, nullptr, 0); },
     3,
     0x30A99,
     {1, 2, 3},
     join({kUpToOpen, kClosed})},
    {"sending the open fails",
     [] { bxc_script_result(BXC_SEND, OPC_OPEN, 1, 7); },
     DPS_CLASS_CHANNEL,
     7,
     {},
     {"open", "open", "send OPEN req", "close req", "close ind"}},
    {"the open gets no answer",
     [] { bxc_script_result(BXC_RECEIVE, OPC_OPEN, 1, 0); },
     DPS_CLASS_CHANNEL,
     0,
     {},
     join({kUpToOpen, kClosed})},
    {"the open's receive returns 0x5000",
     [] { bxc_script_result(BXC_RECEIVE, OPC_OPEN, 1, BX_NO_INDICATION); },
     DPS_CLASS_CHANNEL,
     BX_NO_INDICATION,
     {},
     join({kUpToOpen, kClosed})},
    // After a slot was taken the open is undone: the board closes its instance, the channels
    // close and the slot is freed.
    {"the board refuses the indication mask",
     [] { bxc_script_answer(OPC_IND_MASK, 1, 3, 0x30A98, 4, 5, 6, nullptr, 0); },
     3,
     0x30A98,
     {4, 5, 6},
     join({kUpToOpen, {"image ind", "send IND_MASK req", "receive req"}, kReleased})},
    {"sending the indication mask fails",
     [] { bxc_script_result(BXC_SEND, OPC_IND_MASK, 1, 0xB003); },
     DPS_CLASS_CHANNEL,
     0xB003,
     {},
     join({kUpToOpen, {"image ind", "send IND_MASK req"}, kReleased})},
    {"posting the first indication buffer fails",
     [] { bxc_script_result(BXC_SEND, OPC_IND_BUFFER, 1, 0xB004); },
     DPS_CLASS_CHANNEL,
     0xB004,
     {},
     join({kUpToOpen, kArmed, kReleased})},
    {"posting the first indication buffer returns 1: a failure too, with the send result",
     [] { bxc_script_result(BXC_SEND, OPC_IND_BUFFER, 1, 1); },
     DPS_CLASS_CHANNEL,
     1,
     {},
     join({kUpToOpen, kArmed, kReleased})},
};

class OpenFailure : public dps_test::SlaveTest {};

TEST_F(OpenFailure, ReportsItAndLeavesNothingBehind) {
  for (const FailureCase& row : kCases) {
    SCOPED_TRACE(row.name);
    dps_test::close_all_instances();
    row.script();
    OpenCall call;
    EXPECT_EQ(call.run(), row.error_class);
    expect_status(call.error, row.error_class, row.error_code, row.details[0], row.details[1],
                  row.details[2]);
    EXPECT_EQ(call.handle, kUntouched);
    EXPECT_EQ(board_calls(), row.board);
    EXPECT_EQ(bxc_open_channels(), 0u);

    // No slot stayed taken: the next open gets the first one.
    bxc_script_clear();
    EXPECT_EQ(open_slave(), 1 | kHandleBit);
  }
}

TEST_F(OpenFailure, ClosesThatFailWhileReleasingDoNotChangeTheStatus) {
  bxc_script_result(BXC_SEND, OPC_IND_BUFFER, 1, 0xB004);
  bxc_script_result(BXC_SEND, dps::OPC_CLOSE, 1, 0x77);
  bxc_script_result(BXC_CLOSE, BXC_ANY_OPCODE, 1, 0x78);
  OpenCall call;
  EXPECT_EQ(call.run(), DPS_CLASS_CHANNEL);
  expect_status(call.error, DPS_CLASS_CHANNEL, 0xB004);
  EXPECT_EQ(call.handle, kUntouched);
  bxc_script_clear();
  EXPECT_EQ(open_slave(), 1 | kHandleBit);
}

// Without a status image the instance still opens; the record holds the mask's outcome.
TEST_F(OpenFailure, WithoutAStatusImageTheInstanceStillOpens) {
  bxc_script_result(BXC_GET_IMAGE, BXC_ANY_OPCODE, 1, 0x4321);
  OpenCall call;
  EXPECT_EQ(call.run(), 0u);
  expect_status(call.error, 0, 0);
  EXPECT_EQ(call.handle, 1 | kHandleBit);
  EXPECT_EQ(board_calls(), join({kUpToOpen, kArmed}));

  dps_error e = dps_test::poisoned_error();
  EXPECT_EQ(DPS_close(call.handle, &e), 0u);
  EXPECT_EQ(bxc_open_channels(), 0u);
}

}  // namespace
}  // namespace open_test
