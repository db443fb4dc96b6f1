/* SPDX-License-Identifier: Apache-2.0 */
// The class-1 master's scenario: a real DP start-up of one slave, cyclic data exchange, the
// global controls, DP-V1, the application's diagnosis and a stop the watchdog sees. Each step
// reports what it does as readable lines; the result says what the slave did.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dpmaster/master_config.h"
#include "dpmaster/master_line.h"
#include "dpmaster/master_result.h"

namespace dpmaster {

// Hears one line of text per event ("Set_Prm: ...").
using Report = std::function<void(const std::string& line)>;

// How the master's poll cycle stops: when STOP says so (checked once a cycle; empty: never),
// and how often the cycle until stopped tells each slave's status.
struct CycleOptions {
  std::function<bool()> stop;
  uint32_t status_every_ms = 5000;
};

MasterResult run_scenario(const MasterConfig& config, MasterLine& line, const Report& report);

// Several slaves on one line, one result each, in one poll cycle: each slave in turn gets what
// its step sends next, each step starts once all slaves are done with the one before, and one
// waiting for the others gets a Data_Exchange every cycle. A named slave's lines start with
// "NAME: ". A stop ends every slave's step where it is, as a closed line does.
std::vector<MasterResult> run_plant(const std::vector<MasterConfig>& slaves, MasterLine& line,
                                    const Report& report, const CycleOptions& options = {});

// The start-up of every slave, then Data_Exchange each cycle (the outputs a counter, cycle_ms
// between two of a slave's) until options.stop says so, with a status line per slave every
// options.status_every_ms. A slave that falls out is started up again once its watchdog has let
// the master go; it completed when it never fell out.
std::vector<MasterResult> run_until_stopped(const std::vector<MasterConfig>& slaves,
                                            MasterLine& line, const Report& report,
                                            const CycleOptions& options);

// The end of the run in a few lines, "summary: ..." each.
std::vector<std::string> summary_lines(const MasterConfig& config, const MasterResult& result);

// Each slave's summary ("summary: NAME: ...") and a last line over all of them
// ("summary: scenario completed by all 3 slaves"); one slave's alone as above.
std::vector<std::string> summary_lines(const std::vector<MasterConfig>& slaves,
                                       const std::vector<MasterResult>& results);

// The end of a run until stopped: "summary: ..." lines per slave, and several as above.
std::vector<std::string> cycle_summary_lines(const MasterConfig& config,
                                             const MasterResult& result);
std::vector<std::string> cycle_summary_lines(const std::vector<MasterConfig>& slaves,
                                             const std::vector<MasterResult>& results);

// Bytes as hex pairs separated by blanks.
std::string hex(const std::vector<uint8_t>& bytes);

}  // namespace dpmaster
