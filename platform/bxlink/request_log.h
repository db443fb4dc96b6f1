/* SPDX-License-Identifier: Apache-2.0 */
// The record of every call of the five operations: a log of the latest calls as they arrived,
// and a count per operation and opcode. Both live in fixed arrays: recording a call copies its
// block once and allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bxlink/bxlink_control.h"

namespace bxsim {

class RequestLog {
 public:
  // The distinct (operation, opcode) pairs counted one by one; calls of further pairs count
  // under BXC_ANY_OPCODE only.
  static constexpr size_t kCountedPairs = 1024;

  // bytes: the 592 bytes that arrived (send, receive), the name (open), or null; the entry's
  // block is zero after them.
  void record(uint32_t operation, uint32_t opcode, int32_t handle, const void* bytes, size_t size);

  uint32_t size() const { return size_; }
  const bxc_log_entry* at(uint32_t index) const;
  uint32_t count(uint32_t operation, uint32_t opcode) const;

  void clear_entries();
  void clear();

 private:
  struct Count {
    uint64_t key = 0;  // 0: unused
    uint32_t calls = 0;
  };
  // The place of the pair's count: where its key is, or the free place it would take; null
  // when every place holds another pair.
  Count* place_of(uint64_t key);
  const Count* find(uint64_t key) const;

  std::array<bxc_log_entry, BXC_LOG_SIZE> entries_;  // a ring: the oldest at first_
  uint32_t first_ = 0;
  uint32_t size_ = 0;
  std::array<uint32_t, BXC_OPERATIONS> any_{};  // calls per operation, whatever the opcode
  std::array<Count, kCountedPairs> counts_{};   // open addressing, probed in order
};

}  // namespace bxsim
