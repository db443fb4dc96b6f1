/* SPDX-License-Identifier: Apache-2.0 */
// What the board hands back: an answer that a receive writes into its block from rb_class on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bxsim {

// The answer status takes 32 bytes (rb_class to the end of the reserved bytes before the data
// area); answer data follows from block offset 0x48.
inline constexpr size_t kStatusBytes = 32;
// From rb_class to the end of a 592-byte block.
inline constexpr size_t kMaxAnswer = 592 - 0x28;

// At most kMaxAnswer bytes held in place: a copy moves only the bytes in use, and nothing is
// allocated, so answers and indications cost no heap on the way to a receive.
class AnswerBytes {
 public:
  AnswerBytes() = default;
  AnswerBytes(const AnswerBytes& other) { *this = other; }
  AnswerBytes& operator=(const AnswerBytes& other) {
    size_ = other.size_;
    std::memcpy(bytes_, other.bytes_, size_);
    return *this;
  }

  // Adds n bytes of data, as many as fit.
  void append(const uint8_t* data, size_t n) {
    n = std::min(n, kMaxAnswer - size_);
    if (n != 0) std::memcpy(bytes_ + size_, data, n);
    size_ = static_cast<uint16_t>(size_ + n);
  }
  const uint8_t* data() const { return bytes_; }
  size_t size() const { return size_; }
  uint8_t operator[](size_t i) const { return bytes_[i]; }

 private:
  uint16_t size_ = 0;
  uint8_t bytes_[kMaxAnswer];
};

struct Answer {
  AnswerBytes bytes;
  bool indication = false;  // delivering it makes ind_ref outstanding
  uint32_t ind_ref = 0;
  uint32_t kind = 0;
};

// The answer's rb_class.
uint32_t answer_class(const Answer& answer);

// Status alone, with the data area (from 0x48) appended when given.
Answer make_answer(uint32_t error_class, uint32_t error_code, const uint8_t* detail = nullptr,
                   const uint8_t* data = nullptr, size_t data_len = 0);

}  // namespace bxsim
