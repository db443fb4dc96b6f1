/* SPDX-License-Identifier: Apache-2.0 */
// The instance table: 32 slots of open DP-slave instances, the open count and the user handle.
// Every operation runs under the api lock, except the three marked "without the lock" and where
// process detach finds and frees slots.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dps {

// One slot of the table; all zero while the slot is free.
struct dps_instance {
  uint16_t in_use;  // kInUse while the slot holds an instance, 0 while it is free
  int32_t req_ci_hdl;
  int32_t ind_ci_hdl;
  uint32_t slave_mode;
  const uint8_t* status_image;  // the board's status image, or null
  uint8_t max_user_diag_len;    // 0 until DPS_open sets it
};
static_assert(offsetof(dps_instance, in_use) == 0);
static_assert(offsetof(dps_instance, req_ci_hdl) == 4);
static_assert(offsetof(dps_instance, ind_ci_hdl) == 8);
static_assert(offsetof(dps_instance, slave_mode) == 12);
static_assert(offsetof(dps_instance, status_image) == 16);
static_assert(offsetof(dps_instance, max_user_diag_len) == 24);
static_assert(sizeof(dps_instance) == 32);

constexpr uint32_t kSlotCount = 32;  // slots 1 to 32; slot 0 is never taken
constexpr uint16_t kInUse = 255;

// A user handle is the slot number with bit 31 set; calls ignore bit 31.
constexpr uint32_t kUserHandleBit = 0x80000000;
inline uint32_t slot_of(uint32_t user_handle) {
  return user_handle & ~kUserHandleBit;
}
inline uint32_t user_handle_of(uint32_t slot) {
  return slot | kUserHandleBit;
}

// Takes the first free slot for a new instance: 0 and *slot, or DPS_E_NO_SLOT with nothing
// changed. The first take after the table became empty clears every slot.
uint32_t instance_take(int32_t req_ci_hdl, int32_t ind_ci_hdl, uint32_t slave_mode, uint32_t* slot);

// Frees a taken slot, clearing all its fields: 0, or DPS_E_NO_SLOT with nothing changed.
uint32_t instance_free(uint32_t slot);

// The lowest taken slot: 0 and *slot, or DPS_E_NO_SLOT with *slot 0.
uint32_t instance_first_taken(uint32_t* slot);

// The handle check: true when slot names a taken slot. Used as
//   check.require(instance_handle_ok(slot_of(user_handle)), DPS_E_USER_HANDLE)
bool instance_handle_ok(uint32_t slot);

// Without the lock: the two channel handles of a taken slot, read whole, as one instance had
// them. False, with nothing written, when the slot is free or is taken or freed meanwhile.
bool instance_channels(uint32_t slot, int32_t* req_ci_hdl, int32_t* ind_ci_hdl);

// The generation of a taken slot: it names the slot's instance from its take to its free, and
// no earlier or later instance of the slot, whatever channel handles they had. Under the lock.
uint32_t instance_generation(uint32_t slot);

// Without the lock: whether the last post of an indication buffer by the slot's instance of
// that generation went through. A slot starts with its buffer posted (DPS_open posts it); after
// a failed post one is owed until a post succeeds. A note of another generation, one that came
// after its instance was closed, concerns nobody.
void instance_note_post(uint32_t slot, uint32_t generation, bool posted);
bool instance_post_owed(uint32_t slot, uint32_t generation);

// The record of a slot; for slot numbers 0 to 32 only. Only take and free change its in_use
// and channel handles.
dps_instance& instance_at(uint32_t slot);

uint16_t instance_open_count();

}  // namespace dps
