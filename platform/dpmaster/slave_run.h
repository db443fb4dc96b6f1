/* SPDX-License-Identifier: Apache-2.0 */
// What a run of one slave is made of, whichever master runs it (class 1 and class 2): the
// slave's settings, the line, the result so far, lines told under the slave's name and the
// step, and the failure that ends the step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dpmaster/asking.h"
#include "dpmaster/master_config.h"
#include "dpmaster/master_line.h"
#include "dpmaster/scenario.h"
#include "fdl/dp_master.h"

namespace dpmaster {

// RESULT has completed, failed_step, failure and retries, as both masters' results do.
template <class Result>
class SlaveRun {
 protected:
  SlaveRun(const MasterConfig& config, MasterLine& line, const Report& report)
      : config_(config),
        line_(line),
        report_(report),
        dp_(config.master),
        prefix_(config.name.empty() ? "" : config.name + ": ") {}

  void say(const std::string& text) { report_(prefix_ + step_ + ": " + text); }
  bool fail(const std::string& why) {
    failure_ = why;
    return false;
  }
  // The step's failure goes into the result and is told: it ends the slave's run.
  void record_failure() {
    result_.failed_step = step_;
    result_.failure = failure_;
    say("FAILED: " + failure_);
  }
  bool timed_out(uint64_t since, uint32_t limit) { return line_.now_ms() - since >= limit; }

  // Every try without a reply is told: a master under test wants to see each one it missed.
  std::optional<fdl::SlaveReply> ask(const fdl::Bytes& request) {
    std::string why;
    const std::optional<fdl::SlaveReply> reply = ask_station(
        dp_, line_, config_.station, request, result_.retries,
        [this](const std::string& text) { say(text); }, why);
    if (!reply) fail(why);
    return reply;
  }

  const MasterConfig& config_;
  MasterLine& line_;
  const Report& report_;
  fdl::DpMaster dp_;
  std::string prefix_;  // "NAME: " when the master drives several slaves
  Result result_;
  const char* step_ = "";
  std::string failure_;
};

}  // namespace dpmaster
