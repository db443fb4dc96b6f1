// SPDX-License-Identifier: Apache-2.0
#include "dpmaster/summary_json.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "dpmaster/scenario.h"

namespace dpmaster {
namespace {

using nlohmann::json;

json text_or_null(const std::string& text) {
  return text.empty() ? json(nullptr) : json(text);
}

json outcome(const Dpv1Outcome& o) {
  return {{"answered", o.answered},
          {"refused", o.refused},
          {"data", hex(o.data)},
          {"error", o.refused ? json(hex(o.error())) : json(nullptr)}};
}

// What every run tells of a slave, whichever master ran it.
template <class Result>
json slave_head(const MasterConfig& config, const Result& result) {
  return {{"name", config.name},
          {"station", config.station},
          {"completed", result.completed},
          {"failed_step", text_or_null(result.failed_step)},
          {"failure", text_or_null(result.failure)},
          {"requests_without_reply", result.retries}};
}

json slave(const MasterConfig& config, const MasterResult& r) {
  json s = slave_head(config, r);
  s["locked_by"] = r.locked_by == MasterResult::kNotLocked ? json(nullptr) : json(r.locked_by);
  s["states"] = r.states;
  s["data_exch"] = r.data_exch;
  s["exchanges"] = r.exchanges;
  if (r.cyclic) {
    s["exchange_ms"] = r.exchange_ms;
    s["restarts"] = r.restarts;
    s["data_exch_when_stopped"] = r.exchanging_when_stopped;
    return s;
  }
  s["cycles_echoed"] = std::count_if(r.cycles.begin(), r.cycles.end(),
                                     [](const CycleRecord& c) { return c.echoed; });
  s["cycles"] = config.cycles;
  s["sync_held"] = r.sync_held;
  s["freeze_held"] = r.freeze_held;
  s["cleared"] = r.cleared;
  json blocks = json::array();
  for (const DiagBlock& block : r.diag_blocks)
    blocks.push_back({{"alarm", block.alarm}, {"bytes", hex(block.bytes)}});
  s["diagnosis_blocks"] = blocks;
  s["dpv1_read"] = outcome(r.dpv1_read);
  s["dpv1_write"] = outcome(r.dpv1_write);
  s["alarms_acknowledged"] = r.alarms;
  s["watchdog_stop"] = r.watchdog_stop;
  return s;
}

json slave(const MasterConfig& config, const Class2Result& r) {
  json s = slave_head(config, r);
  s["sap"] = r.sap;
  s["read"] = outcome(r.read);
  s["write"] = outcome(r.write);
  s["read_back"] = outcome(r.read_back);
  s["transport"] = outcome(r.transport);
  s["idles_answered"] = r.idles_answered;
  s["send_timeout_seen"] = r.timeout_checked ? json(r.timeout_seen) : json(nullptr);
  s["aborted"] = r.aborted;
  return s;
}

template <class Result>
std::string document(const std::string& run, int exit_status,
                     const std::vector<MasterConfig>& slaves, const std::vector<Result>& results) {
  json list = json::array();
  for (size_t i = 0; i < slaves.size() && i < results.size(); ++i)
    list.push_back(slave(slaves[i], results[i]));
  const bool all =
      std::all_of(results.begin(), results.end(), [](const Result& r) { return r.completed; });
  const json doc = {{"run", run},
                    {"master", slaves.empty() ? 0 : slaves.front().master},
                    {"completed", all},
                    {"exit_status", exit_status},
                    {"slaves", list}};
  return doc.dump(2) + "\n";
}

}  // namespace

std::string summary_json(const std::string& run, int exit_status,
                         const std::vector<MasterConfig>& slaves,
                         const std::vector<MasterResult>& results) {
  return document(run, exit_status, slaves, results);
}

std::string summary_json(int exit_status, const std::vector<MasterConfig>& slaves,
                         const std::vector<Class2Result>& results) {
  return document("class-2 run", exit_status, slaves, results);
}

}  // namespace dpmaster
