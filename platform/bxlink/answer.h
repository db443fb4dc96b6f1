// What the board hands back: an answer that a receive writes into its block from rb_class on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bxsim {

// The answer status takes 32 bytes (rb_class to the end of the reserved bytes before the data
// area); answer data follows from block offset 0x48.
inline constexpr size_t kStatusBytes = 32;
// From rb_class to the end of a 592-byte block.
inline constexpr size_t kMaxAnswer = 592 - 0x28;

struct Answer {
  std::vector<uint8_t> bytes;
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
