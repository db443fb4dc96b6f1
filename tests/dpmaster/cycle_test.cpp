// SPDX-License-Identifier: Apache-2.0
// The master's cycle until stopped: every slave started up and kept in Data_Exch, a status line
// per slave now and then, a slave that leaves the bus started up again while the others go on,
// and a stop that comes before a slave got there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dpmaster/engine_line.h"
#include "dpmaster/scenario.h"

namespace {

using dpmaster::MasterConfig;
using dpmaster::MasterResult;
using dpmaster_test::DemoBehaviour;
using dpmaster_test::EnginePlantLine;

DemoBehaviour at(uint8_t station) {
  DemoBehaviour behaviour;
  behaviour.station = station;
  return behaviour;
}

size_t count_starting(const std::vector<std::string>& lines, const std::string& head) {
  return static_cast<size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; }));
}

TEST(Cycle, KeepsEverySlaveInDataExchUntilStopped) {
  struct Case {
    const char* name;
    std::vector<DemoBehaviour> slaves;
    uint64_t deaf_after_ms;  // the second slave leaves the bus then (0: never)
    uint64_t back_after_ms;  // and comes back then (0: never)
    uint64_t stop_after_ms;
    std::vector<const char*> summaries;  // lines the summary has
  };
  const Case cases[] = {
      {"both kept until stopped",
       {at(5), at(6)},
       0,
       0,
       12000,
       {"summary: press: cycle stopped, the slave in Data_Exch",
        "summary: conveyor: states Wait_Prm > Data_Exch",
        "summary: conveyor: requests without a reply: 0",
        "summary: cycle completed by all 2 slaves"}},
      {"the second leaves the bus",
       {at(5), at(6)},
       3000,
       0,
       6000,
       {"summary: press: cycle stopped, the slave in Data_Exch",
        "summary: conveyor: cycle FAILED at FDL status: stopped before station 6 answered: "
        "`station` in the master's configuration file sets the address the master looks for",
        "summary: conveyor: started up again: 1 time, in Data_Exch when stopped: no",
        "summary: cycle FAILED for 1 of 2 slaves: conveyor"}},
      {"the second leaves the bus and comes back",
       {at(5), at(6)},
       3000,
       5000,
       9000,
       {"summary: press: cycle stopped, the slave in Data_Exch",
        "summary: conveyor: cycle FAILED at Data_Exchange: no reply from station 6 after 3 tries",
        "summary: conveyor: states Wait_Prm > Data_Exch > Wait_Prm > Data_Exch",
        "summary: conveyor: started up again: 1 time, in Data_Exch when stopped: yes",
        "summary: cycle FAILED for 1 of 2 slaves: conveyor"}},
      {"stopped before the second answered",
       {at(5)},
       0,
       0,
       3000,
       {"summary: press: cycle stopped, the slave in Data_Exch",
        "summary: conveyor: cycle FAILED at FDL status: stopped before station 6 answered: "
        "`station` in the master's configuration file sets the address the master looks for",
        "summary: cycle FAILED for 1 of 2 slaves: conveyor"}},
  };
  for (const Case& c : cases) {
    EnginePlantLine line(c.slaves);
    const uint64_t start = line.now();
    if (c.deaf_after_ms != 0)
      line.deaf_from(1, start + c.deaf_after_ms,
                     c.back_after_ms != 0 ? start + c.back_after_ms : UINT64_MAX);
    std::vector<MasterConfig> slaves;
    std::string error;
    ASSERT_TRUE(dpmaster::parse_master_plan(
        "start_timeout_ms = 60000\n[slave press]\nstation = 5\n[slave conveyor]\nstation = 6\n",
        slaves, error))
        << error;
    std::vector<std::string> lines;
    dpmaster::CycleOptions options;
    options.stop = [&] { return line.now() >= start + c.stop_after_ms; };
    const std::vector<MasterResult> results = dpmaster::run_until_stopped(
        slaves, line, [&](const std::string& text) { lines.push_back(text); }, options);
    ASSERT_EQ(results.size(), 2u);
    // Twenty-millisecond cycles from the start-up on: hundreds of exchanges each, and a
    // status line every five seconds of them.
    EXPECT_GT(results[0].exchanges, c.stop_after_ms / 40) << c.name;
    EXPECT_EQ(count_starting(lines, "press: Data_Exchange: "), c.stop_after_ms / 5000 + 1)
        << c.name;
    EXPECT_TRUE(std::find(lines.begin(), lines.end(),
                          "press: Data_Exchange: stopped after " +
                              std::to_string(results[0].exchanges) + " cycles") != lines.end())
        << c.name;
    const std::vector<std::string> summary = dpmaster::cycle_summary_lines(slaves, results);
    for (const char* line : c.summaries)
      EXPECT_TRUE(std::find(summary.begin(), summary.end(), line) != summary.end())
          << c.name << ": no " << line;
  }
}

}  // namespace
