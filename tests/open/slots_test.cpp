// SPDX-License-Identifier: Apache-2.0
// The slots DPS_open hands out as user handles, and the handle check that every later call
// makes (reached here through DPS_close).
#include <gtest/gtest.h>

#include <cstdint>

#include "bxlink/bxlink_control.h"
#include "support/slave_fixture.h"

namespace open_test {
namespace {

using dps_test::expect_status;
using dps_test::kHandleBit;

class OpenSlots : public dps_test::SlaveTest {};

TEST_F(OpenSlots, ThirtyTwoOpensFillTheSlotsInOrderAndAFreedSlotIsTakenAgain) {
  for (uint32_t slot = 1; slot <= 32; ++slot) EXPECT_EQ(open_slave(), slot | kHandleBit);

  dps_error e = dps_test::poisoned_error();
  EXPECT_EQ(DPS_close(5, &e), 0u);  // bit 31 clear names the same slot
  EXPECT_EQ(open_slave(), 5 | kHandleBit);
  EXPECT_EQ(DPS_close(9 | kHandleBit, &e), 0u);
  EXPECT_EQ(DPS_close(3 | kHandleBit, &e), 0u);
  EXPECT_EQ(open_slave(), 3 | kHandleBit);
  EXPECT_EQ(open_slave(), 9 | kHandleBit);
}

TEST_F(OpenSlots, HandlesThatNameNoOpenSlotFailTheCheckAndSendNothing) {
  for (int i = 0; i < 32; ++i) open_slave();
  dps_error e = dps_test::poisoned_error();
  ASSERT_EQ(DPS_close(7 | kHandleBit, &e), 0u);

  for (uint32_t handle : {0u, kHandleBit, 33u, 33 | kHandleBit, 0x7FFFFFFFu, 7u, 7 | kHandleBit}) {
    SCOPED_TRACE(handle);
    bxc_log_clear();
    e = dps_test::poisoned_error();
    EXPECT_EQ(DPS_close(handle, &e), DPS_CLASS_ARGUMENT);
    expect_status(e, DPS_CLASS_ARGUMENT, DPS_E_USER_HANDLE);
    EXPECT_EQ(bxc_log_count(), 0u);
  }
}

}  // namespace
}  // namespace open_test
