// SPDX-License-Identifier: Apache-2.0
#include "dpmaster/class2_master.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

#include "dpmaster/plant_summary.h"
#include "dpmaster/slave_run.h"
#include "dpmaster/summary_text.h"
#include "fdl/class2_pdu.h"
#include "fdl/dp_master.h"

namespace dpmaster {
namespace {

using fdl::ResponseCode;
namespace c2 = fdl::c2;

constexpr uint32_t kStartPollMs = 100;  // FDL status requests while the slave is not there
constexpr uint8_t kMasterSap = 40;      // the master's own SAP of its connections
constexpr uint32_t kTimeoutWaits = 3;   // the unused connection is left for 3 send timeouts

// The reasons an Abort gives, by its Instance_Reason_Code.
struct AbortReason {
  uint8_t code;
  const char* name;
};
constexpr AbortReason kReasons[] = {
    {c2::kInstanceMsac2 | c2::kAbtSe, "sequence error (ABT_SE)"},
    {c2::kInstanceMsac2 | c2::kAbtFe, "invalid request (ABT_FE)"},
    {c2::kInstanceMsac2 | c2::kAbtTo, "send timeout (ABT_TO)"},
    {c2::kInstanceMsac2 | c2::kAbtRe, "invalid response (ABT_RE)"},
    {c2::kInstanceMsac2 | c2::kAbtIv, "invalid service (ABT_IV)"},
    {c2::kInstanceMsac2 | c2::kAbtSto, "Send_Timeout too small (ABT_STO)"},
    {c2::kInstanceMsac2 | c2::kAbtIa, "invalid addresses (ABT_IA)"},
    {c2::kInstanceMsac2 | c2::kAbtOc, "waiting for the confirmation (ABT_OC)"},
    {c2::kInstanceMsac2 | c2::kAbtRes, "resource error (ABT_RES)"},
};

std::string reason_text(uint8_t instance_reason) {
  for (const AbortReason& r : kReasons)
    if (r.code == instance_reason) return r.name;
  char text[48];
  const char* instance = (instance_reason & 0x30) == c2::kInstanceUser ? "user" : "instance";
  std::snprintf(text, sizeof text, "%s reason %u (0x%02X)", instance,
                instance_reason & c2::kReasonMask, instance_reason);
  return text;
}

// One slave's run: a table of steps, each on the connection the first one opened.
class Run : SlaveRun<Class2Result> {
 public:
  Run(const MasterConfig& config, MasterLine& line, const Report& report)
      : SlaveRun(config, line, report) {}

  Class2Result run();

 private:
  struct Step {
    const char* name;
    bool (*run)(Run&);
  };
  static const Step kSteps[];

  bool fdl_status();
  bool initiate();
  bool read() {
    const Dpv1Target& t = config_.dpv1_read;
    return service(t, std::to_string(t.length) + " bytes",
                   c2::read_request(t.slot, t.index, t.length), result_.read);
  }
  bool write() {
    const Dpv1Target& t = config_.dpv1_write;
    return service(t, "writing " + hex(t.data), c2::write_request(t.slot, t.index, t.data),
                   result_.write);
  }
  // The written record read again: a write that took shows there.
  bool read_back() {
    const Dpv1Target& t = config_.dpv1_write;
    return service(t, std::to_string(t.data.size()) + " bytes",
                   c2::read_request(t.slot, t.index, static_cast<uint8_t>(t.data.size())),
                   result_.read_back);
  }
  bool transport() {
    const Dpv1Target& t = config_.c2_transport;
    return service(t, "sending " + hex(t.data), c2::transport_request(t.slot, t.index, t.data),
                   result_.transport);
  }
  bool idle();
  bool send_timeout();
  bool abort();

  bool pause(uint32_t ms) { return line_.pause_ms(ms) || fail("the line closed"); }
  std::optional<fdl::SlaveReply> send(uint8_t dsap, const fdl::Bytes& pdu) {
    return ask(dp_.srd(config_.station, dsap, kMasterSap, pdu));
  }
  std::optional<uint8_t> reserve();
  std::optional<c2::Response> exchange(uint8_t sap, const fdl::Bytes& pdu);
  bool open(uint8_t sap, uint16_t send_timeout, c2::Response& response);
  bool service(const Dpv1Target& target, const std::string& what, const fdl::Bytes& request,
               Dpv1Outcome& outcome);
  bool record(const c2::Response& response, Dpv1Outcome& outcome);
  bool idled(const std::optional<c2::Response>& response);
};

const Run::Step Run::kSteps[] = {
    {"FDL status", [](Run& r) { return r.fdl_status(); }},
    {"Initiate", [](Run& r) { return r.initiate(); }},
    {"Read", [](Run& r) { return r.read(); }},
    {"Write", [](Run& r) { return r.write(); }},
    {"Read back", [](Run& r) { return r.read_back(); }},
    {"Data_Transport", [](Run& r) { return r.transport(); }},
    {"Idle", [](Run& r) { return r.idle(); }},
    {"Send timeout", [](Run& r) { return r.send_timeout(); }},
    {"Abort", [](Run& r) { return r.abort(); }},
};

// The steps in order; the first that fails ends the run.
Class2Result Run::run() {
  for (const Step& step : kSteps) {
    step_ = step.name;
    if (step.run(*this)) continue;
    record_failure();
    return result_;
  }
  result_.completed = true;
  return result_;
}

// ---- Line helpers ------------------------------------------------------------------------------

// The resource manager's SAP for a new connection; none when the slave has no free one.
std::optional<uint8_t> Run::reserve() {
  c2::InitiateParams params;
  params.send_timeout = config_.c2_send_timeout;
  const std::optional<fdl::SlaveReply> reply =
      send(c2::kSapResourceManager, c2::initiate_request(params));
  if (!reply) return std::nullopt;
  uint8_t sap = 0;
  if (reply->code == ResponseCode::dl && c2::parse_rm_answer(reply->data, sap)) return sap;
  if (reply->code == ResponseCode::rs)
    fail(
        "the slave's resource manager (SAP 49) is not available: no free class-2 connection, "
        "or the slave offers none");
  else
    fail("the resource manager answered " + hex(reply->data));
  return std::nullopt;
}

// A request, acknowledged, then polls every cycle_ms until the response comes.
std::optional<c2::Response> Run::exchange(uint8_t sap, const fdl::Bytes& pdu) {
  std::optional<fdl::SlaveReply> reply = send(sap, pdu);
  if (!reply) return std::nullopt;
  if (reply->code == ResponseCode::rs) {
    fail("the connection's SAP " + std::to_string(sap) + " answers RS: the slave closed it");
    return std::nullopt;
  }
  // An Abort the slave had for the master comes as the answer to its next request.
  const c2::Response early = c2::parse_response(reply->data);
  if (early.answer == c2::Answer::abort && early.body.size() >= 2) {
    fail("the slave aborted the connection: " + reason_text(early.body[1]));
    return std::nullopt;
  }
  if (!reply->short_ack) {
    fail("the request was answered " + hex(reply->data) + ", not acknowledged");
    return std::nullopt;
  }
  const uint64_t since = line_.now_ms();
  for (;;) {
    reply = send(sap, {});
    if (!reply) return std::nullopt;
    if (reply->code == ResponseCode::dl && !reply->data.empty())
      return c2::parse_response(reply->data);
    if (reply->code == ResponseCode::rs) {
      fail("the connection's SAP " + std::to_string(sap) + " answers RS: the slave closed it");
      return std::nullopt;
    }
    if (timed_out(since, config_.answer_timeout_ms)) {
      fail("no response within " + std::to_string(config_.answer_timeout_ms) +
           " ms: `answer_timeout_ms` in the master's configuration file sets how long it waits");
      return std::nullopt;
    }
    if (!pause(config_.cycle_ms)) return std::nullopt;
  }
}

bool Run::open(uint8_t sap, uint16_t send_timeout, c2::Response& response) {
  c2::InitiateParams params;
  params.send_timeout = send_timeout;
  const std::optional<c2::Response> r = exchange(sap, c2::initiate_request(params));
  if (!r) return false;
  response = *r;
  if (r->answer == c2::Answer::abort && r->body.size() >= 2)
    return fail("the slave aborted the Initiate: " + reason_text(r->body[1]));
  if (r->answer != c2::Answer::positive || r->function != c2::kInitiate || r->body.empty())
    return fail("the Initiate was answered " + hex(r->body));
  return true;
}

bool Run::idled(const std::optional<c2::Response>& response) {
  if (!response) return false;
  if (response->answer == c2::Answer::abort && response->body.size() >= 2)
    return fail("the slave aborted the connection: " + reason_text(response->body[1]));
  if (response->answer != c2::Answer::positive || response->function != c2::kIdle)
    return fail("Idle was answered " + hex(response->body));
  return true;
}

bool Run::record(const c2::Response& response, Dpv1Outcome& outcome) {
  const fdl::Bytes& body = response.body;
  if (response.answer == c2::Answer::abort && body.size() >= 2)
    return fail("the slave aborted the connection: " + reason_text(body[1]));
  if (response.answer == c2::Answer::negative) {
    outcome.refuse(body.data());
    say("refused: " + hex(outcome.error()));
    return true;
  }
  if (body.size() < 3) return fail("short response " + hex(body));
  // A write's response is its slot, index and length; the others' carry data after them.
  outcome.answered = true;
  outcome.data.assign(body.begin() + (response.function == c2::kWrite ? 0 : 3), body.end());
  say("answered: " + hex(outcome.data));
  return true;
}

// ---- Steps -------------------------------------------------------------------------------------

bool Run::fdl_status() {
  const uint64_t since = line_.now_ms();
  const std::string station = std::to_string(config_.station);
  say("looking for station " + station);
  for (;;) {
    const fdl::SlaveReply reply = dp_.decode_reply(line_.transfer(dp_.fdl_status(config_.station)));
    if (reply.present && reply.code == ResponseCode::ok && reply.sa == config_.station) {
      say("station " + station + " answers");
      return true;
    }
    if (timed_out(since, config_.start_timeout_ms))
      return fail("station " + station + " never answered within " +
                  std::to_string(config_.start_timeout_ms) +
                  " ms: is the slave started? `station` in the master's configuration file sets "
                  "where the master looks");
    if (!pause(kStartPollMs)) return false;
  }
}

bool Run::initiate() {
  const std::optional<uint8_t> sap = reserve();
  if (!sap) return false;
  result_.sap = *sap;
  say("the resource manager hands out SAP " + std::to_string(*sap) + "; Send_Timeout " +
      std::to_string(config_.c2_send_timeout * c2::kSendTimeoutUnitMs) + " ms");
  c2::Response response;
  if (!open(*sap, config_.c2_send_timeout, response)) return false;
  result_.max_len_data_unit = response.body[0];
  say("connection open, the slave takes " + std::to_string(result_.max_len_data_unit) +
      " bytes at most");
  return true;
}

bool Run::service(const Dpv1Target& target, const std::string& what, const fdl::Bytes& request,
                  Dpv1Outcome& outcome) {
  say("slot " + std::to_string(target.slot) + " index " + std::to_string(target.index) + ", " +
      what);
  const std::optional<c2::Response> response = exchange(result_.sap, request);
  return response && record(*response, outcome);
}

// Idle keeps the connection: the slave answers each with Idle.
bool Run::idle() {
  for (unsigned i = 0; i < config_.c2_idles; ++i) {
    if (!pause(config_.cycle_ms)) return false;
    if (!idled(exchange(result_.sap, c2::idle_request()))) return false;
    ++result_.idles_answered;
  }
  say(std::to_string(result_.idles_answered) + " Idle requests answered");
  return true;
}

// A second connection with the slave's least Send_Timeout, left unused (the first one kept
// with Idle meanwhile): the slave must have closed it.
bool Run::send_timeout() {
  if (!config_.c2_timeout_check) {
    say("not checked (`c2_timeout_check = no`)");
    return true;
  }
  const std::optional<uint8_t> sap = reserve();
  if (!sap) {
    say("not checked: " + failure_);
    failure_.clear();
    return true;
  }
  c2::Response response;
  if (!open(*sap, c2::kMinSendTimeout, response)) return false;
  result_.timeout_checked = true;
  const uint32_t timeout_ms = c2::kMinSendTimeout * c2::kSendTimeoutUnitMs;
  say("connection on SAP " + std::to_string(*sap) + " with Send_Timeout " +
      std::to_string(timeout_ms) + " ms, left unused for " +
      std::to_string(kTimeoutWaits * timeout_ms) + " ms");
  const uint64_t until = line_.now_ms() + kTimeoutWaits * timeout_ms;
  while (line_.now_ms() < until) {
    if (!pause(std::min<uint32_t>(config_.cycle_ms, timeout_ms / 2))) return false;
    if (!idled(exchange(result_.sap, c2::idle_request()))) return false;
  }
  const std::optional<fdl::SlaveReply> reply = send(*sap, c2::idle_request());
  if (!reply) return false;
  result_.timeout_seen = reply->code == ResponseCode::rs;
  if (!result_.timeout_seen) return fail("the unused connection is still open");
  say("the slave closed it (its SAP answers RS)");
  return true;
}

bool Run::abort() {
  say("SAP " + std::to_string(result_.sap));
  const std::optional<fdl::SlaveReply> reply =
      send(result_.sap, c2::abort_request(c2::kSubnetLocal, c2::kInstanceUser));
  if (!reply) return false;
  if (!reply->short_ack) return fail("the Abort was answered " + hex(reply->data));
  const std::optional<fdl::SlaveReply> after = send(result_.sap, {});
  if (!after) return false;
  result_.aborted = after->code == ResponseCode::rs;
  if (!result_.aborted) return fail("the connection is still open after the Abort");
  say("connection closed");
  return true;
}

}  // namespace

bool is_class2(const std::vector<MasterConfig>& slaves) {
  return !slaves.empty() && slaves.front().master_class == 2;
}

Class2Result run_class2(const MasterConfig& config, MasterLine& line, const Report& report) {
  return Run(config, line, report).run();
}

std::vector<Class2Result> run_class2_plant(const std::vector<MasterConfig>& slaves,
                                           MasterLine& line, const Report& report) {
  std::vector<Class2Result> results;
  for (const MasterConfig& slave : slaves) results.push_back(run_class2(slave, line, report));
  return results;
}

std::vector<std::string> class2_summary_lines(const MasterConfig& config,
                                              const Class2Result& result) {
  std::vector<std::string> lines;
  lines.push_back(result.completed ? "summary: class-2 run completed"
                                   : "summary: class-2 run FAILED at " + result.failed_step + ": " +
                                         result.failure);
  lines.push_back("summary: connection on SAP " + std::to_string(result.sap) + ", Send_Timeout " +
                  std::to_string(config.c2_send_timeout * c2::kSendTimeoutUnitMs) +
                  " ms, the slave takes " + std::to_string(result.max_len_data_unit) + " bytes");
  lines.push_back(outcome_line("read", config.dpv1_read, result.read));
  lines.push_back(outcome_line("write", config.dpv1_write, result.write));
  lines.push_back(outcome_line("read back", config.dpv1_write, result.read_back));
  lines.push_back(outcome_line("data transport", config.c2_transport, result.transport));
  lines.push_back("summary: Idle answered: " + std::to_string(result.idles_answered) + " of " +
                  std::to_string(config.c2_idles));
  lines.push_back("summary: send timeout seen: " +
                  (result.timeout_checked ? yes(result.timeout_seen) : std::string("not checked")));
  lines.push_back("summary: abort: " + std::string(result.aborted ? "connection closed" : "no"));
  if (result.retries != 0) lines.push_back(unanswered_line(result.retries));
  return lines;
}

std::vector<std::string> class2_summary_lines(const std::vector<MasterConfig>& slaves,
                                              const std::vector<Class2Result>& results) {
  return plant_summary_lines(
      slaves, results, "class-2 run",
      [](const MasterConfig& c, const Class2Result& r) { return class2_summary_lines(c, r); },
      [](const Class2Result&) { return std::string(); });
}

}  // namespace dpmaster
