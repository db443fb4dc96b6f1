// SPDX-License-Identifier: Apache-2.0
// The instance table: taking, freeing and finding slots, and the handle check.
#include <gtest/gtest.h>

#include <cstdint>

#include "dpslave.h"
#include "instance/instance_table.h"

namespace dps {
namespace {

class InstanceTable : public ::testing::Test {
 protected:
  void SetUp() override { free_all(); }
  void TearDown() override { free_all(); }

  static void free_all() {
    uint32_t slot = 0;
    while (instance_first_taken(&slot) == 0) ASSERT_EQ(instance_free(slot), 0u);
    ASSERT_EQ(instance_open_count(), 0);
  }

  // Takes a slot whose channel handles are derived from n, so each slot's record is distinct.
  static uint32_t take(int32_t n) {
    uint32_t slot = 0;
    EXPECT_EQ(instance_take(100 + n, 200 + n, 0x10000u + static_cast<uint32_t>(n), &slot), 0u);
    return slot;
  }
};

TEST_F(InstanceTable, FillsSlotsInOrderThenRefuses) {
  for (uint32_t n = 1; n <= kSlotCount; ++n) {
    ASSERT_EQ(take(static_cast<int32_t>(n)), n);
    EXPECT_EQ(instance_open_count(), n);
    const dps_instance& record = instance_at(n);
    EXPECT_EQ(record.in_use, 255);
    EXPECT_EQ(record.req_ci_hdl, static_cast<int32_t>(100 + n));
    EXPECT_EQ(record.ind_ci_hdl, static_cast<int32_t>(200 + n));
    EXPECT_EQ(record.slave_mode, 0x10000u + n);
    EXPECT_EQ(record.status_image, nullptr);
    EXPECT_EQ(record.max_user_diag_len, 0);
  }
  uint32_t slot = 77;
  EXPECT_EQ(instance_take(1, 2, 0, &slot), DPS_E_NO_SLOT);
  EXPECT_EQ(slot, 77u);
  EXPECT_EQ(instance_open_count(), kSlotCount);
}

TEST_F(InstanceTable, AFreedSlotIsClearedAndTakenAgain) {
  for (int32_t n = 1; n <= 7; ++n) take(n);
  instance_at(5).max_user_diag_len = 44;
  ASSERT_EQ(instance_free(5), 0u);
  EXPECT_EQ(instance_open_count(), 6);
  EXPECT_FALSE(instance_handle_ok(5));
  EXPECT_EQ(instance_at(5).req_ci_hdl, 0);
  EXPECT_EQ(instance_at(5).max_user_diag_len, 0);
  EXPECT_EQ(take(50), 5u);
  EXPECT_EQ(instance_at(5).req_ci_hdl, 150);
}

TEST_F(InstanceTable, FreeRefusesWhatIsNotTaken) {
  EXPECT_EQ(instance_free(1), DPS_E_NO_SLOT);  // count 0
  take(1);
  for (uint32_t slot : {0u, 2u, 33u, 0x80000001u}) {
    EXPECT_EQ(instance_free(slot), DPS_E_NO_SLOT) << slot;
  }
  EXPECT_EQ(instance_open_count(), 1);
  EXPECT_TRUE(instance_handle_ok(1));
}

TEST_F(InstanceTable, FirstTakenIsTheLowest) {
  uint32_t slot = 9;
  EXPECT_EQ(instance_first_taken(&slot), DPS_E_NO_SLOT);
  EXPECT_EQ(slot, 0u);
  for (int32_t n = 1; n <= 4; ++n) take(n);
  instance_free(1);
  instance_free(2);
  EXPECT_EQ(instance_first_taken(&slot), 0u);
  EXPECT_EQ(slot, 3u);
}

TEST_F(InstanceTable, TheFirstTakeOfAnEmptyTableClearsEverySlot) {
  take(1);
  instance_free(1);
  dps_instance& stale = instance_at(9);  // left behind in a slot that counts as free
  stale.in_use = 255;
  stale.status_image = reinterpret_cast<const uint8_t*>(&stale);
  stale.max_user_diag_len = 44;
  EXPECT_EQ(take(2), 1u);
  EXPECT_FALSE(instance_handle_ok(9));
  EXPECT_EQ(instance_at(9).status_image, nullptr);
  EXPECT_EQ(instance_at(9).max_user_diag_len, 0);
}

TEST_F(InstanceTable, HandleCheckIgnoresBit31) {
  for (int32_t n = 1; n <= 5; ++n) take(n);
  EXPECT_EQ(user_handle_of(5), 0x80000005u);
  for (uint32_t handle : {5u, 0x80000005u}) {
    EXPECT_TRUE(instance_handle_ok(slot_of(handle))) << std::hex << handle;
    EXPECT_EQ(slot_of(handle), 5u);
  }
  for (uint32_t handle : {0u, 0x80000000u, 6u, 33u, 0x80000021u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(instance_handle_ok(slot_of(handle))) << std::hex << handle;
  }
  instance_free(5);
  EXPECT_FALSE(instance_handle_ok(slot_of(0x80000005u)));
}

// A DPS_get_ind whose post fails notes it after its wait, without the lock, so the note can come
// after the instance was closed and the slot taken again; a channel library may hand the new
// instance the same channel handles. Such a late note must not make the new instance post one
// buffer more.
TEST_F(InstanceTable, ALateFailedPostConcernsNoLaterInstanceOfTheSlot) {
  const uint32_t slot = take(1);
  const uint32_t earlier = instance_generation(slot);
  EXPECT_FALSE(instance_post_owed(slot, earlier));
  ASSERT_EQ(instance_free(slot), 0u);
  ASSERT_EQ(take(1), slot);  // the same channel handles
  const uint32_t later = instance_generation(slot);
  EXPECT_NE(later, earlier);

  instance_note_post(slot, earlier, false);
  EXPECT_FALSE(instance_post_owed(slot, later));
  EXPECT_FALSE(instance_post_owed(slot, earlier));

  // The later instance's own debt stands until its own post succeeds: late notes of the earlier
  // one, failed or good, leave it.
  instance_note_post(slot, later, false);
  EXPECT_TRUE(instance_post_owed(slot, later));
  instance_note_post(slot, earlier, false);
  instance_note_post(slot, earlier, true);
  EXPECT_TRUE(instance_post_owed(slot, later));
  instance_note_post(slot, later, true);
  EXPECT_FALSE(instance_post_owed(slot, later));
}

// A slot's debt ends with its instance: freed and taken again, it owes nothing.
TEST_F(InstanceTable, AFreedSlotOwesNoPost) {
  const uint32_t slot = take(1);
  instance_note_post(slot, instance_generation(slot), false);
  EXPECT_TRUE(instance_post_owed(slot, instance_generation(slot)));
  ASSERT_EQ(instance_free(slot), 0u);
  ASSERT_EQ(take(2), slot);
  EXPECT_FALSE(instance_post_owed(slot, instance_generation(slot)));
}

}  // namespace
}  // namespace dps
