// SPDX-License-Identifier: Apache-2.0
// Each exported call that talks to the board, with each channel operation it makes failing in
// turn: the call reports the failure as a class-5 record with the operation's result (the one
// exception: an open without a status image still opens), and once the instance is closed no
// channel of it is left open on the board, except where a channel's own close failed.
#include <gtest/gtest.h>

#include <cstdint>

#include "bxlink/bxlink_control.h"
#include "channel/opcodes.h"
#include "dpslave.h"
#include "support/slave_fixture.h"

namespace faults_test {
namespace {

using namespace dps;
using dps_test::expect_status;

constexpr uint32_t kFailure = 0xB0F1;  // the result every scripted operation returns
constexpr uint32_t kIndRef = 0x101;

enum class Call { open, close, start, stop, set_diag, get_ind, get_ind_delivered, set_resp };

struct Fault {
  const char* name;
  Call call;
  uint32_t operation;
  uint32_t opcode;
  uint32_t nth;
  uint32_t error_class;  // the record the call leaves
  uint32_t error_code;
  uint32_t channels_left;  // open on the board once the instance is closed
};

constexpr uint32_t kAny = BXC_ANY_OPCODE;

const Fault kFaults[] = {
    {"DPS_open, bx_open of the request channel", Call::open, BXC_OPEN, kAny, 1, 5, kFailure, 0},
    {"DPS_open, bx_open of the indication channel", Call::open, BXC_OPEN, kAny, 2, 5, kFailure, 0},
    {"DPS_open, sending the open", Call::open, BXC_SEND, OPC_OPEN, 1, 5, kFailure, 0},
    {"DPS_open, its answer", Call::open, BXC_RECEIVE, OPC_OPEN, 1, 5, kFailure, 0},
    {"DPS_open, bx_get_image", Call::open, BXC_GET_IMAGE, kAny, 1, 0, 0, 0},
    {"DPS_open, sending the mask", Call::open, BXC_SEND, OPC_IND_MASK, 1, 5, kFailure, 0},
    {"DPS_open, the mask's answer", Call::open, BXC_RECEIVE, OPC_IND_MASK, 1, 5, kFailure, 0},
    {"DPS_open, posting the buffer", Call::open, BXC_SEND, OPC_IND_BUFFER, 1, 5, kFailure, 0},
    {"DPS_close, sending the close", Call::close, BXC_SEND, OPC_CLOSE, 1, 5, kFailure, 0},
    {"DPS_close, its answer", Call::close, BXC_RECEIVE, OPC_CLOSE, 1, 5, kFailure, 0},
    {"DPS_close, bx_close of the request channel", Call::close, BXC_CLOSE, kAny, 1, 5, kFailure, 0},
    // The slot is freed all the same, and nothing closes that channel later.
    {"DPS_close, bx_close of the indication channel", Call::close, BXC_CLOSE, kAny, 2, 5, kFailure,
     1},
    {"DPS_start, sending", Call::start, BXC_SEND, OPC_START, 1, 5, kFailure, 0},
    {"DPS_start, its answer", Call::start, BXC_RECEIVE, OPC_START, 1, 5, kFailure, 0},
    {"DPS_stop, sending", Call::stop, BXC_SEND, OPC_STOP, 1, 5, kFailure, 0},
    {"DPS_stop, its answer", Call::stop, BXC_RECEIVE, OPC_STOP, 1, 5, kFailure, 0},
    {"DPS_set_diag, sending", Call::set_diag, BXC_SEND, OPC_DIAG, 1, 5, kFailure, 0},
    {"DPS_set_diag, its answer", Call::set_diag, BXC_RECEIVE, OPC_DIAG, 1, 5, kFailure, 0},
    {"DPS_get_ind, sending the mask", Call::get_ind, BXC_SEND, OPC_IND_MASK, 1, 5, kFailure, 0},
    {"DPS_get_ind, the mask's answer", Call::get_ind, BXC_RECEIVE, OPC_IND_MASK, 1, 5, kFailure, 0},
    {"DPS_get_ind, the wait", Call::get_ind, BXC_RECEIVE, OPC_IND_BUFFER, 1, 5, kFailure, 0},
    {"DPS_get_ind, posting the next buffer", Call::get_ind_delivered, BXC_SEND, OPC_IND_BUFFER, 1,
     5, kFailure, 0},
    {"DPS_set_resp, sending", Call::set_resp, BXC_SEND, OPC_RESPONSE, 1, 5, kFailure, 0},
    {"DPS_set_resp, its answer", Call::set_resp, BXC_RECEIVE, OPC_RESPONSE, 1, 5, kFailure, 0},
};

class FaultMatrix : public dps_test::SlaveTest {
 protected:
  // Makes the call; the instance (opened before, except for an open) is in handle_.
  uint32_t make(Call call, dps_error* e) {
    uint32_t ind_ref = 0, kind = 0x1;
    uint16_t len = sizeof data_;
    const uint8_t answer[] = {1, 0};
    const uint8_t diag[] = {0x41};
    switch (call) {
      case Call::open: {
        const dps_init_data init = dps_test::default_init();
        return DPS_open(dps_test::kBoard, &handle_, DPS_SLAVE_MODE_USER_PRM, 5, 0, 0x1234, 0, &init,
                        nullptr, 0, e);
      }
      case Call::close:
        return DPS_close(handle_, e);
      case Call::start:
        return DPS_start(handle_, e);
      case Call::stop:
        return DPS_stop(handle_, e);
      case Call::set_diag:
        return DPS_set_diag(handle_, diag, sizeof diag, 0, e);
      case Call::get_ind:
      case Call::get_ind_delivered:
        return DPS_get_ind(handle_, &ind_ref, 0, &kind, &len, data_, e);
      case Call::set_resp:
        return DPS_set_resp(handle_, kIndRef, sizeof answer, answer, e);
    }
    return 0xFFFFFFFF;
  }

  // Closes every instance the library still has, as an application would once the fault is
  // gone; a board that ended the instance already is told to agree to the close.
  static void close_everything() {
    bxc_script_clear();
    bxc_script_answer(OPC_CLOSE, 32, 0, 0, 0, 0, 0, nullptr, 0);
    dps_error e;
    for (uint32_t slot = 1; slot <= 32; ++slot) DPS_close(slot, &e);
    bxc_script_clear();
  }

  uint32_t handle_ = 0;
  uint8_t data_[244] = {};
};

TEST_F(FaultMatrix, EachFailingOperationIsReportedAndLeavesNoChannelOpen) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    dps_test::close_all_instances();
    handle_ = 0;
    if (fault.call != Call::open) handle_ = open_slave();
    if (fault.call == Call::get_ind_delivered) {
      ASSERT_EQ(bxc_inject(0, kIndRef, 0x1, nullptr, 0), 0u);
    }
    ASSERT_EQ(bxc_script_result(fault.operation, fault.opcode, fault.nth, kFailure), 0u);

    dps_error e = dps_test::poisoned_error();
    EXPECT_EQ(make(fault.call, &e), fault.error_class);
    expect_status(e, fault.error_class, fault.error_code);
    EXPECT_GE(bxc_count(fault.operation, fault.opcode), fault.nth) << "not reached";

    close_everything();
    EXPECT_EQ(bxc_open_channels(), fault.channels_left);
  }
}

}  // namespace
}  // namespace faults_test
