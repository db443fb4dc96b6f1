// SPDX-License-Identifier: Apache-2.0
#include "bxlink/slave_port.h"

#include <algorithm>
#include <cstring>

#include "bxlink/bxlink_control.h"
#include "bxlink/firmware.h"
#include "bxlink/image_access.h"
#include "bxlink/sim.h"

namespace bxsim {
namespace {

// OPC_OPEN data area: slave mode, station address, addr_change, ident number, the
// configuration, and the limits of the lengths.
constexpr uint32_t kOpenSlaveMode = 0x48;
constexpr uint32_t kOpenStationAddr = 0x4C;
constexpr uint32_t kOpenAddrChange = 0x4E;
constexpr uint32_t kOpenIdentNr = 0x50;
constexpr uint32_t kOpenOpenOption = 0x52;
constexpr uint32_t kOpenCfgLen = 0x56;
constexpr uint32_t kOpenCfg = 0x58;
constexpr uint32_t kOpenMaxInputLen = 0x242;
constexpr uint32_t kOpenMaxOutputLen = 0x244;
constexpr uint32_t kOpenMaxCfgLen = 0x24A;
constexpr uint16_t kMaxStation = 126;

uint8_t limit_at(const RequestBlock& open, uint32_t offset) {
  return static_cast<uint8_t>(std::min<uint16_t>(open.get_u16(offset), BX_IO_SIZE));
}

// OPC_DIAG data area: diag_state, length, alarm offset (0xFF: none), the blocks.
constexpr uint32_t kDiagState = 0x48;
constexpr uint32_t kDiagLen = 0x4A;
constexpr uint32_t kDiagAlarmOffset = 0x4C;
constexpr uint32_t kDiagBlocks = 0x4E;

uint32_t refusal_of(fdl::AlarmOutcome outcome) {
  switch (outcome) {
    case fdl::AlarmOutcome::queued:
      return 0;
    case fdl::AlarmOutcome::not_enabled:
      return BX_BOARD_ALARM_TYPE;
    case fdl::AlarmOutcome::too_many:
      return BX_BOARD_ALARM_LIMIT;
    case fdl::AlarmOutcome::sequence_in_use:
      return BX_BOARD_ALARM_SEQ;
    case fdl::AlarmOutcome::malformed:
      break;
  }
  return BX_BOARD_ALARM_BLOCK;
}

// OPC_RESPONSE data area: reference, byte 0 of the answer (the verdict), length, answer bytes.
constexpr uint32_t kRespVerdict = 0x4E;
constexpr uint32_t kRespLen = 0x4F;
constexpr uint32_t kRespBytes = 0x51;
// A structured answer repeats bytes 2 to 12 of the head before its data.
constexpr size_t kDpv1AnswerHead = BX_IND_DPV1_HEAD - 2;

// A reference is sequence << 8 | kind, or sequence << 16 | kind for the kinds from 0x100 on,
// whose bits would otherwise meet the sequence's.
constexpr uint32_t kRefKindBits = 8;
constexpr uint32_t kRefWideKindBits = 16;
constexpr uint32_t kMaxSeq = 0xFFFFFF;

}  // namespace

std::optional<fdl::SlaveParameters> parameters_of_open(const RequestBlock& open) {
  const uint16_t station = open.get_u16(kOpenStationAddr);
  if (station > kMaxStation) return std::nullopt;
  fdl::SlaveParameters params;
  params.station_addr = static_cast<uint8_t>(station);
  params.addr_change = open.get_u16(kOpenAddrChange) != 0;
  params.ident_number = open.get_u16(kOpenIdentNr);
  params.fail_safe = (open.get_u32(kOpenSlaveMode) & BX_SLAVE_MODE_FAIL_SAFE) != 0;
  params.alarms = (open.get_u32(kOpenSlaveMode) & BX_SLAVE_MODE_ALARMS) != 0;
  params.max_input_len = limit_at(open, kOpenMaxInputLen);
  params.max_output_len = limit_at(open, kOpenMaxOutputLen);
  params.max_cfg_len = limit_at(open, kOpenMaxCfgLen);
  params.c2_connections = c2_connections_of(open.get_u16(kOpenOpenOption));
  params.cfg_len =
      static_cast<uint8_t>(std::min<size_t>(open.get_u16(kOpenCfgLen), params.cfg.size()));
  std::memcpy(params.cfg.data(), open.bytes + kOpenCfg, params.cfg_len);
  return params;
}

SlavePort::SlavePort(Sim& sim, Instance& instance, const fdl::SlaveParameters& params)
    : sim_(sim), instance_(instance), params_(params), opened_at_(params.station_addr) {
  const std::map<uint8_t, uint8_t>& moved = sim_.boards[instance_.board].moved_addresses;
  if (const auto found = moved.find(opened_at_); found != moved.end())
    params_.station_addr = found->second;
}

SlavePort::~SlavePort() {
  if (medium_ != nullptr) medium_->detach(*this);
}

void SlavePort::start(bus::Medium& medium, uint64_t now_ms) {
  start_order_ = ++sim_.start_count;
  medium_ = &medium;
  medium.attach(*this);
  refs_.fill(0);
  c2_refs_.fill({});
  slave_.start(now_ms);
  if (shows_in_image()) show();  // the first to run on its board: the image is its own now
}

void SlavePort::stop() {
  if (medium_ != nullptr) medium_->detach(*this);
  medium_ = nullptr;
  slave_.stop();
  start_order_ = 0;
  refs_.fill(0);
}

uint32_t SlavePort::take_diagnosis(const RequestBlock& block) {
  uint16_t len = block.get_u16(kDiagLen);
  const uint16_t alarm_at = block.get_u16(kDiagAlarmOffset);
  if (slave_.alarms_active() && alarm_at < len) {
    const uint32_t refusal = refusal_of(
        slave_.raise_alarm({block.bytes + kDiagBlocks + alarm_at, size_t(len - alarm_at)}));
    if (refusal != 0) return refusal;
    len = alarm_at;  // the blocks before the alarm are the diagnosis
  }
  diag_.diag_state = static_cast<uint8_t>(block.get_u16(kDiagState) & 0x07);
  diag_.len = static_cast<uint8_t>(std::min<size_t>(len, diag_.blocks.size()));
  // What does not fit into the slave's diagnosis is cut, and the master is told so.
  if (len > diag_.blocks.size()) diag_.diag_state |= fdl::dp::kDiagStateOverflow;
  std::memcpy(diag_.blocks.data(), block.bytes + kDiagBlocks, diag_.len);
  new_diag_ = true;
  return 0;
}

void SlavePort::take_response(const RequestBlock& block) {
  const uint32_t ref = block.get_u32(kRbData);
  const bool positive = block.bytes[kRespVerdict] != BX_VERDICT_REFUSE;
  const std::span<const uint8_t> answer{block.bytes + kRespBytes,
                                        std::min<size_t>(block.get_u16(kRespLen), 255)};
  if (take_c2_response(ref, positive, answer)) return;
  const auto found = std::find(refs_.begin(), refs_.end(), ref);
  if (ref == 0 || found == refs_.end()) return;  // an answer to a superseded indication
  const auto which = static_cast<Answered>(found - refs_.begin());
  *found = 0;
  if (which == kPrm) {
    slave_.answer_prm(positive);
  } else if (which == kCfg) {
    slave_.answer_cfg(positive);
  } else if (!positive) {  // the three error bytes: decode, code 1, code 2
    uint8_t error[3] = {};
    std::copy_n(answer.begin(), std::min<size_t>(answer.size(), 3), error);
    slave_.refuse_dpv1(error[0], error[1], error[2]);
  } else {
    slave_.answer_dpv1(answer.size() > kDpv1AnswerHead ? answer.subspan(kDpv1AnswerHead)
                                                       : answer.subspan(0, 0));
  }
}

// ---- I/O and diagnosis ------------------------------------------------------------------------

// The slave's own areas are what the master and the application exchange; the image mirrors
// those of the slave that shows there.

void SlavePort::read_inputs(std::span<uint8_t> inputs) {
  std::copy_n(inputs_.begin(), std::min(inputs.size(), inputs_.size()), inputs.begin());
}

void SlavePort::write_outputs(std::span<const uint8_t> outputs) {
  const size_t n = std::min(outputs.size(), outputs_.size());
  std::copy_n(outputs.begin(), n, outputs_.begin());
  if (shows_in_image()) put_image_bytes(sim_.image_of(instance_), BX_IMAGE_OUTPUTS, outputs_);
}

void SlavePort::copy_outputs(std::span<uint8_t> to) const {
  std::copy_n(outputs_.begin(), std::min(to.size(), outputs_.size()), to.begin());
}

void SlavePort::take_inputs(std::span<const uint8_t> from) {
  std::copy_n(from.begin(), std::min(from.size(), inputs_.size()), inputs_.begin());
  if (shows_in_image()) put_image_bytes(sim_.image_of(instance_), BX_IMAGE_INPUTS, inputs_);
  slave_.inputs_changed();
}

// ---- Indications ------------------------------------------------------------------------------

void SlavePort::prm_indication(std::span<const uint8_t> user_prm) {
  raise_answered(kPrm, BX_IND_PRM, user_prm);
}

void SlavePort::cfg_indication(std::span<const uint8_t> cfg) {
  raise_answered(kCfg, BX_IND_CFG, cfg);
}

void SlavePort::dpv1_indication(const fdl::Dpv1Request& request) {
  std::array<uint8_t, BX_IND_DPV1_HEAD + fdl::dp::kDpv1MaxData> data{};
  data[0] = request.write ? fdl::dp::kDpv1Write : fdl::dp::kDpv1Read;
  data[1] = request.slot;
  data[2] = request.index;
  data[3] = request.length;
  const size_t n = std::min(request.data.size(), fdl::dp::kDpv1MaxData);
  data[BX_IND_DPV1_LEN1] = static_cast<uint8_t>(n);  // the written data is the first part
  std::copy_n(request.data.begin(), n, data.begin() + BX_IND_DPV1_HEAD);
  raise_answered(kDpv1, BX_IND_DPV1, {data.data(), BX_IND_DPV1_HEAD + n});
}

void SlavePort::global_control(uint8_t control_command, uint8_t group_select) {
  gc_cmd_ = control_command;
  if (shows_in_image()) put_image(BX_IMAGE_GC_CMD, gc_cmd_);
  const uint8_t data[] = {control_command, group_select};
  raise(BX_IND_GLOBAL_CONTROL, data);
}

void SlavePort::address_changed(uint8_t new_addr, bool no_add_chg,
                                std::span<const uint8_t> rem_slave_data) {
  // The next start answers at the new address, and so does the next open at the old one.
  params_.station_addr = new_addr;
  params_.no_add_chg = no_add_chg;
  sim_.boards[instance_.board].moved_addresses[opened_at_] = new_addr;
  std::array<uint8_t, 2 + fdl::kMaxDu> data{new_addr, static_cast<uint8_t>(no_add_chg ? 1 : 0)};
  const size_t n = std::min(rem_slave_data.size(), data.size() - 2);
  std::copy_n(rem_slave_data.begin(), n, data.begin() + 2);
  raise(BX_IND_ADDRESS, {data.data(), 2 + n});
}

uint32_t SlavePort::next_ref(uint32_t kind) const {
  return next_seq_ << (kind > 0xFF ? kRefWideKindBits : kRefKindBits) | kind;
}

// A new indication of a kind replaces one of that kind not yet delivered, so a master that
// repeats itself never queues up stale work for the application; an alarm's acknowledgement
// is no such repetition and replaces nothing. A class-2 connection's replace its own only.
void SlavePort::raise(uint32_t kind, std::span<const uint8_t> data, bool replaces, uint8_t stream) {
  const uint32_t ref = next_ref(kind);
  next_seq_ = next_seq_ == kMaxSeq ? 1 : next_seq_ + 1;
  if (replaces)
    instance_.pending.erase_if([&](const Indication& i) {
      return i.board_raised && i.kind == kind && i.stream == stream;
    });
  Indication indication = make_indication(ref, kind, data, true);
  indication.stream = stream;
  instance_.pending.push_back(indication);
  fill_buffers(sim_, instance_);
}

// An indication the mask in force holds back is answered by the board itself: the
// parameterisation is accepted, the configuration when it is the open's, and a DP-V1 request is
// refused as not supported.
void SlavePort::raise_answered(Answered which, uint32_t kind, std::span<const uint8_t> data) {
  if (!kind_enabled(kind, instance_.mask)) {
    refs_[which] = 0;
    const std::span<const uint8_t> own{params_.cfg.data(), params_.cfg_len};
    if (which == kPrm) slave_.answer_prm(true);
    if (which == kCfg) slave_.answer_cfg(std::ranges::equal(data, own));
    if (which == kDpv1)
      slave_.refuse_dpv1(fdl::dp::kDpv1DecodeDpv1, fdl::dp::kDpv1FeatureNotSupported, 0);
    return;
  }
  refs_[which] = next_ref(kind);
  raise(kind, data);
}

void SlavePort::alarm_acknowledged(const fdl::AlarmBlock& alarm) {
  const uint8_t data[] = {alarm.type(), alarm.slot(), alarm.sequence(), alarm.specifier()};
  raise(BX_IND_ALARM_ACK, data, false);
}

// ---- The status image -------------------------------------------------------------------------

void SlavePort::publish_dps_state(fdl::DpsState state) {
  dps_state_ = static_cast<uint16_t>(state);
  if (shows_in_image()) put_image(BX_IMAGE_DPS_STATE, dps_state_);
}

// The image shows the engine's values as they are: the numbers applications read them by.
static_assert(static_cast<uint16_t>(fdl::DpsState::offline) == BX_DPS_OFFLINE &&
              static_cast<uint16_t>(fdl::DpsState::wait_prm) == BX_DPS_WAIT_PRM &&
              static_cast<uint16_t>(fdl::DpsState::wait_cfg) == BX_DPS_WAIT_CFG &&
              static_cast<uint16_t>(fdl::DpsState::data_exch) == BX_DPS_DATA_EXCH);
static_assert(static_cast<uint16_t>(fdl::LineState::offline) == BX_LINE_OFFLINE &&
              static_cast<uint16_t>(fdl::LineState::baud_search) == BX_LINE_BAUD_SEARCH &&
              static_cast<uint16_t>(fdl::LineState::baud_found) == BX_LINE_BAUD_FOUND);
static_assert(static_cast<uint16_t>(fdl::BaudRate::b9k6) == BX_BAUD_9K6 &&
              static_cast<uint16_t>(fdl::BaudRate::b19k2) == BX_BAUD_19K2 &&
              static_cast<uint16_t>(fdl::BaudRate::b45k45) == BX_BAUD_45K45 &&
              static_cast<uint16_t>(fdl::BaudRate::b93k75) == BX_BAUD_93K75 &&
              static_cast<uint16_t>(fdl::BaudRate::b187k5) == BX_BAUD_187K5 &&
              static_cast<uint16_t>(fdl::BaudRate::b500k) == BX_BAUD_500K &&
              static_cast<uint16_t>(fdl::BaudRate::b1m5) == BX_BAUD_1M5 &&
              static_cast<uint16_t>(fdl::BaudRate::b3m) == BX_BAUD_3M &&
              static_cast<uint16_t>(fdl::BaudRate::b6m) == BX_BAUD_6M &&
              static_cast<uint16_t>(fdl::BaudRate::b12m) == BX_BAUD_12M &&
              static_cast<uint16_t>(fdl::BaudRate::unknown) == BX_BAUD_UNKNOWN);

void SlavePort::publish_line(fdl::LineState state, fdl::BaudRate baud_rate) {
  line_state_ = static_cast<uint16_t>(state);
  baud_rate_ = static_cast<uint16_t>(baud_rate);
  if (!shows_in_image()) return;
  put_image(BX_IMAGE_STATE, line_state_);
  put_image(BX_IMAGE_BAUD_RATE, baud_rate_);
}

void SlavePort::show() {
  put_image(BX_IMAGE_DPS_STATE, dps_state_);
  put_image(BX_IMAGE_STATE, line_state_);
  put_image(BX_IMAGE_BAUD_RATE, baud_rate_);
  put_image(BX_IMAGE_GC_CMD, gc_cmd_);
  put_image_bytes(sim_.image_of(instance_), BX_IMAGE_INPUTS, inputs_);
  put_image_bytes(sim_.image_of(instance_), BX_IMAGE_OUTPUTS, outputs_);
}

bool SlavePort::shows_in_image() const {
  return running() && sim_.image_shower(instance_.board) == this;
}

void SlavePort::put_image(uint32_t offset, uint16_t value) {
  put_image_u16(sim_.image_of(instance_), offset, value);
}

}  // namespace bxsim
