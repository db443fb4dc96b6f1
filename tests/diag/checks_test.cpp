// SPDX-License-Identifier: Apache-2.0
// The argument checks of DPS_set_diag: their order, the limit each open leaves, and that a
// refusal sends nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "diag/diag_support.h"

namespace {

using namespace diag_test;
using dps_test::expect_status;
using dps_test::poisoned_error;

// Drives DPS_set_diag with one bad or borderline argument at a time and compares both the status
// record and the number of diagnosis requests the board logged. The order under test is record,
// handle, length, data pointer, diag_state, block structure, and the first failure decides the
// code. Tables supply the cases that need one instance or one open each, and the remaining tests
// set up their own handles or script the board. The request count is cumulative within a test, so
// loops compare it with a value taken just before the call.
class SetDiagChecks : public dps_test::SlaveTest {};

struct CheckCase {
  const char* name;
  uint16_t len;
  bool data_null;
  uint16_t diag_state;
  uint32_t error_code;  // 0: accepted
};

// On an instance with the default limit 238. Data, when given, is valid one-byte blocks.
const CheckCase kCheckCases[] = {
    {"length at the limit", 238, false, 7, 0},
    {"length above the limit", 239, false, 0, DPS_E_USER_DIAG_LEN},
    {"length above the limit before a null pointer", 239, true, 0, DPS_E_USER_DIAG_LEN},
    {"length above the limit before diag_state 8", 239, false, 8, DPS_E_USER_DIAG_LEN},
    {"null data", 3, true, 0, DPS_E_USER_DIAG_DATA},
    {"null data with length 0", 0, true, 0, DPS_E_USER_DIAG_DATA},
    {"diag_state 8", 3, false, 8, DPS_E_DIAG_STATE},
    {"diag_state 8 with length 0", 0, false, 8, DPS_E_DIAG_STATE},
    {"length 0, diag_state 2", 0, false, 2, 0},
    {"length 0, diag_state 0", 0, false, 0, 0},
    {"length 0, diag_state 1", 0, false, 1, DPS_E_USER_DIAG_LEN},
    {"length 0, diag_state 4", 0, false, 4, DPS_E_USER_DIAG_LEN},
    {"length 0, diag_state 6", 0, false, 6, DPS_E_USER_DIAG_LEN},
};

// All cases share one instance, so a refusal must also leave it usable for the next row. The
// vector holds 239 bytes so that the length just above the limit of 238 is still backed by real
// data.
TEST_F(SetDiagChecks, OrderOfTheChecks) {
  const uint32_t handle = open_slave();
  const std::vector<uint8_t> data = one_byte_blocks(239);
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.name);
    dps_error e = poisoned_error();
    const uint32_t sent_before = diag_requests_sent();
    const uint32_t result =
        DPS_set_diag(handle, c.data_null ? nullptr : data.data(), c.len, c.diag_state, &e);
    const uint32_t expected_class = c.error_code ? DPS_CLASS_ARGUMENT : DPS_CLASS_SUCCESS;
    EXPECT_EQ(result, expected_class);
    expect_status(e, expected_class, c.error_code);
    // An accepted call adds exactly one request, and a refused one adds none.
    EXPECT_EQ(diag_requests_sent(), sent_before + (c.error_code ? 0 : 1));
  }
}

TEST_F(SetDiagChecks, BlocksAreCheckedLast) {
  const uint32_t handle = open_slave();
  // A device-related header of length 1 is malformed, since such a block needs at least two bytes.
  // Its code appears only once diag_state is valid: 8 hides it, 0 lets it through.
  const std::vector<uint8_t> bad = {0x01};
  dps_error e = poisoned_error();
  EXPECT_EQ(set_diag(handle, bad, 8, e), DPS_CLASS_ARGUMENT);
  expect_status(e, DPS_CLASS_ARGUMENT, DPS_E_DIAG_STATE);
  EXPECT_EQ(set_diag(handle, bad, 0, e), DPS_CLASS_ARGUMENT);
  expect_status(e, DPS_CLASS_ARGUMENT, DPS_E_DIAG_BLOCKS);
  EXPECT_EQ(diag_requests_sent(), 0u);
}

TEST_F(SetDiagChecks, HandleNamingNoInstance) {
  const uint32_t open = open_slave();
  const uint32_t closed = open_slave();
  dps_error e = poisoned_error();
  ASSERT_EQ(DPS_close(closed, &e), 0u);
  // A handle is checked before its slot's limit is read: a length above any limit still gets
  // the handle's code.
  const uint8_t byte = 0xC1;
  for (uint32_t handle : {0u, dps_test::kHandleBit, 33u, 33u | dps_test::kHandleBit, closed}) {
    SCOPED_TRACE(handle);
    e = poisoned_error();
    EXPECT_EQ(DPS_set_diag(handle, &byte, 0xFFFF, 0, &e), DPS_CLASS_ARGUMENT);
    expect_status(e, DPS_CLASS_ARGUMENT, DPS_E_USER_HANDLE);
  }
  // Bit 31 cleared names the same instance.
  EXPECT_EQ(DPS_set_diag(open & ~dps_test::kHandleBit, &byte, 1, 0, &e), DPS_CLASS_SUCCESS);
  // The five refused handles sent nothing, so the single request belongs to the call with bit 31
  // cleared.
  EXPECT_EQ(diag_requests_sent(), 1u);
}

TEST_F(SetDiagChecks, NullRecordSendsNothing) {
  const uint32_t handle = open_slave();
  const uint8_t byte = 0xC1;
  EXPECT_EQ(DPS_set_diag(handle, &byte, 1, 0, nullptr), DPS_CLASS_ARGUMENT);
  EXPECT_EQ(diag_requests_sent(), 0u);
}

struct LimitCase {
  const char* name;
  bool with_max_data;
  // Only the low byte survives: 300 is 0x12C and leaves 0x2C, which is 44, while 256 is 0x100 and
  // leaves 0.
  uint16_t max_user_diag_len;  // as given to DPS_open
  uint16_t limit;              // what DPS_set_diag accepts
};

// The limit is the low 8 bits of what the open sent.
const LimitCase kLimitCases[] = {
    {"default", false, 0, 238},
    {"300 keeps 44", true, 300, 44},
    {"255, the whole data area", true, 255, 255},
    {"256 keeps 0", true, 256, 0},
    {"0", true, 0, 0},
};

TEST_F(SetDiagChecks, LimitTakenFromTheOpen) {
  // The largest length passed is 256, one above the limit of 255, so the vector must be that long.
  const std::vector<uint8_t> data = one_byte_blocks(256);
  for (const LimitCase& c : kLimitCases) {
    SCOPED_TRACE(c.name);
    const dps_max_data max_data = {244, 244, c.max_user_diag_len, 237, 244, 0};
    const uint32_t handle =
        open_slave(kUserPrm, dps_test::kBoard, c.with_max_data ? &max_data : nullptr);
    dps_error e = poisoned_error();
    EXPECT_EQ(DPS_set_diag(handle, data.data(), c.limit, 0, &e), DPS_CLASS_SUCCESS);
    KeptDiag kept{};
    // Channel 0 selects the latest opened instance, which is the one this round has just opened.
    ASSERT_TRUE(kept_diag(0, kept));
    EXPECT_EQ(kept.user_diag_len, c.limit);
    EXPECT_EQ(kept.data, std::vector<uint8_t>(data.begin(), data.begin() + c.limit));
    EXPECT_EQ(DPS_set_diag(handle, data.data(), c.limit + 1, 0, &e), DPS_CLASS_ARGUMENT);
    expect_status(e, DPS_CLASS_ARGUMENT, DPS_E_USER_DIAG_LEN);
    ASSERT_EQ(DPS_close(handle, &e), 0u);
  }
}

TEST_F(SetDiagChecks, NoStatusImageLeavesLimitZero) {
  // Scripted before the open, because the open is what asks for the status image. The open still
  // succeeds, but the instance then accepts only an empty diagnosis.
  bxc_script_result(BXC_GET_IMAGE, BXC_ANY_OPCODE, 1, 7);
  const uint32_t handle = open_slave();
  const std::vector<uint8_t> empty, one = one_byte_blocks(1);
  dps_error e = poisoned_error();
  EXPECT_EQ(set_diag(handle, empty, 2, e), DPS_CLASS_SUCCESS);
  EXPECT_EQ(set_diag(handle, one, 0, e), DPS_CLASS_ARGUMENT);
  expect_status(e, DPS_CLASS_ARGUMENT, DPS_E_USER_DIAG_LEN);
  EXPECT_EQ(diag_requests_sent(), 1u);
}

}  // namespace
