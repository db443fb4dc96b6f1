// SPDX-License-Identifier: Apache-2.0
#include "bxlink/reference_book.h"

#include <optional>

namespace bxsim {

// Delivered references wait in a fixed array until an answer takes them or newer ones overwrite
// them. enter() stamps each with a rising number and stores it where place_for() says. Age is read
// from the stamp, not the position, so take() can leave holes anywhere.
size_t ReferenceBook::place_for(uint32_t kind) const {
  std::optional<size_t> free, oldest_of_kind;
  size_t of_kind = 0;
  size_t oldest = 0;  // of all; only asked for when no place is free
  for (size_t i = 0; i < kSize; ++i) {
    const Entry& entry = entries_[i];
    if (!entry.used) {
      if (!free) free = i;
      continue;
    }
    if (entry.kind == kind) {
      ++of_kind;
      if (!oldest_of_kind || entry.entered < entries_[*oldest_of_kind].entered) oldest_of_kind = i;
    }
    if (entry.entered < entries_[oldest].entered) oldest = i;
  }
  // The kind's limit comes before a free place: a fifth entry of one kind overwrites its oldest
  // even while places are free.
  if (of_kind >= kPerKind) return *oldest_of_kind;
  return free ? *free : oldest;
}

void ReferenceBook::enter(uint32_t ind_ref, uint32_t kind) {
  entries_[place_for(kind)] = {true, ind_ref, kind, next_entered_++};
}

bool ReferenceBook::take(uint32_t ind_ref) {
  for (Entry& entry : entries_)
    if (entry.used && entry.ind_ref == ind_ref) {
      entry = {};
      return true;
    }
  return false;
}

void ReferenceBook::clear() {
  entries_ = {};
}

size_t ReferenceBook::size() const {
  size_t used = 0;
  for (const Entry& entry : entries_) used += entry.used ? 1 : 0;
  return used;
}

}  // namespace bxsim
