// SPDX-License-Identifier: Apache-2.0
// The DP slave state machine and its services.
#include "fdl/dp_slave.h"

#include <algorithm>

#include "fdl/bounded_copy.h"
#include "fdl/dp_codes.h"
#include "fdl/fdl_codes.h"

namespace fdl {
namespace {

using namespace dp;

constexpr uint8_t state_bit(DpsState state) {
  return static_cast<uint8_t>(1u << static_cast<unsigned>(state));
}
constexpr uint8_t kWaitPrm = state_bit(DpsState::wait_prm);
constexpr uint8_t kWaitCfg = state_bit(DpsState::wait_cfg);
constexpr uint8_t kDataExch = state_bit(DpsState::data_exch);
constexpr uint8_t kRunning = kWaitPrm | kWaitCfg | kDataExch;

// The acknowledge without data: goes out as the short acknowledge.
Reply ack() {
  return Reply::of(ResponseCode::dl);
}
Reply refused() {
  return Reply::of(ResponseCode::rs);
}

uint16_t ident_of(std::span<const uint8_t> prm) {
  return static_cast<uint16_t>(prm[kPrmIdentHigh] << 8 | prm[kPrmIdentLow]);
}

}  // namespace

// Which SAP serves what, with which FDL service, in which states, taking at most how many data
// unit bytes. A request for a SAP that is missing here, with another service or outside those
// states finds the SAP not active (RS). A longer data unit makes the telegram invalid.
// The SSAP is the master's SAP for that service (none for Data_Exchange): a request from any
// other SAP finds the slave's SAP not active for it.
struct DpSlave::ServiceEntry {
  uint8_t dsap;
  uint8_t ssap;
  Service service;
  uint8_t states;
  uint8_t max_du;
  Reply (DpSlave::*serve)(const Request&);
};

const DpSlave::ServiceEntry DpSlave::kServices[] = {
    {kSapSlaveDiag, kSapMaster, Service::srd, kRunning, 0, &DpSlave::slave_diag},
    {kSapSetPrm, kSapMaster, Service::srd, kRunning, kMaxPrmLen, &DpSlave::set_prm},
    {kSapChkCfg, kSapMaster, Service::srd, kRunning, kMaxCfgLen, &DpSlave::chk_cfg},
    {kSapGetCfg, kSapMaster, Service::srd, kRunning, 0, &DpSlave::get_cfg},
    {kSapRdInp, kSapMaster, Service::srd, kRunning, 0, &DpSlave::rd_inp},
    {kSapRdOutp, kSapMaster, Service::srd, kRunning, 0, &DpSlave::rd_outp},
    {kSapGlobalControl, kSapMaster, Service::sdn, kDataExch, kGlobalControlLen,
     &DpSlave::global_control},
    {kSapSetSlaveAdd, kSapMaster, Service::srd, kWaitPrm, kMaxSsaLen, &DpSlave::set_slave_add},
    {kSapDpv1Class1, kSapDpv1Class1, Service::srd, kDataExch, kMaxDpv1Len, &DpSlave::dpv1},
    {kSapAlarm, kSapDpv1Class1, Service::srd, kDataExch, kAlarmAckLen, &DpSlave::alarm_ack},
    {kDefaultSap, kDefaultSap, Service::srd, kDataExch, kMaxDataUnit, &DpSlave::data_exchange},
};

const DpSlave::ServiceEntry* DpSlave::service_at(uint8_t dsap) {
  for (const ServiceEntry& entry : kServices) {
    if (entry.dsap == dsap) return &entry;
  }
  return nullptr;
}

// Within what the addressed SAP takes; a SAP the slave lacks takes what any DP request may carry.
bool DpSlave::fits_its_service(const Telegram& telegram) {
  const ServiceEntry* entry = service_at(telegram.has_dsap ? telegram.dsap : kDefaultSap);
  return telegram.du_len <= (entry != nullptr ? entry->max_du : kMaxDataUnit);
}

// ---- Calls of the board side ------------------------------------------------------------------

void DpSlave::start(uint64_t now_ms) {
  now_ms_ = now_ms;
  params_ = port_.parameters();
  cfg_len_ = static_cast<uint8_t>(copy_bounded(head(params_.cfg, params_.cfg_len), cfg_));
  io_lengths(configuration(), io_);
  take_inputs();
  limits_.io.in = std::max<uint16_t>(params_.max_input_len, io_.in);
  limits_.io.out = std::max<uint16_t>(params_.max_output_len, io_.out);
  limits_.cfg_len = std::max(params_.max_cfg_len, cfg_len_);
  station_.reset(params_.station_addr);
  parser_ = Parser(params_.station_addr);
  prm_fault_ = cfg_fault_ = not_supported_ = false;
  ssa_locked_ = params_.no_add_chg;
  address_pending_ = false;
  min_tsdr_ = kDefaultMinTsdr;
  class2_.start(params_.c2_connections);
  release();
  line_ = LineState::baud_search;
  port_.publish_line(line_, BaudRate::unknown);
}

void DpSlave::stop() {
  class2_.stop();
  forget_parameterisation();
  go_safe();
  enter(DpsState::offline);
  line_ = LineState::offline;
  port_.publish_line(line_, BaudRate::unknown);
}

void DpSlave::set_baud_rate(BaudRate rate) {
  baud_ = rate;
  if (state_ == DpsState::offline) return;
  parser_ = Parser(station_.address());
  line_ = LineState::baud_search;
  port_.publish_line(line_, BaudRate::unknown);
}

std::span<const uint8_t> DpSlave::receive(std::span<const uint8_t> bytes, uint64_t now_ms) {
  now_ms_ = now_ms;
  reply_len_ = 0;
  if (state_ == DpsState::offline) return {};
  check_watchdog();
  class2_.poll(now_ms);
  for (uint8_t byte : bytes) {
    if (parser_.push(byte)) handle(parser_.telegram());
  }
  note_line();
  return {reply_.data(), reply_len_};
}

void DpSlave::poll(uint64_t now_ms) {
  now_ms_ = now_ms;
  if (state_ == DpsState::offline) return;
  check_watchdog();
  class2_.poll(now_ms);
}

void DpSlave::handle(const Telegram& telegram) {
  // Invalid, as if it had never arrived: no reply, no frame count, no watchdog, no service.
  if (!fits_its_service(telegram)) return;
  const std::span<const uint8_t> reply = station_.handle(telegram, *this);
  if (!reply.empty()) reply_len_ = copy_bounded(reply, reply_);
  // The reply still leaves with the old address; the new one holds from the next telegram.
  if (address_pending_) take_new_address();
}

Reply DpSlave::serve(const Request& request) {
  // Class-2 connections live beside the DP states: in every state, whoever owns the slave.
  if (class2_.serves(request.dsap)) return class2_.serve(request, now_ms_);
  const ServiceEntry* entry = service_at(request.dsap);
  if (entry == nullptr || entry->ssap != request.ssap || entry->service != request.service ||
      (entry->states & state_bit(state_)) == 0) {
    return refused();
  }
  // The owner is there while it uses the slave's DP services. What the FDL answers by itself
  // (status, ident, a SAP not active, a repetition from the cache) tells nothing of it: a
  // master asks its GAP's slaves for their status whatever it thinks of them.
  if (heard_from(request.sa)) wd_last_ms_ = now_ms_;
  return (this->*entry->serve)(request);
}

// ---- The application's answers ----------------------------------------------------------------

void DpSlave::answer_prm(bool accept) {
  if (!prm_pending_) return;
  prm_pending_ = false;
  if (!accept) {
    prm_fault();
    return;
  }
  take_prm();
  enter(DpsState::wait_cfg);
  if (cfg_queued_) {
    cfg_queued_ = false;
    check_cfg(head(queued_cfg_, queued_cfg_len_));
  }
}

void DpSlave::answer_cfg(bool accept) {
  if (!cfg_pending_) return;
  cfg_pending_ = false;
  if (!accept) {
    cfg_fault();
    return;
  }
  cfg_fault_ = false;
  cfg_len_ = static_cast<uint8_t>(copy_bounded(head(offered_cfg_, offered_cfg_len_), cfg_));
  io_ = offered_io_;
  take_inputs();
  enter(DpsState::data_exch);
}

void DpSlave::answer_dpv1(std::span<const uint8_t> data) {
  if (!dpv1_pending_) return;
  dpv1_pending_ = false;
  dpv1_response_ = ack();
  dpv1_response_.append(dpv1_header_);
  if (dpv1_header_[0] == kDpv1Read) {
    const size_t n = std::min({data.size(), size_t{dpv1_header_[3]}, kDpv1MaxData});
    dpv1_response_.data[3] = static_cast<uint8_t>(n);
    dpv1_response_.append(data.first(n));
  }
  dpv1_ready_ = true;
}

void DpSlave::refuse_dpv1(uint8_t error_decode, uint8_t error_code_1, uint8_t error_code_2) {
  if (!dpv1_pending_) return;
  dpv1_pending_ = false;
  dpv1_response_ = ack();
  const uint8_t negative[] = {static_cast<uint8_t>(dpv1_header_[0] | kDpv1ErrorFlag), error_decode,
                              error_code_1, error_code_2};
  dpv1_response_.append(negative);
  dpv1_ready_ = true;
}

// ---- State ------------------------------------------------------------------------------------

void DpSlave::enter(DpsState state) {
  if (state_ == state) return;
  state_ = state;
  port_.publish_dps_state(state);
}

// Back to Wait_Prm, owned by no master, with nothing pending and the outputs safe.
void DpSlave::release() {
  forget_parameterisation();
  go_safe();
  enter(DpsState::wait_prm);
}

void DpSlave::forget_parameterisation() {
  master_ = kNoMaster;
  wd_on_ = false;
  if (freeze_mode_) take_inputs();  // live inputs again
  sync_mode_ = freeze_mode_ = clear_mode_ = false;
  dpv1_enabled_ = fail_safe_ = false;
  alarms_.clear();
  alarm_news_ = false;
  prm_pending_ = cfg_pending_ = cfg_queued_ = false;
  dpv1_pending_ = dpv1_ready_ = false;
}

// The outputs' safe value is zero; the whole area goes, so nothing of a longer configuration
// before stays behind. They stay so until a Data_Exchange brings outputs again.
void DpSlave::go_safe() {
  outputs_held_ = false;
  if (outputs_safe_) return;
  outputs_.fill(0);
  port_.write_outputs(outputs_);
  outputs_safe_ = true;
}

void DpSlave::prm_fault() {
  prm_fault_ = true;
  release();
}

void DpSlave::cfg_fault() {
  cfg_fault_ = true;
  release();
}

// The pending Set_Prm becomes the parameterisation in force.
void DpSlave::take_prm() {
  const std::span<const uint8_t> prm = head(prm_, prm_len_);
  const uint8_t status = prm[kPrmStationStatus];
  const uint8_t dpv1_status_1 = prm.size() > kPrmDpv1Status1 ? prm[kPrmDpv1Status1] : 0;
  master_ = prm_master_;
  wd_on_ = (status & kPrmWdOn) != 0;
  const uint32_t unit_ms = (dpv1_status_1 & kDpv1WdBase1ms) != 0 ? 1 : kWatchdogUnitMs;
  wd_ms_ = uint32_t{prm[kPrmWdFact1]} * prm[kPrmWdFact2] * unit_ms;
  freeze_req_ = (status & kPrmFreezeReq) != 0;
  sync_req_ = (status & kPrmSyncReq) != 0;
  group_ident_ = prm[kPrmGroupIdent];
  if (prm[kPrmMinTsdr] != 0) min_tsdr_ = prm[kPrmMinTsdr];
  dpv1_enabled_ = (dpv1_status_1 & kDpv1Enable) != 0;
  fail_safe_ = (dpv1_status_1 & kDpv1FailSafe) != 0;
  alarms_.configure(prm.size() > kPrmDpv1Status2 ? prm[kPrmDpv1Status2] : 0,
                    prm.size() > kPrmDpv1Status3 ? prm[kPrmDpv1Status3] : 0);
  alarm_news_ = false;
  prm_fault_ = false;
  not_supported_ = false;
}

// A configuration from the owning master: well formed and within the open's limits, then the
// application's word. The application may accept another than the open's (a modular slave).
void DpSlave::check_cfg(std::span<const uint8_t> cfg) {
  IoLengths lengths;
  if (!fits_limits(cfg, lengths)) {
    cfg_fault();
    return;
  }
  enter(DpsState::wait_cfg);
  offered_cfg_len_ = static_cast<uint8_t>(copy_bounded(cfg, offered_cfg_));
  offered_io_ = lengths;
  cfg_pending_ = true;
  port_.cfg_indication(head(offered_cfg_, offered_cfg_len_));
}

bool DpSlave::fits_limits(std::span<const uint8_t> cfg, IoLengths& lengths) const {
  return !cfg.empty() && cfg.size() <= limits_.cfg_len && fdl::io_lengths(cfg, lengths) &&
         lengths.in <= limits_.io.in && lengths.out <= limits_.io.out;
}

void DpSlave::check_watchdog() {
  if (wd_on_ && master_ != kNoMaster && now_ms_ >= wd_last_ms_ + wd_ms_) release();
}

void DpSlave::note_line() {
  if (line_ == LineState::baud_found || !parser_.in_sync()) return;
  line_ = LineState::baud_found;
  port_.publish_line(line_, baud_);
}

// ---- Services ---------------------------------------------------------------------------------

// The standard bytes, the application's blocks, then the oldest outstanding alarm; an alarm
// that does not fit beside the blocks shows as Ext_Diag_Overflow until it does.
Reply DpSlave::slave_diag(const Request& request) {
  const UserDiagnosis diag = port_.diagnosis();
  const size_t blocks = std::min<size_t>(diag.len, diag.blocks.size());
  const AlarmBlock* alarm = alarms_.oldest();
  const bool alarm_fits = alarm != nullptr && kDiagStandardLen + blocks + alarm->len <= kMaxDu;
  const bool overflow = (diag.diag_state & kDiagStateOverflow) || (alarm && !alarm_fits);
  const bool prm_req = state_ == DpsState::wait_prm && !prm_pending_;
  const uint8_t header[kDiagStandardLen] = {
      static_cast<uint8_t>((state_ != DpsState::data_exch ? kSs1StationNotReady : 0) |
                           (cfg_fault_ ? kSs1CfgFault : 0) |
                           ((diag.diag_state & kDiagStateExtDiag) || alarm ? kSs1ExtDiag : 0) |
                           (not_supported_ ? kSs1NotSupported : 0) |
                           (prm_fault_ ? kSs1PrmFault : 0)),
      static_cast<uint8_t>((prm_req ? kSs2PrmReq : 0) |
                           (diag.diag_state & kDiagStateStatDiag ? kSs2StatDiag : 0) | kSs2Always |
                           (wd_on_ ? kSs2WdOn : 0) | (freeze_mode_ ? kSs2FreezeMode : 0) |
                           (sync_mode_ ? kSs2SyncMode : 0)),
      static_cast<uint8_t>(overflow ? kSs3ExtDiagOverflow : 0),
      master_,
      static_cast<uint8_t>(params_.ident_number >> 8),
      static_cast<uint8_t>(params_.ident_number),
  };
  Reply reply = Reply::of(ResponseCode::dl);
  reply.append(header);
  reply.append({diag.blocks.data(), blocks});
  if (alarm_fits) reply.append(alarm->view());
  if (master_ == kNoMaster || request.sa == master_) {
    port_.diagnosis_fetched();
    alarm_news_ = false;
  }
  return reply;
}

Reply DpSlave::set_prm(const Request& request) {
  const std::span<const uint8_t> prm = request.data;
  // The owner keeps the slave: only its own Unlock_Req or its watchdog lets it go.
  if (locked_against(request.sa)) return ack();
  if (prm.size() < kPrmStandardLen) {
    prm_fault();
    return ack();
  }
  const uint8_t status = prm[kPrmStationStatus];
  if (status & kPrmUnlockReq) {  // the master lets the slave go
    release();
    return ack();
  }
  if ((status & kPrmLockReq) == 0) {  // only min TSDR changes
    if (owned_by(request.sa) && prm[kPrmMinTsdr] != 0) min_tsdr_ = prm[kPrmMinTsdr];
    return ack();
  }
  if (!passes_dp_checks(prm)) {
    prm_fault();
    return ack();
  }
  release();
  prm_pending_ = true;
  prm_master_ = request.sa;
  wd_last_ms_ = now_ms_;
  prm_len_ = static_cast<uint8_t>(copy_bounded(prm, prm_));
  port_.prm_indication(head(prm_, prm_len_).subspan(kPrmStandardLen));
  return ack();
}

// The checks a Set_Prm with Lock_Req must pass before the application is asked.
bool DpSlave::passes_dp_checks(std::span<const uint8_t> prm) const {
  const uint8_t status = prm[kPrmStationStatus];
  const bool watchdog_ok = (status & kPrmWdOn) == 0 || (prm[kPrmWdFact1] && prm[kPrmWdFact2]);
  const uint8_t dpv1_status_1 = prm.size() > kPrmDpv1Status1 ? prm[kPrmDpv1Status1] : 0;
  const bool fail_safe = (dpv1_status_1 & kDpv1FailSafe) != 0;
  // Alarms need DP-V1 and an application that raises them.
  const bool alarms = prm.size() > kPrmDpv1Status2 && (prm[kPrmDpv1Status2] & kEnableAnyAlarm);
  const bool alarms_ok = !alarms || ((dpv1_status_1 & kDpv1Enable) && params_.alarms);
  return ident_of(prm) == params_.ident_number && watchdog_ok &&
         (!fail_safe || params_.fail_safe) && alarms_ok;
}

Reply DpSlave::chk_cfg(const Request& request) {
  if (prm_pending_ && request.sa == prm_master_) {
    cfg_queued_ = true;
    queued_cfg_len_ = static_cast<uint8_t>(copy_bounded(request.data, queued_cfg_));
    return ack();
  }
  // Not parameterised by this master: nothing to check against.
  if (owned_by(request.sa)) check_cfg(request.data);
  return ack();
}

Reply DpSlave::get_cfg(const Request&) {
  Reply reply = Reply::of(ResponseCode::dl);
  reply.append(configuration());
  return reply;
}

Reply DpSlave::rd_inp(const Request&) {
  Reply reply = Reply::of(ResponseCode::dl);
  append_inputs(reply);
  return reply;
}

Reply DpSlave::rd_outp(const Request&) {
  Reply reply = Reply::of(ResponseCode::dl);
  reply.append(head(outputs_, io_.out));
  return reply;
}

Reply DpSlave::global_control(const Request& request) {
  if (!owned_by(request.sa) || request.data.size() < 2) return ack();
  const uint8_t command = request.data[0];
  const uint8_t group_select = request.data[1];
  if (group_select != 0 && (group_select & group_ident_) == 0) return ack();
  apply_clear(command);
  apply_sync(command);
  apply_freeze(command);
  port_.global_control(command, group_select);
  return ack();
}

Reply DpSlave::set_slave_add(const Request& request) {
  const std::span<const uint8_t> d = request.data;
  if (!params_.addr_change || ssa_locked_ || d.size() < kSsaHeaderLen) return refused();
  const uint16_t ident = static_cast<uint16_t>(d[1] << 8 | d[2]);
  if (d[0] > kMaxNewSlaveAddress || ident != params_.ident_number) return refused();
  address_pending_ = true;
  new_address_ = d[0];
  no_add_chg_ = d[3] != 0;
  ssa_rem_len_ = static_cast<uint8_t>(copy_bounded(d.subspan(kSsaHeaderLen), ssa_rem_));
  return ack();
}

void DpSlave::take_new_address() {
  address_pending_ = false;
  params_.station_addr = new_address_;
  station_.reset(new_address_);
  parser_.set_station(new_address_);
  ssa_locked_ = no_add_chg_;
  port_.address_changed(new_address_, no_add_chg_, head(ssa_rem_, ssa_rem_len_));
}

// A request is acknowledged at once; the master then polls with empty requests, which get the
// short acknowledge until the application's answer is there.
Reply DpSlave::dpv1(const Request& request) {
  const std::span<const uint8_t> d = request.data;
  if (!dpv1_enabled_ || !owned_by(request.sa)) return refused();
  if (d.empty()) {
    if (!dpv1_ready_) return ack();
    dpv1_ready_ = false;
    return dpv1_response_;
  }
  dpv1_ready_ = false;
  dpv1_header_.fill(0);
  copy_bounded(d, dpv1_header_);
  const bool header = d.size() >= kDpv1HeaderLen;
  const bool read = header && d[0] == kDpv1Read && d.size() == kDpv1HeaderLen;
  const bool write = header && d[0] == kDpv1Write && d[3] == d.size() - kDpv1HeaderLen;
  dpv1_pending_ = true;
  if (!read && !write) {
    refuse_dpv1(kDpv1DecodeDpv1, kDpv1FeatureNotSupported, 0);
    return ack();
  }
  port_.dpv1_indication(
      Dpv1Request{write, d[1], d[2], d[3], write ? d.subspan(kDpv1HeaderLen) : d.subspan(0, 0)});
  return ack();
}

Reply DpSlave::data_exchange(const Request& request) {
  if (!owned_by(request.sa)) return refused();
  // A fail-safe master in Clear sends no outputs: they go safe, the exchange goes on.
  const bool fail_safe_clear = fail_safe_ && request.data.empty();
  if (fail_safe_clear) {
    go_safe();
  } else if (request.data.size() != io_.out) {  // not the configured outputs: the slave drops out
    release();
    return refused();
  }
  take_outputs(request.data);
  const bool news = port_.new_diagnosis() || alarm_news_;
  Reply reply = Reply::of(news ? ResponseCode::dh : ResponseCode::dl);
  append_inputs(reply);
  return reply;
}

// ---- DP-V1 alarms -----------------------------------------------------------------------------

AlarmOutcome DpSlave::raise_alarm(std::span<const uint8_t> block) {
  if (state_ != DpsState::data_exch || !alarms_.active()) return AlarmOutcome::not_enabled;
  const AlarmOutcome outcome = alarms_.raise(block);
  if (outcome == AlarmOutcome::queued) alarm_news_ = true;
  return outcome;
}

// Answered at once with the request's PDU. An acknowledgement that names no outstanding alarm
// is taken and changes nothing; the next alarm, if any, is news for the master's diagnosis.
Reply DpSlave::alarm_ack(const Request& request) {
  const std::span<const uint8_t> d = request.data;
  if (!dpv1_enabled_ || !owned_by(request.sa)) return refused();
  Reply reply = ack();
  if (d.size() != kAlarmAckLen || d[0] != kDpv1AlarmAck) {
    const uint8_t negative[] = {static_cast<uint8_t>(kDpv1AlarmAck | kDpv1ErrorFlag),
                                kDpv1DecodeDpv1, kDpv1FeatureNotSupported, 0};
    reply.append(negative);
    return reply;
  }
  if (const std::optional<AlarmBlock> acknowledged = alarms_.acknowledge(d[1], d[2], d[3])) {
    alarm_news_ = alarms_.oldest() != nullptr;
    port_.alarm_acknowledged(*acknowledged);
  }
  reply.append(d);
  return reply;
}

// ---- Data and global control ------------------------------------------------------------------

void DpSlave::take_outputs(std::span<const uint8_t> outputs) {
  if (outputs.empty() || clear_mode_) return;
  if (!sync_mode_) {
    write_outputs(outputs);
    return;
  }
  copy_bounded(outputs, held_outputs_);
  outputs_held_ = true;
}

void DpSlave::write_outputs(std::span<const uint8_t> outputs) {
  outputs_safe_ = false;
  port_.write_outputs(head(outputs_, copy_bounded(outputs, outputs_)));
}

void DpSlave::inputs_changed() {
  if (!freeze_mode_) take_inputs();
}

void DpSlave::take_inputs() {
  port_.read_inputs(head(inputs_, io_.in));
}

void DpSlave::append_inputs(Reply& reply) const {
  reply.append(head(inputs_, io_.in));
}

// Clear_Data puts the outputs in their safe state and keeps them there until a command without
// it ends the master's Clear.
void DpSlave::apply_clear(uint8_t command) {
  clear_mode_ = (command & kGcClearData) != 0;
  if (clear_mode_) go_safe();
}

// Sync holds the outputs until the next Sync; Unsync (which wins over Sync) lets them through.
void DpSlave::apply_sync(uint8_t command) {
  if ((command & (kGcSync | kGcUnsync)) == 0) return;
  if ((command & kGcUnsync) == 0 && !sync_req_) {
    not_supported_ = true;
    return;
  }
  if (outputs_held_) write_outputs(head(held_outputs_, io_.out));
  outputs_held_ = false;
  sync_mode_ = (command & kGcUnsync) == 0;
}

// Freeze takes a snapshot of the inputs that Data_Exchange then returns until the next Freeze;
// Unfreeze (which wins over Freeze) returns to live inputs.
void DpSlave::apply_freeze(uint8_t command) {
  if ((command & (kGcFreeze | kGcUnfreeze)) == 0) return;
  if ((command & kGcUnfreeze) == 0 && !freeze_req_) {
    not_supported_ = true;
    return;
  }
  freeze_mode_ = false;
  take_inputs();  // Freeze takes them now, Unfreeze goes back to the live ones
  if ((command & kGcUnfreeze) == 0) freeze_mode_ = true;
}

}  // namespace fdl
