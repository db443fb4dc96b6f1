// SPDX-License-Identifier: Apache-2.0
// A block of bytes that ends where an inaccessible page begins: reading one byte past its end
// faults at once, in every build and on both targets, with no sanitizer needed. Tests hand such
// a block to a call to show that it reads no byte past what it may.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dps_test {

class GuardedBlock {
 public:
  // size bytes, byte i holding the low 8 bits of i + 1 (so none is 0 by chance at the start).
  explicit GuardedBlock(size_t size);
  ~GuardedBlock();
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

  // The first n bytes, as a dump of them should show them.
  std::vector<uint8_t> first(size_t n) const { return {data_, data_ + n}; }

 private:
  void* pages_;
  size_t pages_size_;
  uint8_t* data_;
  size_t size_;
};

}  // namespace dps_test
