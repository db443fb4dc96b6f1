// SPDX-License-Identifier: Apache-2.0
#include "dpmaster/scenario.h"
#include "dpmaster/asking.h"
#include "dpmaster/cycle_task.h"
#include "dpmaster/plant_summary.h"
#include "dpmaster/slave_run.h"
#include "dpmaster/summary_text.h"

#include <algorithm>
#include <coroutine>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>

#include "fdl/dp_master.h"
#include "fdl/io_lengths.h"

namespace dpmaster {
namespace {

using fdl::ResponseCode;
namespace dp = fdl::dp;

constexpr uint32_t kStartPollMs = 100;  // FDL status requests while the slave is not there
constexpr uint32_t kWatchdogMarginMs = 500;
constexpr uint32_t kScanAfterMs = 1000;  // silence before the master looks at other addresses

// What the master wanted and the setting of its configuration file that changes it: a newcomer
// whose slave differs from the defaults learns the line to write.
std::string setting(const char* key, const std::string& value) {
  return std::string("set `") + key + " = " + value + "` in the master's configuration file";
}

std::string hex_number(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// "0.84 ms a cycle" over CYCLES cycles in MS milliseconds.
std::string cycle_time(uint64_t ms, unsigned long cycles) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f ms a cycle",
                cycles == 0 ? 0.0 : static_cast<double>(ms) / static_cast<double>(cycles));
  return text;
}

bool has_data(const fdl::SlaveReply& reply) {
  return reply.present && (reply.code == ResponseCode::dl || reply.code == ResponseCode::dh);
}

bool acknowledged(const fdl::SlaveReply& reply) {
  return reply.present && reply.code == ResponseCode::ok && reply.data.empty();
}

const char* code_name(const fdl::SlaveReply& reply) {
  if (!reply.present) return "no reply";
  if (reply.short_ack) return "SC";
  switch (reply.code) {
    case ResponseCode::ok:
      return "OK";
    case ResponseCode::ue:
      return "UE";
    case ResponseCode::rr:
      return "RR";
    case ResponseCode::rs:
      return "RS";
    case ResponseCode::dl:
      return "DL";
    case ResponseCode::nr:
      return "NR";
    case ResponseCode::dh:
      return "DH";
    case ResponseCode::rdl:
      return "RDL";
    case ResponseCode::rdh:
      return "RDH";
  }
  return "?";
}

// The state a diagnosis shows to the master at address own: a slave that another master owns is
// locked for it, whatever that master does with it.
std::string state_of(const fdl::SlaveDiag& diag, uint8_t own) {
  if (diag.master_add != dp::kNoMaster && diag.master_add != own)
    return "locked by master " + std::to_string(diag.master_add);
  if (diag.station_status_2 & dp::kSs2PrmReq) return "Wait_Prm";
  if (diag.station_status_1 & dp::kSs1StationNotReady) return "not ready";
  return "Data_Exch";
}

// The application's blocks, the DP-V1 alarm block told apart from the ordinary ones.
std::vector<DiagBlock> split_blocks(const Bytes& blocks) {
  std::vector<DiagBlock> split;
  size_t at = 0;
  while (at < blocks.size()) {
    const uint8_t header = blocks[at];
    size_t len = 1;
    if ((header & 0xC0) == 0x80) len = 3;
    if ((header & 0xC0) == 0x40 || (header & 0xC0) == 0x00) len = std::max(header & 0x3F, 1);
    len = std::min(len, blocks.size() - at);
    DiagBlock block;
    block.bytes.assign(blocks.begin() + at, blocks.begin() + at + len);
    block.alarm = (header & 0xC0) == 0x00 && len >= 2 && (blocks[at + 1] & 0x80) == 0;
    split.push_back(block);
    at += len;
  }
  return split;
}

class Run;

// The master's poll cycle: each slave's run in turn goes on when what it waits for has come (a
// time, or the other slaves), one that waits for the others gets its Data_Exchange, and the
// master pauses only when no run has anything to send. So the slaves' steps advance side by
// side, and a cycle's time grows with the number of slaves, not the scenario's.
class PollCycle {
 public:
  PollCycle(MasterLine& line, const CycleOptions& options) : line(line), options(options) {}
  void run();
  bool may_go(const Run& run) const;
  // Whether run sends the global controls of its group (the first of the group in the step).
  bool leads_group(const Run& run) const;

  MasterLine& line;
  const CycleOptions& options;  // the cycle until stopped; its stop also ends a scenario
  std::vector<std::unique_ptr<Run>> runs;
  std::vector<uint8_t> stations;  // every slave's address: none is "another station"
  bool closed = false;            // the line went away, or the user stopped: every wait ends
  bool stopped = false;           // the user stopped the master
};

class Run : SlaveRun<MasterResult> {
 public:
  Run(const MasterConfig& config, PollCycle& cycle, const Report& report, bool cyclic)
      : SlaveRun(config, cycle.line, report),
        cycle_(cycle),
        steps_(steps_of(cyclic)),
        task_(scenario()) {
    fdl::io_lengths(config.cfg, io_);
    result_.cyclic = cyclic;
  }

  // What a run waits for when the cycle comes to it.
  enum class Until : uint8_t {
    time,       // due_ms
    next_step,  // every other run done with the step before
    gathered,   // every other run of this step at the same gathering (a global control)
  };

  void start() { task_.start(); }
  bool ended() const { return task_.done(); }
  void go() { resume_.resume(); }
  // One Data_Exchange with the last outputs, while the run waits for the other slaves.
  void keep_alive();
  MasterResult finish();

  Until until() const { return until_; }
  uint64_t due_ms() const { return due_ms_; }
  size_t done_steps() const { return done_steps_; }
  unsigned gatherings() const { return gatherings_; }
  uint8_t group() const { return config_.group; }
  bool failed() const { return failed_; }
  bool cyclic() const { return result_.cyclic; }

 private:
  struct Step {
    const char* name;
    CycleTask (*run)(Run&);
  };
  static const Step kSteps[];
  static const Step kCycleSteps[];  // the start-up, then Data_Exchange until stopped
  static std::span<const Step> steps_of(bool cyclic);

  // Hands the turn back to the cycle until what the run waits for has come; false when the
  // line went away meanwhile.
  struct Turn {
    Run& run;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { run.resume_ = waiting; }
    bool await_resume() const noexcept { return !run.cycle_.closed; }
  };
  Turn wait_for(Until until) {
    until_ = until;
    return Turn{*this};
  }

  CycleTask scenario();
  CycleTask steps();  // each step in turn until one fails
  void failed_step();
  CycleTask fdl_status();
  bool first_diag();
  bool set_prm();
  bool chk_cfg();
  CycleTask until_ready();
  CycleTask data_exchange();
  CycleTask sync();
  CycleTask freeze();
  CycleTask clear();
  CycleTask dpv1_read() { return dpv1(false, config_.dpv1_read, result_.dpv1_read); }
  CycleTask dpv1_write() { return dpv1(true, config_.dpv1_write, result_.dpv1_write); }
  CycleTask diagnosis();
  CycleTask alarms();
  bool silence();
  CycleTask watchdog_stop();
  CycleTask until_stopped();

  // A failure of its own kind: the slave belongs to another master.
  bool locked(uint8_t owner, const std::string& why) {
    result_.locked_by = owner;
    return fail(station_text() + " is locked by master " + std::to_string(owner) + ": " + why);
  }
  // Why a wait ended early.
  std::string closed() const { return cycle_.stopped ? "stopped" : "the line closed"; }
  std::string station_text() const { return "station " + std::to_string(config_.station); }
  fdl::SlaveReply reply_of(uint8_t station, const Bytes& request);
  void tell(const Bytes& request) { line_.transfer(request); }
  bool read_diag(fdl::SlaveDiag& diag, bool owner_may_differ = false);
  bool alarms_enabled() const;
  bool acknowledge_alarms(const Bytes& blocks);
  std::optional<uint8_t> other_owner(const fdl::SlaveDiag& diag) const;
  CycleTask wait_until_free(uint8_t owner, bool first);
  bool parameterise_again();
  bool exchange(const Bytes& outputs, Bytes& inputs);
  CycleTask wait_echo(Bytes outputs, CycleRecord& record);
  CycleTask hold(uint8_t command, uint8_t release, const char* what, bool& held);
  CycleTask dpv1(bool write, const Dpv1Target& target, Dpv1Outcome& outcome);
  CycleTask global_control(uint8_t command, const char* name);
  CycleTask pause(uint32_t ms);
  Turn wait(uint32_t ms) {
    due_ms_ = line_.now_ms() + ms;
    return wait_for(Until::time);
  }
  Bytes next_outputs();
  bool echoes(const Bytes& outputs, const Bytes& inputs) const;
  std::optional<uint8_t> other_station(uint64_t since);
  std::string cfg_fault();
  std::string echo_fault(const Bytes& outputs, const Bytes& inputs) const;

  PollCycle& cycle_;
  std::span<const Step> steps_;
  CycleTask task_;
  std::coroutine_handle<> resume_;  // where the run waits
  Until until_ = Until::next_step;
  uint64_t due_ms_ = 0;
  size_t done_steps_ = 0;    // steps passed; all of them once the run failed
  unsigned gatherings_ = 0;  // reached in the current step
  bool failed_ = false;
  bool alive_ = false;  // in Data_Exch and polled: the others' steps keep it there
  uint64_t silent_since_ = 0;
  fdl::IoLengths io_{};
  unsigned pattern_ = 0;
  Bytes last_outputs_;
  Bytes last_inputs_;
  Bytes last_blocks_;
  uint8_t owner_told_ = dp::kNoMaster;    // the other master last reported as the owner
  std::optional<uint64_t> locked_since_;  // when the slave was first seen locked by another
  bool lock_seen_ = false;  // another master held the slave; not parameterised again since
};

// A step that never waits, as a step of the table.
template <bool (Run::*step)()>
CycleTask at_once(Run& run) {
  co_return (run.*step)();
}

const Run::Step Run::kSteps[] = {
    {"FDL status", [](Run& r) { return r.fdl_status(); }},
    {"Slave_Diag", at_once<&Run::first_diag>},
    {"Set_Prm", at_once<&Run::set_prm>},
    {"Chk_Cfg", at_once<&Run::chk_cfg>},
    {"Slave_Diag until ready", [](Run& r) { return r.until_ready(); }},
    {"Data_Exchange", [](Run& r) { return r.data_exchange(); }},
    {"Sync", [](Run& r) { return r.sync(); }},
    {"Freeze", [](Run& r) { return r.freeze(); }},
    {"Clear", [](Run& r) { return r.clear(); }},
    {"DP-V1 read", [](Run& r) { return r.dpv1_read(); }},
    {"DP-V1 write", [](Run& r) { return r.dpv1_write(); }},
    {"Diagnosis", [](Run& r) { return r.diagnosis(); }},
    {"Alarms", [](Run& r) { return r.alarms(); }},
    {"Watchdog stop", at_once<&Run::silence>},
    {"Watchdog stop", [](Run& r) { return r.watchdog_stop(); }},
};

const Run::Step Run::kCycleSteps[] = {
    kSteps[0], kSteps[1], kSteps[2],
    kSteps[3], kSteps[4], {"Data_Exchange", [](Run& r) { return r.until_stopped(); }},
};

std::span<const Run::Step> Run::steps_of(bool cyclic) {
  if (cyclic) return kCycleSteps;
  return kSteps;
}

// Every slave takes each step once all are done with the one before: a global control, or the
// watchdog stop's silence, finds no other slave in the middle of an earlier step.
CycleTask Run::scenario() {
  for (;;) {
    const bool passed = co_await steps();
    if (passed || !result_.cyclic || cycle_.stopped) break;
    // The cycle until stopped starts a slave that fell out up again, as a master does, once
    // its watchdog has let the master go (a slave still in Data_Exch asks for no parameters).
    const uint32_t after = config_.watchdog_ms() + kWatchdogMarginMs;
    say("starting the slave up again in " + std::to_string(after) + " ms");
    ++result_.restarts;
    failed_ = false;
    done_steps_ = 0;
    const bool waited = co_await wait(after);
    if (!waited) {
      failed_ = true;
      break;
    }
  }
  done_steps_ = steps_.size();
  co_return !failed_;
}

CycleTask Run::steps() {
  for (size_t i = 0; i < steps_.size(); ++i) {
    const bool open = co_await wait_for(Until::next_step);
    gatherings_ = 0;
    step_ = steps_[i].name;
    if (failed_) break;  // a poll while it waited for the others failed
    bool passed = false;
    if (open)
      passed = co_await steps_[i].run(*this);
    else
      fail(closed());
    if (!passed) {
      if (!failed_) failed_step();
      break;
    }
    ++done_steps_;
  }
  co_return !failed_;
}

void Run::failed_step() {
  failed_ = true;
  alive_ = false;
  record_failure();
}

void Run::keep_alive() {
  if (until_ == Until::time || failed_ || !alive_) return;
  const char* const step = step_;
  step_ = "Data_Exchange";
  Bytes inputs;
  if (!exchange(last_outputs_, inputs)) {
    failure_ += " while the master polled it between the other slaves' steps";
    failed_step();
  }
  step_ = step;
}

MasterResult Run::finish() {
  result_.exchanging_when_stopped = result_.cyclic && !failed_;
  result_.completed = !failed_ && result_.restarts == 0;
  return result_;
}

// ---- Line helpers ------------------------------------------------------------------------------

fdl::SlaveReply Run::reply_of(uint8_t station, const Bytes& request) {
  return dpmaster::reply_of(dp_, line_, station, request);
}

CycleTask Run::pause(uint32_t ms) {
  const bool waited = co_await wait(ms);
  if (waited) co_return true;
  co_return fail(closed());
}

// Another master's address in the diagnosis is told once per owner; the faults the diagnosis
// shows then are that master's. Only the start-up (owner_may_differ) waits for it to let go.
bool Run::read_diag(fdl::SlaveDiag& diag, bool owner_may_differ) {
  const std::optional<fdl::SlaveReply> reply = ask(dp_.slave_diag(config_.station));
  if (!reply) return false;
  if (!has_data(*reply) || !fdl::parse_diag(reply->data, diag))
    return fail(std::string("Slave_Diag answered ") + code_name(*reply));
  const std::string state = state_of(diag, config_.master);
  if (result_.states.empty() || result_.states.back() != state) {
    result_.states.push_back(state);
    say("diagnosis " + hex(reply->data) + ": " + state);
  }
  // New blocks are told as they come: a slave's changed diagnosis is what a master acts on.
  if (!diag.blocks.empty() && diag.blocks != last_blocks_) {
    last_blocks_ = diag.blocks;
    say("new diagnosis blocks " + hex(diag.blocks));
  }
  if (const std::optional<uint8_t> owner = other_owner(diag)) {
    if (*owner != owner_told_)
      say(station_text() + " is locked by master " + std::to_string(*owner));
    owner_told_ = *owner;
    lock_seen_ = true;
    if (!locked_since_) locked_since_ = line_.now_ms();
    return owner_may_differ ||
           locked(*owner, "master " + std::to_string(*owner) +
                              " took it once this master's watchdog had let it go");
  }
  owner_told_ = dp::kNoMaster;
  if (!acknowledge_alarms(diag.blocks)) return false;
  if (diag.station_status_1 & dp::kSs1PrmFault)
    return fail("the slave reports Prm_Fault for ident " + hex_number(config_.ident, 4) +
                ", user parameters " + hex(config_.set_prm_user_bytes()) + ", watchdog " +
                std::to_string(config_.watchdog_ms()) +
                " ms: `ident`, `user_prm` and `watchdog` in the master's configuration file set "
                "what it sends");
  if (diag.station_status_1 & dp::kSs1CfgFault) return fail(cfg_fault());
  return true;
}

// ---- DP-V1 alarms ----------------------------------------------------------------------------

bool Run::alarms_enabled() const {
  const Bytes user_prm = config_.set_prm_user_bytes();
  return user_prm.size() >= 3 && (user_prm[0] & dp::kDpv1Enable) &&
         (user_prm[1] & dp::kEnableAnyAlarm);
}

std::string alarm_name(uint8_t type) {
  static const char* const kNames[] = {"diagnostic", "process", "pull", "plug", "status", "update"};
  if (type >= 1 && type <= std::size(kNames)) return kNames[type - 1];
  return "manufacturer " + std::to_string(type);
}

// Every alarm block the diagnosis shows is acknowledged at once, as a master that enabled alarms
// must; the slave then shows its next one.
bool Run::acknowledge_alarms(const Bytes& blocks) {
  if (!alarms_enabled()) return true;
  for (const DiagBlock& block : split_blocks(blocks)) {
    if (!block.alarm || block.bytes.size() < dp::kAlarmHeaderLen) continue;
    const uint8_t type = block.bytes[1], slot = block.bytes[2], specifier = block.bytes[3];
    const std::string what = alarm_name(type) + ", slot " + std::to_string(slot) + ", seq " +
                             std::to_string(specifier >> dp::kAlarmSeqShift);
    const std::optional<fdl::SlaveReply> reply =
        ask(dp_.alarm_ack(config_.station, slot, type, specifier));
    if (!reply) return false;
    const Bytes echoed = {dp::kDpv1AlarmAck, slot, type, specifier};
    if (!has_data(*reply) || reply->data != echoed)
      return fail("Alarm_Ack of " + what + " answered " + code_name(*reply) + " " +
                  hex(reply->data));
    say("alarm: " + what + ": acknowledged");
    result_.alarms.push_back(what);
  }
  return true;
}

// A master reads the diagnosis as soon as Data_Exchange tells it there is new diagnosis.
bool Run::exchange(const Bytes& outputs, Bytes& inputs) {
  const std::optional<fdl::SlaveReply> reply = ask(dp_.data_exchange(config_.station, outputs));
  if (!reply) return false;
  if (!has_data(*reply) && !(io_.in == 0 && acknowledged(*reply))) {
    // A slave that another master has taken refuses the exchange: its diagnosis names that one.
    fdl::SlaveDiag diag;
    if (reply->code == ResponseCode::rs && !read_diag(diag)) return false;
    return fail(std::string("Data_Exchange answered ") + code_name(*reply));
  }
  inputs = reply->data;
  ++result_.exchanges;
  // The cycle until stopped changes its outputs every time: its status lines tell them.
  if (!result_.cyclic && (inputs != last_inputs_ || outputs != last_outputs_))
    say("outputs " + hex(outputs) + " -> inputs " + hex(inputs) +
        (reply->code == ResponseCode::dh ? " (new diagnosis)" : ""));
  last_outputs_ = outputs;
  last_inputs_ = inputs;
  fdl::SlaveDiag diag;
  return reply->code != ResponseCode::dh || read_diag(diag);
}

Bytes Run::next_outputs() {
  ++pattern_;
  Bytes outputs(io_.out);
  for (size_t i = 0; i < outputs.size(); ++i)
    outputs[i] = static_cast<uint8_t>(pattern_ * 0x11 + i);
  return outputs;
}

bool Run::echoes(const Bytes& outputs, const Bytes& inputs) const {
  const size_t n = std::min(outputs.size(), inputs.size());
  for (size_t i = 0; i < n; ++i)
    if (inputs[i] != (outputs[i] ^ config_.echo_xor)) return false;
  return true;
}

CycleTask Run::wait_echo(Bytes outputs, CycleRecord& record) {
  record.outputs = outputs;
  const uint64_t since = line_.now_ms();
  for (;;) {
    if (!exchange(outputs, record.inputs)) co_return false;
    if (echoes(outputs, record.inputs)) co_return record.echoed = true;
    if (timed_out(since, config_.answer_timeout_ms))
      co_return fail(echo_fault(outputs, record.inputs));
    const bool paused = co_await pause(config_.cycle_ms);
    if (!paused) co_return false;
  }
}

// A global control reaches every slave of the group at once: the slaves of the step gather
// first, each says it, and the first of each group sends it.
CycleTask Run::global_control(uint8_t command, const char* name) {
  ++gatherings_;
  const bool open = co_await wait_for(Until::gathered);
  if (!open) co_return fail(closed());
  if (failed_) co_return false;  // a poll while it waited for the others failed
  say(std::string("Global_Control ") + name);
  if (cycle_.leads_group(*this)) tell(dp_.global_control(fdl::kBroadcast, command, config_.group));
  const bool paused = co_await pause(config_.cycle_ms);
  co_return paused;
}

// ---- Steps -------------------------------------------------------------------------------------

// The Cfg_Fault a slave reports, with the configuration it has (Get_Cfg) when it tells it.
std::string Run::cfg_fault() {
  std::string text = "the slave reports Cfg_Fault for the configuration " + hex(config_.cfg);
  const fdl::SlaveReply reply = reply_of(config_.station, dp_.get_cfg(config_.station));
  if (has_data(reply) && !reply.data.empty() && reply.data != config_.cfg)
    return text + "; its own is " + hex(reply.data) + ": " + setting("cfg", hex(reply.data));
  return text + ": `cfg` in the master's configuration file sets what it sends";
}

// Inputs that do not echo the outputs; when every byte differs by one value, that is the
// echo_xor to set.
std::string Run::echo_fault(const Bytes& outputs, const Bytes& inputs) const {
  std::string text = "the inputs never echoed outputs " + hex(outputs) + ": they are " +
                     hex(inputs) + ", the master expects each output byte XOR " +
                     hex_number(config_.echo_xor, 2);
  const size_t n = std::min(outputs.size(), inputs.size());
  bool constant = n > 0;
  for (size_t i = 1; i < n; ++i)
    constant = constant && (inputs[i] ^ outputs[i]) == (inputs[0] ^ outputs[0]);
  if (constant) return text + "; " + setting("echo_xor", hex_number(inputs[0] ^ outputs[0], 2));
  return text + "; `echo_xor` in the master's configuration file sets it";
}

// Once, after a second of silence, every other address is asked: a slave at another address
// is the usual reason, and the answer names it.
std::optional<uint8_t> Run::other_station(uint64_t since) {
  for (uint8_t address = 0; address < fdl::kBroadcast; ++address) {
    if (address == config_.master ||
        std::find(cycle_.stations.begin(), cycle_.stations.end(), address) != cycle_.stations.end())
      continue;
    if (timed_out(since, config_.start_timeout_ms)) break;
    const fdl::SlaveReply reply = reply_of(address, dp_.fdl_status(address));
    if (reply.present && reply.code == ResponseCode::ok) return address;
  }
  return std::nullopt;
}

CycleTask Run::fdl_status() {
  const uint64_t since = line_.now_ms();
  const std::string station = std::to_string(config_.station);
  say("looking for station " + station);
  bool scanned = false;
  for (;;) {
    const fdl::SlaveReply reply = reply_of(config_.station, dp_.fdl_status(config_.station));
    if (reply.present && reply.code == ResponseCode::ok) {
      say("station " + station + " answers");
      co_return true;
    }
    if (!scanned && timed_out(since, kScanAfterMs)) {
      scanned = true;
      if (const std::optional<uint8_t> other = other_station(since))
        co_return fail("station " + station + " never answered, station " + std::to_string(*other) +
                       " does: " + setting("station", std::to_string(*other)));
    }
    if (timed_out(since, config_.start_timeout_ms))
      co_return fail("station " + station + " never answered within " +
                     std::to_string(config_.start_timeout_ms) +
                     " ms, nor did any other: is the slave started? `station` and "
                     "`start_timeout_ms` in the master's configuration file set where and how "
                     "long the master looks");
    const bool waited = co_await wait(kStartPollMs);
    if (!waited)
      co_return fail(closed() + " before station " + station +
                     " answered: `station` in the master's configuration file sets the address "
                     "the master looks for");
  }
}

// The owner address of a diagnosis when it is another master's (neither none nor this one's).
std::optional<uint8_t> Run::other_owner(const fdl::SlaveDiag& diag) const {
  if (diag.master_add == dp::kNoMaster || diag.master_add == config_.master) return std::nullopt;
  return diag.master_add;
}

bool Run::first_diag() {
  fdl::SlaveDiag diag;
  if (!read_diag(diag, true)) return false;
  if (diag.ident_number != config_.ident)
    return fail("the slave's ident number " + hex_number(diag.ident_number, 4) + ", not " +
                hex_number(config_.ident, 4) +
                " as the master expects: " + setting("ident", hex_number(diag.ident_number, 4)));
  // Another master's slave gets this master's Set_Prm all the same, as at any start-up: the
  // slave acknowledges and ignores it, and the next step waits for the slave to come free.
  if (other_owner(diag)) return true;
  return (diag.station_status_2 & dp::kSs2PrmReq) || fail("the slave asks for no parameters");
}

bool Run::set_prm() {
  fdl::PrmHeader header;
  header.station_status = dp::kPrmLockReq | dp::kPrmWdOn | dp::kPrmSyncReq | dp::kPrmFreezeReq;
  header.wd_fact_1 = config_.wd_fact_1;
  header.wd_fact_2 = config_.wd_fact_2;
  header.min_tsdr = config_.min_tsdr;
  header.ident_number = config_.ident;
  header.group_ident = config_.group;
  const Bytes user_prm = config_.set_prm_user_bytes();
  say("watchdog " + std::to_string(config_.watchdog_ms()) + " ms, user parameters " +
      hex(user_prm));
  result_.alarms_enabled = alarms_enabled();
  const std::optional<fdl::SlaveReply> reply = ask(dp_.set_prm(config_.station, header, user_prm));
  if (!reply) return false;
  return acknowledged(*reply) || fail(std::string("answered ") + code_name(*reply));
}

bool Run::chk_cfg() {
  say("configuration " + hex(config_.cfg) + " (" + std::to_string(io_.in) + " input, " +
      std::to_string(io_.out) + " output bytes)");
  const std::optional<fdl::SlaveReply> reply = ask(dp_.chk_cfg(config_.station, config_.cfg));
  if (!reply) return false;
  return acknowledged(*reply) || fail(std::string("answered ") + code_name(*reply));
}

// A slave locked by another master is asked again every kStartPollMs, for start_timeout_ms
// from when the lock was first seen: only that master's Unlock_Req or watchdog frees it.
CycleTask Run::wait_until_free(uint8_t owner, bool first) {
  const std::string timeout = std::to_string(config_.start_timeout_ms) + " ms";
  if (first)
    say("Set_Prm acknowledged and ignored: waiting up to " + timeout +
        " for the slave to come free");
  if (timed_out(*locked_since_, config_.start_timeout_ms))
    co_return locked(owner, "it acknowledged this master's Set_Prm and ignored it for " + timeout +
                                "; only master " + std::to_string(owner) +
                                "'s Unlock_Req or its watchdog frees it (`start_timeout_ms` in the "
                                "master's configuration file sets how long this master waits)");
  const bool paused = co_await pause(kStartPollMs);
  co_return paused;
}

// The other master let the slave go: this one's start-up begins again with Set_Prm.
bool Run::parameterise_again() {
  lock_seen_ = false;
  say(station_text() + " is free: parameterising it again");
  const char* const step = step_;
  step_ = "Set_Prm";
  bool done = set_prm();
  step_ = "Chk_Cfg";
  done = done && chk_cfg();
  step_ = step;
  return done;
}

// The application answers the parameterisation and the configuration in its own time; until
// then the slave says it is not ready.
CycleTask Run::until_ready() {
  uint64_t since = line_.now_ms();
  bool waiting = false;
  for (;;) {
    fdl::SlaveDiag diag;
    if (!read_diag(diag, true)) co_return false;
    if (const std::optional<uint8_t> owner = other_owner(diag)) {
      const bool waited = co_await wait_until_free(*owner, !waiting);
      if (!waited) co_return false;
      waiting = true;
      since = line_.now_ms();
      continue;
    }
    waiting = false;
    if ((diag.station_status_2 & dp::kSs2PrmReq) && lock_seen_) {
      if (!parameterise_again()) co_return false;
      since = line_.now_ms();
      continue;
    }
    if (diag.station_status_2 & dp::kSs2PrmReq) co_return fail("the slave fell back to Wait_Prm");
    if (!(diag.station_status_1 & dp::kSs1StationNotReady)) {
      result_.data_exch = true;
      last_outputs_.assign(io_.out, 0);  // what the others' steps send it until its own
      co_return alive_ = true;
    }
    if (timed_out(since, config_.answer_timeout_ms)) co_return fail("the slave never got ready");
    const bool paused = co_await pause(config_.cycle_ms);
    if (!paused) co_return false;
  }
}

CycleTask Run::data_exchange() {
  for (unsigned cycle = 0; cycle < config_.cycles; ++cycle) {
    CycleRecord record;
    const bool echoed = co_await wait_echo(next_outputs(), record);
    result_.cycles.push_back(record);
    if (!echoed) co_return false;
    const bool paused = co_await pause(config_.cycle_ms);
    if (!paused) co_return false;
  }
  say(std::to_string(config_.cycles) + " output patterns echoed");
  co_return true;
}

// Between the command and its release the slave must answer the inputs it had before: Sync
// holds the new outputs back from the application, Freeze holds the inputs.
CycleTask Run::hold(uint8_t command, uint8_t release, const char* what, bool& held) {
  const Bytes before = last_inputs_;
  const bool sent = co_await global_control(command, what);
  if (!sent) co_return false;
  held = true;
  for (unsigned i = 0; i < config_.hold_cycles; ++i) {
    Bytes inputs;
    if (!exchange(next_outputs(), inputs)) co_return false;
    const bool paused = co_await pause(config_.cycle_ms);
    if (!paused) co_return false;
    held = held && inputs == before;
  }
  say(held ? "inputs held at " + hex(before) : "inputs changed while held");
  const char* const released = command == dp::kGcSync ? "Unsync" : "Unfreeze";
  const bool let_go = co_await global_control(release, released);
  if (!let_go) co_return false;
  CycleRecord record;
  const bool echoed = co_await wait_echo(last_outputs_, record);
  if (!echoed) co_return false;
  co_return held || fail(std::string(what) + " did not hold");
}

CycleTask Run::sync() {
  return hold(dp::kGcSync, dp::kGcUnsync, "Sync", result_.sync_held);
}

CycleTask Run::freeze() {
  return hold(dp::kGcFreeze, dp::kGcUnfreeze, "Freeze", result_.freeze_held);
}

CycleTask Run::clear() {
  const bool sent = co_await global_control(dp::kGcClearData, "Clear");
  if (!sent) co_return false;
  CycleRecord record;
  const bool echoed = co_await wait_echo(Bytes(io_.out, 0), record);
  if (!echoed) co_return false;
  result_.cleared = true;
  co_return true;
}

CycleTask Run::dpv1(bool write, const Dpv1Target& target, Dpv1Outcome& outcome) {
  say("slot " + std::to_string(target.slot) + " index " + std::to_string(target.index) +
      (write ? ", writing " + hex(target.data) : ", " + std::to_string(target.length) + " bytes"));
  const Bytes request =
      write ? dp_.dpv1_write(config_.station, target.slot, target.index, target.data)
            : dp_.dpv1_read(config_.station, target.slot, target.index, target.length);
  std::optional<fdl::SlaveReply> reply = ask(request);
  if (!reply) co_return false;
  if (!acknowledged(*reply)) co_return fail(std::string("request answered ") + code_name(*reply));
  const uint64_t since = line_.now_ms();
  for (;;) {
    const bool paused = co_await pause(config_.cycle_ms);
    if (!paused) co_return false;
    reply = ask(dp_.dpv1_poll(config_.station));
    if (!reply) co_return false;
    if (has_data(*reply)) break;
    if (!acknowledged(*reply)) co_return fail(std::string("poll answered ") + code_name(*reply));
    if (timed_out(since, config_.answer_timeout_ms)) co_return fail("no DP-V1 response");
  }
  const Bytes& pdu = reply->data;
  if (pdu.size() >= 4 && (pdu[0] & dp::kDpv1ErrorFlag)) {
    outcome.refuse(&pdu[1]);
    say("refused: " + hex(pdu));
    co_return true;
  }
  if (pdu.size() < 4) co_return fail("short DP-V1 response " + hex(pdu));
  outcome.answered = true;
  outcome.data.assign(pdu.begin() + (write ? 1 : 4), pdu.end());
  say("answered: " + hex(pdu));
  co_return true;
}

// A slave that raises alarms has raised one by now; a master that enabled none skips the step.
CycleTask Run::alarms() {
  if (!alarms_enabled()) {
    say("none enabled");
    co_return true;
  }
  const uint64_t since = line_.now_ms();
  while (result_.alarms.empty()) {
    fdl::SlaveDiag diag;
    if (!read_diag(diag)) co_return false;
    if (!result_.alarms.empty()) break;
    if (timed_out(since, config_.answer_timeout_ms))
      co_return fail("no alarm came, although the Set_Prm enabled alarms");
    const bool paused = co_await pause(config_.cycle_ms);
    if (!paused) co_return false;
  }
  co_return true;
}

CycleTask Run::diagnosis() {
  const uint64_t since = line_.now_ms();
  while (last_blocks_.empty()) {
    fdl::SlaveDiag diag;
    if (!read_diag(diag)) co_return false;
    if (!last_blocks_.empty()) break;
    if (timed_out(since, config_.answer_timeout_ms)) co_return fail("no diagnosis blocks");
    const bool paused = co_await pause(config_.cycle_ms);
    if (!paused) co_return false;
  }
  result_.diag_blocks = split_blocks(last_blocks_);
  for (const DiagBlock& block : result_.diag_blocks)
    say((block.alarm ? "alarm block " : "block ") + hex(block.bytes));
  co_return true;
}

// The master falls silent to the slave (all slaves at once, so the run takes one watchdog
// time): after the watchdog time the slave must have let it go.
bool Run::silence() {
  say("silent for " + std::to_string(config_.watchdog_ms() + kWatchdogMarginMs) + " ms");
  alive_ = false;
  silent_since_ = line_.now_ms();
  return true;
}

CycleTask Run::watchdog_stop() {
  const uint64_t until = silent_since_ + config_.watchdog_ms() + kWatchdogMarginMs;
  const uint64_t now = line_.now_ms();
  if (now < until) {
    const bool paused = co_await pause(static_cast<uint32_t>(until - now));
    if (!paused) co_return false;
  }
  // A slave that another master took meanwhile has let this one go as well.
  fdl::SlaveDiag diag;
  if (!read_diag(diag, true)) co_return false;
  result_.watchdog_stop =
      ((diag.station_status_2 & dp::kSs2PrmReq) != 0 && diag.master_add == dp::kNoMaster) ||
      other_owner(diag);
  co_return result_.watchdog_stop || fail("the slave still belongs to the master");
}

// Data_Exchange every cycle, the outputs a counter, until the user stops the master; a status
// line every status_every_ms says how it goes.
CycleTask Run::until_stopped() {
  const uint64_t since = line_.now_ms();
  uint64_t told_at = since;
  unsigned long told_exchanges = result_.exchanges;
  for (;;) {
    Bytes inputs;
    const Bytes outputs = next_outputs();
    if (!exchange(outputs, inputs)) co_return false;
    result_.exchange_ms = line_.now_ms() - since;
    const uint64_t now = line_.now_ms();
    if (now - told_at >= cycle_.options.status_every_ms) {
      const unsigned long cycles = result_.exchanges - told_exchanges;
      say(std::to_string(result_.exchanges) + " cycles, " + cycle_time(now - told_at, cycles) +
          ", outputs " + hex(outputs) + " -> inputs " + hex(inputs) +
          ", requests without a reply: " + std::to_string(result_.retries));
      told_at = now;
      told_exchanges = result_.exchanges;
    }
    const bool paused = co_await pause(config_.cycle_ms);
    if (!paused) break;
  }
  if (!cycle_.stopped) co_return false;
  say("stopped after " + std::to_string(result_.exchanges) + " cycles");
  co_return true;
}

// A summary's first lines: how RUN ended (DONE when it completed) and the slave's states.
std::vector<std::string> outcome_lines(const std::string& run, const std::string& done,
                                       const MasterResult& result) {
  std::string states;
  for (const std::string& state : result.states) states += (states.empty() ? "" : " > ") + state;
  return {result.completed
              ? "summary: " + done
              : "summary: " + run + " FAILED at " + result.failed_step + ": " + result.failure,
          "summary: states " + (states.empty() ? "(none)" : states)};
}

// What follows a failed slave's name in the last summary line.
std::string locked_note(const MasterResult& result) {
  return result.locked_by == MasterResult::kNotLocked
             ? std::string()
             : " (locked by master " + std::to_string(result.locked_by) + ")";
}

// ---- The poll cycle -----------------------------------------------------------------------------

bool PollCycle::may_go(const Run& run) const {
  if (closed || run.failed()) return true;
  const auto all_others = [&](auto passed) {
    return std::all_of(runs.begin(), runs.end(), [&](const std::unique_ptr<Run>& other) {
      return other.get() == &run || other->failed() || passed(*other);
    });
  };
  switch (run.until()) {
    case Run::Until::time:
      return line.now_ms() >= run.due_ms();
    case Run::Until::next_step:
      // The cycle until stopped sends no global control: its slaves need not wait for others.
      if (run.cyclic()) return true;
      return all_others([&](const Run& other) { return other.done_steps() >= run.done_steps(); });
    case Run::Until::gathered:
      return all_others([&](const Run& other) {
        return other.done_steps() > run.done_steps() || other.gatherings() >= run.gatherings();
      });
  }
  return true;
}

bool PollCycle::leads_group(const Run& run) const {
  for (const std::unique_ptr<Run>& other : runs)
    if (!other->failed() && other->done_steps() == run.done_steps() &&
        other->group() == run.group())
      return other.get() == &run;
  return true;
}

// Each cycle gives every run its turn; the master pauses only when none may go on, until the
// first one due.
void PollCycle::run() {
  for (const std::unique_ptr<Run>& run : runs) run->start();
  for (;;) {
    if (!stopped && options.stop && options.stop()) stopped = closed = true;
    bool left = false;
    for (const std::unique_ptr<Run>& run : runs) {
      if (run->ended()) continue;
      left = true;
      if (may_go(*run))
        run->go();
      else
        run->keep_alive();
    }
    if (!left) return;
    // The line gets a moment between two cycles (another master on it takes its turn there),
    // and the master waits there for the first run due when none may go on now.
    const auto may = [this](const std::unique_ptr<Run>& run) {
      return !run->ended() && may_go(*run);
    };
    uint64_t due = std::any_of(runs.begin(), runs.end(), may) ? 0 : UINT64_MAX;
    for (const std::unique_ptr<Run>& run : runs)
      if (!run->ended() && run->until() == Run::Until::time) due = std::min(due, run->due_ms());
    const uint64_t now = line.now_ms();
    if (due == UINT64_MAX || !line.pause_ms(static_cast<uint32_t>(due > now ? due - now : 0)))
      closed = true;
  }
}

}  // namespace

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char pair[4];
  for (uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, text.empty() ? "%02X" : " %02X", byte);
    text += pair;
  }
  return text.empty() ? "(none)" : text;
}

MasterResult run_scenario(const MasterConfig& config, MasterLine& line, const Report& report) {
  return run_plant({config}, line, report).front();
}

namespace {

std::vector<MasterResult> run_cycle(const std::vector<MasterConfig>& slaves, MasterLine& line,
                                    const Report& report, const CycleOptions& options,
                                    bool cyclic) {
  PollCycle cycle(line, options);
  for (const MasterConfig& slave : slaves) cycle.stations.push_back(slave.station);
  for (const MasterConfig& slave : slaves)
    cycle.runs.push_back(std::make_unique<Run>(slave, cycle, report, cyclic));
  cycle.run();
  std::vector<MasterResult> results;
  for (const std::unique_ptr<Run>& run : cycle.runs) results.push_back(run->finish());
  return results;
}

}  // namespace

std::vector<MasterResult> run_plant(const std::vector<MasterConfig>& slaves, MasterLine& line,
                                    const Report& report, const CycleOptions& options) {
  return run_cycle(slaves, line, report, options, false);
}

std::vector<MasterResult> run_until_stopped(const std::vector<MasterConfig>& slaves,
                                            MasterLine& line, const Report& report,
                                            const CycleOptions& options) {
  return run_cycle(slaves, line, report, options, true);
}

std::vector<std::string> summary_lines(const MasterConfig& config, const MasterResult& result) {
  std::vector<std::string> lines = outcome_lines("scenario", "scenario completed", result);
  const auto echoed = std::count_if(result.cycles.begin(), result.cycles.end(),
                                    [](const CycleRecord& c) { return c.echoed; });
  lines.push_back("summary: Data_Exch reached: " + yes(result.data_exch) + ", " +
                  std::to_string(echoed) + " of " + std::to_string(config.cycles) +
                  " cycles echoed");
  lines.push_back("summary: Sync held: " + yes(result.sync_held) + ", Freeze held: " +
                  yes(result.freeze_held) + ", Clear echoed: " + yes(result.cleared));
  std::string blocks;
  for (const DiagBlock& block : result.diag_blocks)
    blocks +=
        (blocks.empty() ? "" : " | ") + std::string(block.alarm ? "alarm " : "") + hex(block.bytes);
  lines.push_back("summary: diagnosis blocks: " + (blocks.empty() ? "(none)" : blocks));
  lines.push_back(outcome_line("DP-V1 read", config.dpv1_read, result.dpv1_read));
  lines.push_back(outcome_line("DP-V1 write", config.dpv1_write, result.dpv1_write));
  if (result.alarms_enabled) {
    std::string alarms;
    for (const std::string& alarm : result.alarms) alarms += (alarms.empty() ? "" : " | ") + alarm;
    lines.push_back("summary: alarms acknowledged: " + (alarms.empty() ? "(none)" : alarms));
  }
  lines.push_back("summary: watchdog stop seen: " + yes(result.watchdog_stop));
  if (result.retries != 0) lines.push_back(unanswered_line(result.retries));
  return lines;
}

std::vector<std::string> summary_lines(const std::vector<MasterConfig>& slaves,
                                       const std::vector<MasterResult>& results) {
  return plant_summary_lines(
      slaves, results, "scenario",
      [](const MasterConfig& c, const MasterResult& r) { return summary_lines(c, r); },
      locked_note);
}

std::vector<std::string> cycle_summary_lines(const MasterConfig&, const MasterResult& result) {
  std::vector<std::string> lines =
      outcome_lines("cycle", "cycle stopped, the slave in Data_Exch", result);
  lines.push_back("summary: Data_Exchange cycles: " + std::to_string(result.exchanges) + " in " +
                  std::to_string(result.exchange_ms) + " ms, " +
                  cycle_time(result.exchange_ms, result.exchanges));
  lines.push_back(unanswered_line(result.retries));
  if (result.restarts != 0)
    lines.push_back("summary: started up again: " + std::to_string(result.restarts) +
                    (result.restarts == 1 ? " time" : " times") +
                    ", in Data_Exch when stopped: " + yes(result.exchanging_when_stopped));
  return lines;
}

std::vector<std::string> cycle_summary_lines(const std::vector<MasterConfig>& slaves,
                                             const std::vector<MasterResult>& results) {
  return plant_summary_lines(
      slaves, results, "cycle",
      [](const MasterConfig& c, const MasterResult& r) { return cycle_summary_lines(c, r); },
      locked_note);
}

}  // namespace dpmaster
