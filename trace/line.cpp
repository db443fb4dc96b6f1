// SPDX-License-Identifier: Apache-2.0
#include "trace/line.h"

namespace dps {
namespace {

// A cut name keeps the line up to this length, so that with "..." it ends at 238.
constexpr size_t kNameCut = TraceLine::kSize - 5;

// strlen that stops at limit: a long caller string is never read further than needed.
size_t bounded_length(const char* s, size_t limit) {
  size_t n = 0;
  while (n < limit && s[n] != '\0') ++n;
  return n;
}

}  // namespace

void TraceLine::put(const char* s, size_t n) {
  const size_t room = kSize - 1 - length_;
  if (n > room) n = room;
  std::memcpy(text_ + length_, s, n);
  length_ += n;
}

void TraceLine::name(const char* label, const char* string) {
  const size_t label_length = bounded_length(label, kSize);
  if (length() + label_length >= kSize) return;
  put(label, label_length);
  if (string != nullptr) {
    const size_t n = bounded_length(string, kSize);
    if (length() + n + 3 >= kSize) {
      put(string, length() < kNameCut ? kNameCut - length() : 0);
      put("...", 3);
      return;
    }
    put(string, n);
  } else {
    if (length() + 7 >= kSize) return;
    put("NULL", 4);
  }
  put(", ", 2);
}

}  // namespace dps
