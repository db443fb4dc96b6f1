// SPDX-License-Identifier: Apache-2.0
#include "bxlink/request_log.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace bxsim {
namespace {

// Counts calls and keeps the latest ones in fixed arrays. record() raises the operation's total,
// then the pair's count in a hash table, then writes the call into a ring. count() reads the
// totals or the table, at() reads the ring. clear_entries() empties the ring alone, while clear()
// resets the counts too.
static_assert((BXC_LOG_SIZE & (BXC_LOG_SIZE - 1)) == 0, "the log's ring wraps by a mask");
static_assert((RequestLog::kCountedPairs & (RequestLog::kCountedPairs - 1)) == 0,
              "the count table wraps by a mask");

// Never 0, which marks an unused place.
uint64_t key_of(uint32_t operation, uint32_t opcode) {
  // Adding 1 keeps the upper half nonzero for operation 0: with opcode 5 it gives 0x100000005.
  return (uint64_t{operation} + 1) << 32 | opcode;
}

// Fibonacci hashing: the top bits of the product spread neighbouring opcodes apart.
size_t home_of(uint64_t key) {
  // 1024 places give 10 bits, so the shift by 54 leaves an index from 0 to 1023.
  constexpr int kBits = std::countr_zero(RequestLog::kCountedPairs);
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
}

}  // namespace

void RequestLog::record(uint32_t operation, uint32_t opcode, int32_t handle, const void* bytes,
                        size_t size) {
  if (operation < any_.size()) ++any_[operation];
  if (opcode != BXC_ANY_OPCODE)
    if (Count* counted = place_of(key_of(operation, opcode))) ++counted->calls;
  if (size_ == BXC_LOG_SIZE) {
    // A full ring drops its oldest entry, and the write below lands in the place just freed.
    first_ = (first_ + 1) & (BXC_LOG_SIZE - 1);
    --size_;
  }
  bxc_log_entry& entry = entries_[(first_ + size_++) & (BXC_LOG_SIZE - 1)];
  entry.operation = operation;
  entry.handle = handle;
  const size_t copied = bytes != nullptr ? std::min(size, sizeof entry.block) : 0;
  if (copied == sizeof entry.block) {  // every send and receive: a copy of known length is fast
    std::memcpy(entry.block, bytes, sizeof entry.block);
    return;
  }
  if (copied != 0) std::memcpy(entry.block, bytes, copied);
  // The place may still hold an older call's bytes, so the rest is zeroed; with null bytes that is
  // the whole block.
  std::memset(entry.block + copied, 0, sizeof entry.block - copied);
}

const bxc_log_entry* RequestLog::at(uint32_t index) const {
  return index < size_ ? &entries_[(first_ + index) & (BXC_LOG_SIZE - 1)] : nullptr;
}

uint32_t RequestLog::count(uint32_t operation, uint32_t opcode) const {
  if (opcode == BXC_ANY_OPCODE) return operation < any_.size() ? any_[operation] : 0;
  const Count* counted = find(key_of(operation, opcode));
  return counted != nullptr ? counted->calls : 0;
}

RequestLog::Count* RequestLog::place_of(uint64_t key) {
  // The probe limit ends the search in a full table, where record() then skips the pair's count.
  for (size_t i = home_of(key), probes = 0; probes < kCountedPairs;
       i = (i + 1) & (kCountedPairs - 1), ++probes) {
    if (counts_[i].key == key) return &counts_[i];
    if (counts_[i].key == 0) {
      counts_[i].key = key;
      return &counts_[i];
    }
  }
  return nullptr;
}

const RequestLog::Count* RequestLog::find(uint64_t key) const {
  for (size_t i = home_of(key), probes = 0; probes < kCountedPairs;
       i = (i + 1) & (kCountedPairs - 1), ++probes) {
    if (counts_[i].key == key) return &counts_[i];
    // Keys are never removed singly, so an unused place proves the key absent: place_of() would
    // have put it here.
    if (counts_[i].key == 0) return nullptr;
  }
  return nullptr;
}

void RequestLog::clear_entries() {
  first_ = 0;
  size_ = 0;
}

void RequestLog::clear() {
  clear_entries();
  any_.fill(0);
  counts_.fill({});
}

}  // namespace bxsim
