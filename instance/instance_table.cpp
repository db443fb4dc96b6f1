// SPDX-License-Identifier: Apache-2.0
#include "instance/instance_table.h"

#include <atomic>

#include "dpslave.h"

namespace dps {
namespace {

// Indexed by slot number. Slot 0 stays free, so a handle naming it always fails the check.
dps_instance table[kSlotCount + 1];

// Beside the records, whose layout stays as it is. A slot's sequence is odd while its fields
// change, so a reader without the lock trusts only what it read between two equal even values.
std::atomic<uint32_t> sequence[kSlotCount + 1];

// Each slot's generation, the even sequence of its take, with kOwed set while the instance owes
// a buffer post: one word, so a note of another generation can be told apart and left out.
constexpr uint32_t kOwed = 1;
std::atomic<uint32_t> post_note[kSlotCount + 1];

// Always the number of slots whose in_use is kInUse.
uint16_t open_count;

// The fields that instance_channels reads: a release store cannot move before the odd sequence
// stored ahead of it, an acquire load not after the sequence loaded behind it (no fences, which
// ThreadSanitizer does not follow).
template <typename T>
void store_release(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

template <typename T>
T load_acquire(T& field) {
  return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}

// The only writer of a slot's in_use and channel handles; called under the api lock.
void store_slot(uint32_t slot, const dps_instance& value) {
  std::atomic<uint32_t>& seq = sequence[slot];
  const uint32_t even = seq.load(std::memory_order_relaxed);
  seq.store(even + 1, std::memory_order_relaxed);
  dps_instance& record = table[slot];
  store_release(record.in_use, value.in_use);
  store_release(record.req_ci_hdl, value.req_ci_hdl);
  store_release(record.ind_ci_hdl, value.ind_ci_hdl);
  record.slave_mode = value.slave_mode;
  record.status_image = value.status_image;
  record.max_user_diag_len = value.max_user_diag_len;
  post_note[slot].store(even + 2, std::memory_order_relaxed);
  seq.store(even + 2, std::memory_order_release);
}

}  // namespace

uint32_t instance_take(int32_t req_ci_hdl, int32_t ind_ci_hdl, uint32_t slave_mode,
                       uint32_t* slot) {
  if (open_count == 0) {
    for (uint32_t n = 0; n <= kSlotCount; ++n) store_slot(n, dps_instance{});
  }
  for (uint32_t n = 1; n <= kSlotCount; ++n) {
    if (table[n].in_use != 0) continue;
    dps_instance taken{};
    taken.in_use = kInUse;
    taken.req_ci_hdl = req_ci_hdl;
    taken.ind_ci_hdl = ind_ci_hdl;
    taken.slave_mode = slave_mode;
    store_slot(n, taken);
    *slot = n;
    ++open_count;
    return 0;
  }
  return DPS_E_NO_SLOT;
}

uint32_t instance_free(uint32_t slot) {
  // A free slot is refused too: lowering the count for it would break the count's meaning and
  // let the next take clear instances that are still open.
  if (open_count == 0 || !instance_handle_ok(slot)) return DPS_E_NO_SLOT;
  store_slot(slot, dps_instance{});
  --open_count;
  return 0;
}

uint32_t instance_first_taken(uint32_t* slot) {
  *slot = 0;
  if (open_count == 0) return DPS_E_NO_SLOT;
  for (uint32_t n = 1; n <= kSlotCount; ++n) {
    if (table[n].in_use != kInUse) continue;
    *slot = n;
    return 0;
  }
  return DPS_E_NO_SLOT;
}

bool instance_handle_ok(uint32_t slot) {
  return slot <= kSlotCount && table[slot].in_use == kInUse;
}

// A sequence that moved means the slot was taken or freed during the read, so it was free at
// some moment of the call: the handle error is then a true answer, and no retry is needed.
bool instance_channels(uint32_t slot, int32_t* req_ci_hdl, int32_t* ind_ci_hdl) {
  if (slot > kSlotCount) return false;
  const uint32_t before = sequence[slot].load(std::memory_order_acquire);
  dps_instance& record = table[slot];
  const bool taken = load_acquire(record.in_use) == kInUse;
  const int32_t req = load_acquire(record.req_ci_hdl);
  const int32_t ind = load_acquire(record.ind_ci_hdl);
  const bool steady = before % 2 == 0 && sequence[slot].load(std::memory_order_relaxed) == before;
  if (!taken || !steady) return false;
  *req_ci_hdl = req;
  *ind_ci_hdl = ind;
  return true;
}

// Only the writer under the lock changes the sequence, so it is even and steady here.
uint32_t instance_generation(uint32_t slot) {
  return sequence[slot].load(std::memory_order_relaxed);
}

// A note changes the word only while it holds the note's own generation: one that arrives after
// its instance was closed, and the slot taken again, finds another and changes nothing.
void instance_note_post(uint32_t slot, uint32_t generation, bool posted) {
  uint32_t expected = posted ? generation | kOwed : generation;
  post_note[slot].compare_exchange_strong(expected, posted ? generation : generation | kOwed,
                                          std::memory_order_relaxed);
}

bool instance_post_owed(uint32_t slot, uint32_t generation) {
  return post_note[slot].load(std::memory_order_relaxed) == (generation | kOwed);
}

dps_instance& instance_at(uint32_t slot) {
  return table[slot];
}

uint16_t instance_open_count() {
  return open_count;
}

}  // namespace dps
