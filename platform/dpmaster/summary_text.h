/* SPDX-License-Identifier: Apache-2.0 */
// Pieces of the summary lines that both masters (class 1 and class 2) write alike.
#pragma once

#include <string>

#include "dpmaster/master_config.h"
#include "dpmaster/master_result.h"

namespace dpmaster {

std::string yes(bool value);

// "summary: WHAT slot 1 index 2: answered 01 02" (or "refused 80 B6 00", "no response").
std::string outcome_line(const std::string& what, const Dpv1Target& target,
                         const Dpv1Outcome& outcome);

// "summary: requests without a reply: 3".
std::string unanswered_line(unsigned retries);

}  // namespace dpmaster
