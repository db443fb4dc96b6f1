// SPDX-License-Identifier: Apache-2.0
#include "bxlink/script.h"

#include <algorithm>

#include "bxlink/bxlink_control.h"

namespace bxsim {

// Holds scripted results and answers until calls use them up. A result waits for its nth matching
// call, counted down in take_listed_result(). Answers queue by opcode, and take_answer() repeats
// the front one until its count is spent.
void Script::add_result(uint32_t operation, uint32_t opcode, uint32_t nth, uint32_t result) {
  results_.push_back({operation, opcode, nth, result});
}

std::optional<uint32_t> Script::take_listed_result(uint32_t operation, uint32_t opcode) {
  std::optional<uint32_t> taken;
  for (Result& entry : results_) {
    if (entry.operation != operation) continue;
    if (entry.opcode != BXC_ANY_OPCODE && entry.opcode != opcode) continue;
    // Later entries count down even once a result is taken: of two matching entries at 1 and 2,
    // the first call uses up one and leaves the other at 1.
    if (--entry.countdown == 0 && !taken) taken = entry.result;
  }
  std::erase_if(results_, [](const Result& entry) { return entry.countdown == 0; });
  return taken;
}

void Script::add_answer(uint32_t opcode, uint32_t count, Answer answer) {
  answers_[opcode].push_back({count, std::move(answer)});
}

std::optional<Answer> Script::take_answer(uint32_t opcode) {
  auto found = answers_.find(opcode);
  if (found == answers_.end()) return std::nullopt;
  std::deque<Scripted>& queue = found->second;
  Answer answer = queue.front().answer;
  if (--queue.front().count == 0) queue.pop_front();
  // Erasing an emptied queue keeps the rule that a queue found above has a front.
  if (queue.empty()) answers_.erase(found);
  return answer;
}

void Script::clear() {
  results_.clear();
  answers_.clear();
}

}  // namespace bxsim
