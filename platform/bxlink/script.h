/* SPDX-License-Identifier: Apache-2.0 */
// What the control interface scripts: results of the next calls of an operation, and the
// board's answers to the next requests of an opcode.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "bxlink/answer.h"

namespace bxsim {

class Script {
 public:
  void add_result(uint32_t operation, uint32_t opcode, uint32_t nth, uint32_t result);
  // Counts the call down in every entry it matches; the first entry (in scripting order) that
  // reaches zero gives the result. Every entry that reached zero is used up.
  std::optional<uint32_t> take_result(uint32_t operation, uint32_t opcode) {
    if (results_.empty()) return std::nullopt;  // every call while nothing is scripted
    return take_listed_result(operation, opcode);
  }

  void add_answer(uint32_t opcode, uint32_t count, Answer answer);
  std::optional<Answer> take_answer(uint32_t opcode);

  void clear();

 private:
  std::optional<uint32_t> take_listed_result(uint32_t operation, uint32_t opcode);

  struct Result {
    uint32_t operation;
    uint32_t opcode;
    uint32_t countdown;
    uint32_t result;
  };
  struct Scripted {
    uint32_t count;
    Answer answer;
  };
  std::vector<Result> results_;
  std::map<uint32_t, std::deque<Scripted>> answers_;
};

}  // namespace bxsim
