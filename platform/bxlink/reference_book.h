// SPDX-License-Identifier: Apache-2.0
// The references an instance's receives delivered and no answer quoted yet. Global controls
// and address changes need no answer, so a book that kept every one would grow for as long as
// a master talks: it keeps the newest few of each kind in a fixed array instead, and forgets
// the rest as if they had been answered.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bxsim {

class ReferenceBook {
 public:
  static constexpr size_t kPerKind = 4;  // the newest of one kind that stay answerable
  static constexpr size_t kSize = 32;    // the most of all kinds together

  // Enters a delivered reference. It takes the place of the oldest of its kind when that kind
  // has kPerKind already, else a free place, else the place of the oldest of all.
  void enter(uint32_t ind_ref, uint32_t kind);
  // Strikes out one entry of the reference; false when the book has none.
  bool take(uint32_t ind_ref);
  void clear();
  // Entries kept: at most kPerKind of each kind and kSize in all.
  size_t size() const;

 private:
  struct Entry {
    bool used = false;
    uint32_t ind_ref = 0;
    uint32_t kind = 0;
    uint64_t entered = 0;  // order of entry, to find the oldest
  };
  size_t place_for(uint32_t kind) const;

  std::array<Entry, kSize> entries_{};
  uint64_t next_entered_ = 0;
};

}  // namespace bxsim
