// SPDX-License-Identifier: Apache-2.0
#include "dpmaster/summary_text.h"

#include "dpmaster/scenario.h"

namespace dpmaster {

std::string yes(bool value) {
  return value ? "yes" : "no";
}

std::string outcome_line(const std::string& what, const Dpv1Target& target,
                         const Dpv1Outcome& outcome) {
  const std::string text = "summary: " + what + " slot " + std::to_string(target.slot) + " index " +
                           std::to_string(target.index) + ": ";
  if (outcome.answered) return text + "answered " + hex(outcome.data);
  if (outcome.refused) return text + "refused " + hex(outcome.error());
  return text + "no response";
}

std::string unanswered_line(unsigned retries) {
  return "summary: requests without a reply: " + std::to_string(retries);
}

}  // namespace dpmaster
