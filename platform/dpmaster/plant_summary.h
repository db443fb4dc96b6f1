/* SPDX-License-Identifier: Apache-2.0 */
// The summary of a run over several slaves: each slave's own lines under its name, then one line
// for all of them. Both masters (class 1 and class 2) end their runs with it.
#pragma once

#include <string>
#include <vector>

#include "dpmaster/master_config.h"

namespace dpmaster {

// RUN names the run in the last line ("scenario", "class-2 run"); ONE_SLAVE gives one slave's
// lines, "summary: ..." each; NOTE what a failed slave's name is followed by.
template <class Result, class OneSlave, class Note>
std::vector<std::string> plant_summary_lines(const std::vector<MasterConfig>& slaves,
                                             const std::vector<Result>& results,
                                             const std::string& run, OneSlave one_slave,
                                             Note note) {
  if (slaves.size() == 1) return one_slave(slaves.front(), results.front());
  std::vector<std::string> lines;
  std::string failed;
  size_t failures = 0;
  const std::string head = "summary: ";
  for (size_t i = 0; i < slaves.size(); ++i) {
    for (const std::string& line : one_slave(slaves[i], results[i]))
      lines.push_back(head + slaves[i].name + ": " + line.substr(head.size()));
    if (!results[i].completed)
      failed += (failures++ == 0 ? "" : ", ") + slaves[i].name + note(results[i]);
  }
  const std::string count = std::to_string(slaves.size());
  lines.push_back(failures == 0 ? head + run + " completed by all " + count + " slaves"
                                : head + run + " FAILED for " + std::to_string(failures) + " of " +
                                      count + " slaves: " + failed);
  return lines;
}

}  // namespace dpmaster
