// SPDX-License-Identifier: Apache-2.0
// The simulated board's DP slave engine, driven through its own entry points as a master and an
// application drive it: telegrams of every service (as the service wants them, at its longest,
// one byte longer, with other SAP bytes, cut short, damaged, split, after garbage), the
// application's answers, time passing, restarts. Checked after every step:
//  - the state is one of the four, and Wait_Cfg and Data_Exch have an owner (a Slave_Diag from
//    a bystander shows it, and Station_Not_Ready says whether the slave is in Data_Exch);
//  - no indication and no I/O area is longer than its service allows (the port checks each);
//  - a DP-V1 confirmation tells the master what the application was handed;
//  - a reply is one whole telegram;
//  - a telegram longer than its service allows gets no reply and changes nothing;
//  - the guard bytes on both sides of the engine are untouched;
//  - class-2 connections open and close in turn, as many as the engine says are open, and a
//    class-2 response tells the master what the application was handed.
//
// Input: station, configuration choice, flags (bit 0 addr_change, bits 1 to 3 the application
// answers Set_Prm, Chk_Cfg, DP-V1 inside the indication, bit 4 it raises alarms, bit 5
// fail-safe, bit 6 the application answers class-2 requests inside the indication), then
// steps: an op byte and its arguments (see the Op enum). Bytes past the end read as 0.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "fdl/class2_pdu.h"
#include "fdl/dp_master.h"
#include "fdl/dp_slave.h"
#include "fdl/io_lengths.h"
#include "fdl/telegram.h"

namespace {

using namespace fdl::dp;
using Bytes = std::vector<uint8_t>;

// A broken promise aborts, so libFuzzer keeps the input; the line says which one.
void expect(bool condition, unsigned line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "dp_slave_fuzz.cpp:%u: broken\n", line);
  abort();
}

constexpr uint16_t kIdent = 0x1234;
constexpr uint8_t kBystander = 100;  // a master that only reads the diagnosis
constexpr uint8_t kMasters[] = {1, 2};

// The DP limits, written down here apart from the engine's table: the longest data unit of
// each service's request, by DSAP (kDefaultSap: Data_Exchange).
struct Limit {
  uint8_t dsap;
  size_t max_du;
};
constexpr Limit kLimits[] = {
    {kSapSlaveDiag, 0},    {kSapSetPrm, 244}, {kSapChkCfg, 244},       {kSapGetCfg, 0},
    {kSapRdInp, 0},        {kSapRdOutp, 0},   {kSapGlobalControl, 2},  {kSapSetSlaveAdd, 244},
    {kSapDpv1Class1, 244}, {kSapAlarm, 4},    {fdl::kDefaultSap, 244},
};
constexpr size_t kAnySapMaxDu = 244;
constexpr size_t kMaxUserPrmBytes = 237;
constexpr size_t kMaxRem = 240;
constexpr size_t kMaxDpv1Bytes = 240;
constexpr uint8_t kC2MasterSap = 40;  // the class-2 masters' SAP of their connections
constexpr uint8_t kC2Offered = 3;

size_t limit_of(uint8_t dsap) {
  for (const Limit& limit : kLimits)
    if (limit.dsap == dsap) return limit.max_du;
  return kAnySapMaxDu;
}

// Configurations of the open, with the I/O lengths they describe.
struct Config {
  Bytes cfg;
  size_t in, out;
};
const std::vector<Config>& configs() {
  static const std::vector<Config> all = [] {
    Bytes longest(15, 0x2F);  // 244 output bytes, 244 input bytes, padded to 244 bytes
    longest.push_back(0x23);
    longest.insert(longest.end(), 15, 0x1F);
    longest.push_back(0x13);
    longest.resize(244, 0x00);
    return std::vector<Config>{{{0x13, 0x23}, 4, 4},
                               {{0x11, 0x21, 0xC1, 0x40, 0x01, 0x00}, 4, 4},
                               {longest, 244, 244},
                               {{}, 0, 0}};
  }();
  return all;
}

// Reads the input front to back; 0 past its end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool bit() { return (byte() & 1) != 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The application: checks what the engine hands over, answers at once when told to.
class CheckingPort final : public fdl::ApplicationPort {
 public:
  fdl::SlaveParameters params;
  Config config;
  fdl::DpSlave* slave = nullptr;
  bool answer_prm_inside = false, answer_cfg_inside = false, answer_dpv1_inside = false;
  fdl::UserDiagnosis diag;
  bool fresh_diag = false;
  size_t events = 0;  // every call that tells the application something
  bool dpv1_write = false;
  uint8_t dpv1_length = 0;
  size_t dpv1_handed = 0;

  fdl::SlaveParameters parameters() override { return params; }
  // The lengths of the configuration in force; the safe outputs are the whole area.
  void read_inputs(std::span<uint8_t> inputs) override {
    ++events;
    expect(inputs.size() == slave->io().in);
    std::fill(inputs.begin(), inputs.end(), 0x5A);
  }
  void write_outputs(std::span<const uint8_t> outputs) override {
    ++events;
    const bool safe = outputs.size() == kMaxDataUnit &&
                      std::all_of(outputs.begin(), outputs.end(), [](uint8_t b) { return !b; });
    expect(outputs.size() == slave->io().out || safe);
  }
  fdl::UserDiagnosis diagnosis() override { return diag; }
  bool new_diagnosis() override { return fresh_diag; }
  void diagnosis_fetched() override { fresh_diag = false; }
  void prm_indication(std::span<const uint8_t> user_prm) override {
    ++events;
    expect(user_prm.size() <= kMaxUserPrmBytes);
    if (answer_prm_inside) slave->answer_prm(true);
  }
  // Any well-formed configuration within the limits of the open (all 244 here).
  void cfg_indication(std::span<const uint8_t> cfg) override {
    ++events;
    fdl::IoLengths lengths;
    expect(!cfg.empty() && fdl::io_lengths(cfg, lengths));
    if (answer_cfg_inside) slave->answer_cfg(true);
  }
  void dpv1_indication(const fdl::Dpv1Request& request) override {
    ++events;
    expect(request.write ? request.data.size() == request.length : request.data.empty());
    expect(request.data.size() <= kMaxDpv1Bytes);
    dpv1_write = request.write;
    dpv1_length = request.length;
    dpv1_handed = request.data.size();
    if (answer_dpv1_inside) slave->answer_dpv1({});
  }
  void global_control(uint8_t, uint8_t) override {
    ++events;
    expect(slave->state() == fdl::DpsState::data_exch);
  }
  void address_changed(uint8_t new_addr, bool, std::span<const uint8_t> rem) override {
    ++events;
    expect(new_addr <= kMaxNewSlaveAddress && rem.size() <= kMaxRem);
  }
  void publish_dps_state(fdl::DpsState state) override {
    ++events;
    expect(static_cast<uint16_t>(state) <= static_cast<uint16_t>(fdl::DpsState::data_exch));
  }
  // Not counted: any well-formed telegram, too long for its service or not, shows the line's
  // rate is right.
  void publish_line(fdl::LineState, fdl::BaudRate) override {}
  // Only an alarm the application raised, in the state where alarms go.
  void alarm_acknowledged(const fdl::AlarmBlock& alarm) override {
    ++events;
    expect(params.alarms && slave->state() == fdl::DpsState::data_exch);
    expect(alarm.len >= kAlarmHeaderLen && alarm.len == alarm.bytes[0]);
  }

  // Class 2: what is open, and what each connection's application was handed last.
  bool answer_c2_inside = false;
  std::array<bool, kC2Offered + 1> c2_open{};
  std::array<fdl::C2Request, kC2Offered + 1> c2_last{};
  std::array<size_t, kC2Offered + 1> c2_handed{};
  void c2_initiate(const fdl::C2Initiate& i) override {
    ++events;
    expect(i.connection >= 1 && i.connection <= kC2Offered && !c2_open[i.connection]);
    expect(i.sap == fdl::c2::sap_of(i.connection));
    expect(i.request.size() >= fdl::c2::kMinInitiateLen - fdl::c2::kInitSendTimeout);
    expect(i.request.size() <= kAnySapMaxDu - fdl::c2::kInitSendTimeout);
    c2_open[i.connection] = true;
  }
  void c2_request(const fdl::C2Request& r) override {
    ++events;
    expect(r.connection >= 1 && r.connection <= kC2Offered && c2_open[r.connection]);
    expect(r.function == fdl::c2::kRead ? r.data.empty() : r.data.size() == r.length);
    expect(r.function == fdl::c2::kRead || r.function == fdl::c2::kWrite ||
           r.function == fdl::c2::kDataTransport);
    expect(r.data.size() <= fdl::c2::kMaxData);
    c2_last[r.connection] = r;
    c2_handed[r.connection] = r.data.size();
    if (answer_c2_inside) slave->answer_c2(r.connection, Bytes(r.length, 0x3C));
  }
  void c2_abort(const fdl::C2Abort& a) override {
    ++events;
    expect(a.connection >= 1 && a.connection <= kC2Offered && c2_open[a.connection]);
    c2_open[a.connection] = false;
  }
  size_t c2_open_count() const { return std::count(c2_open.begin(), c2_open.end(), true); }
};

// The engine between guard bytes: a write past either end of it shows there.
struct Guarded {
  static constexpr uint8_t kGuard = 0xA5;
  explicit Guarded(CheckingPort& port) : slave(port) {
    before.fill(kGuard);
    after.fill(kGuard);
  }
  bool intact() const {
    auto clean = [](const std::array<uint8_t, 64>& g) {
      return std::all_of(g.begin(), g.end(), [](uint8_t b) { return b == kGuard; });
    };
    return clean(before) && clean(after);
  }
  std::array<uint8_t, 64> before;
  fdl::DpSlave slave;
  std::array<uint8_t, 64> after;
};

enum Op : uint8_t {
  kTelegram,    // kind/fc/da byte, shape byte, a, b, c, length, fill
  kAnswerPrm,   // accept
  kAnswerCfg,   // accept
  kAnswerDpv1,  // length of the data
  kRefuseDpv1,  // decode, code 1, code 2
  kTime,        // milliseconds, low and high byte
  kRaw,         // count, bytes
  kIdle,
  kDiag,  // diag_state, length
  kRestart,
  kBaud,      // rate
  kAlarm,     // type, slot, specifier, user data length
  kAnswerC2,  // connection, length of the data
  kRefuseC2,  // connection, decode, code 1, code 2
  kAbortC2,   // connection, reason
  kInputs,    // the application wrote its inputs
  kOps,
};

// What a telegram step asks for.
enum Kind : uint8_t {
  kSlaveDiag,
  kSetPrm,
  kChkCfg,
  kGetCfg,
  kRdInp,
  kRdOutp,
  kGlobalControl,
  kSetSlaveAdd,
  kDpv1Read,
  kDpv1Write,
  kDpv1Poll,
  kDataExchange,
  kFdlStatus,
  kAlarmAck,
  kClass2,  // the resource manager or a connection: which PDU from argument c
  kKinds,   // and above: a SAP given by the input
};

// The class-2 PDUs a kClass2 step sends.
enum C2Pdu : uint8_t {
  kC2Reserve,
  kC2Initiate,
  kC2Read,
  kC2Write,
  kC2Transport,
  kC2Idle,
  kC2Abort,
  kC2Poll,
  kC2Pdus,
};

class Run {
 public:
  explicit Run(Reader& in) : in_(in) {
    port_.slave = &guarded_.slave;
    port_.params.station_addr = static_cast<uint8_t>(in_.byte() % 126);
    port_.params.ident_number = kIdent;
    port_.config = configs()[in_.byte() % configs().size()];
    port_.params.cfg_len = static_cast<uint8_t>(port_.config.cfg.size());
    std::copy(port_.config.cfg.begin(), port_.config.cfg.end(), port_.params.cfg.begin());
    const uint8_t flags = in_.byte();
    port_.params.addr_change = (flags & 1) != 0;
    port_.answer_prm_inside = (flags & 2) != 0;
    port_.answer_cfg_inside = (flags & 4) != 0;
    port_.answer_dpv1_inside = (flags & 8) != 0;
    port_.params.alarms = (flags & 16) != 0;
    port_.params.fail_safe = (flags & 32) != 0;
    port_.answer_c2_inside = (flags & 64) != 0;
    port_.params.c2_connections = kC2Offered;
    slave().start(now_);
  }

  void step() {
    switch (in_.byte() % kOps) {
      case kTelegram:
        telegram();
        break;
      case kAnswerPrm:
        slave().answer_prm(in_.bit());
        break;
      case kAnswerCfg:
        slave().answer_cfg(in_.bit());
        break;
      case kAnswerDpv1:
        slave().answer_dpv1(Bytes(in_.byte(), 0xC3));
        break;
      case kRefuseDpv1: {
        const uint8_t decode = in_.byte(), code_1 = in_.byte(), code_2 = in_.byte();
        slave().refuse_dpv1(decode, code_1, code_2);
        break;
      }
      case kTime: {
        const uint16_t ms = static_cast<uint16_t>(in_.byte() | in_.byte() << 8);
        now_ += ms;
        slave().poll(now_);
        break;
      }
      case kRaw: {
        Bytes bytes(in_.byte());
        for (uint8_t& b : bytes) b = in_.byte();
        take_reply(slave().receive(bytes, now_));
        break;
      }
      case kIdle:
        slave().discard_partial();
        break;
      case kInputs:
        slave().inputs_changed();
        break;
      case kDiag:
        port_.diag.diag_state = in_.byte() & 0x07;
        port_.diag.len = static_cast<uint8_t>(std::min<size_t>(in_.byte(), kMaxUserDiag));
        port_.fresh_diag = true;
        break;
      case kRestart:
        slave().stop();
        port_.c2_open.fill(false);  // a stop closes them without a word
        expect(slave().state() == fdl::DpsState::offline);
        expect(slave().receive(probe(), now_).empty());
        slave().start(now_);
        break;
      case kBaud:
        slave().set_baud_rate(static_cast<fdl::BaudRate>(in_.byte() % 10));
        break;
      case kAlarm: {
        const uint8_t type = in_.byte(), slot = in_.byte(), specifier = in_.byte();
        Bytes block = {0, type, slot, specifier};
        block.resize(kAlarmHeaderLen + in_.byte() % 64, 0x3C);
        block[0] = static_cast<uint8_t>(block.size());
        const size_t before = slave().outstanding_alarms();
        const fdl::AlarmOutcome outcome = slave().raise_alarm(block);
        expect(slave().outstanding_alarms() == before + (outcome == fdl::AlarmOutcome::queued));
        break;
      }
      case kAnswerC2: {
        const uint8_t connection = in_.byte();
        slave().answer_c2(connection, Bytes(in_.byte(), 0xC3));
        break;
      }
      case kRefuseC2: {
        const uint8_t connection = in_.byte(), decode = in_.byte(), code_1 = in_.byte();
        slave().refuse_c2(connection, decode, code_1, in_.byte());
        break;
      }
      case kAbortC2: {
        const uint8_t connection = in_.byte();
        slave().abort_c2(connection, in_.byte());
        break;
      }
    }
    check();
  }

 private:
  fdl::DpSlave& slave() { return guarded_.slave; }

  // A bystander's Slave_Diag with FCV clear, so that it is always served afresh.
  Bytes probe() {
    fdl::Telegram t;
    fdl::make_telegram(t, slave().station_addr(), kBystander,
                       fdl::request_fc(fdl::RequestCode::srd_high, false, false), true,
                       kSapSlaveDiag, kSapMaster, {});
    Bytes bytes(fdl::kMaxTelegram);
    bytes.resize(fdl::encode(t, bytes));
    return bytes;
  }

  // The data unit a service wants, from the step's arguments a, b, c and the fill byte.
  Bytes natural_du(uint8_t kind, uint8_t a, uint8_t b, uint8_t c, uint8_t fill) const {
    switch (kind) {
      case kSetPrm: {
        const uint16_t ident = (c & 1) ? static_cast<uint16_t>(kIdent ^ 0x0100) : kIdent;
        Bytes prm = {a,
                     static_cast<uint8_t>(b & 0x0F),
                     static_cast<uint8_t>(b >> 4),
                     fill,
                     static_cast<uint8_t>(ident >> 8),
                     static_cast<uint8_t>(ident),
                     static_cast<uint8_t>(c >> 2)};
        if (c & 2) prm.push_back(static_cast<uint8_t>(kDpv1Enable | (a & kDpv1FailSafe)));
        if (c & 0x40) {  // DPV1_Status_2 and 3: alarm types and mode
          prm.push_back(static_cast<uint8_t>(fill & kEnableAnyAlarm));
          prm.push_back(static_cast<uint8_t>(b & kAlarmModeMask));
        }
        return prm;
      }
      case kChkCfg: {
        Bytes cfg = port_.config.cfg;
        if ((c & 1) && !cfg.empty()) cfg[a % cfg.size()] ^= b;
        if (c & 2)  // another module combination, for a modular application
          cfg = {static_cast<uint8_t>(0x10 | (b & 0x0F)), static_cast<uint8_t>(0x20 | (a & 0x0F))};
        return cfg;
      }
      case kGlobalControl:
        return {a, b};
      case kSetSlaveAdd:
        return {static_cast<uint8_t>(a & 0x7F), static_cast<uint8_t>((c & 1) ? 0 : kIdent >> 8),
                static_cast<uint8_t>(kIdent), static_cast<uint8_t>(b & 1)};
      case kDpv1Read:
        return {kDpv1Read, a, b, c};
      case kDpv1Write: {
        Bytes pdu = {kDpv1Write, a, b, c};
        pdu.resize(kDpv1HeaderLen + c, fill);
        return pdu;
      }
      case kDataExchange:
        return Bytes((c & 0x20) ? 0 : guarded_.slave.io().out, fill);
      case kAlarmAck:
        return {kDpv1AlarmAck, a, b, c};
      case kClass2:
        return class2_du(a, b, c, fill);
      default:
        return {};
    }
  }

  // A class-2 PDU: an Initiate whose Send_Timeout, address types and lengths vary, or a
  // service with a header of its own.
  static Bytes class2_du(uint8_t a, uint8_t b, uint8_t c, uint8_t fill) {
    using namespace fdl::c2;
    switch ((c >> 4) % kC2Pdus) {
      case kC2Reserve:
      case kC2Initiate: {
        InitiateParams p;
        p.send_timeout = static_cast<uint16_t>((c & 1) ? fill : fill * 4);
        p.s_type = (b & 1) ? kAddrNetwork : kAddrApi;
        p.s_addr.resize((b & 1) ? 8 + (b >> 5) : 2 + (b >> 7), a);
        p.d_type = (b & 2) ? kAddrNetwork : kAddrApi;
        p.d_addr.resize((b & 4) ? 3 : 2, a);
        return initiate_request(p);
      }
      case kC2Read:
        return read_request(a, b, fill);
      case kC2Write:
        return write_request(a, b, Bytes(fill % (kMaxData + 1), a));
      case kC2Transport:
        return transport_request(a, b, Bytes(fill % (kMaxData + 1), b));
      case kC2Idle:
        return idle_request();
      case kC2Abort:
        return abort_request(a, b);
      default:
        return {};
    }
  }

  void telegram() {
    const uint8_t what = in_.byte();
    const uint8_t shape = in_.byte();
    const uint8_t a = in_.byte(), b = in_.byte(), c = in_.byte();
    const uint8_t length = in_.byte(), fill = in_.byte();
    const uint8_t kind = what & 0x0F;
    const uint8_t master = kMasters[shape >> 7];

    fdl::Telegram t;
    t.type = fdl::FrameType::sd2;
    t.sa = master;
    t.da = (what >> 6) == 2   ? fdl::kBroadcast
           : (what >> 6) == 3 ? static_cast<uint8_t>(a & 0x7F)
                              : slave().station_addr();
    t.fc = fc_for(kind, master, (what >> 4) & 3, a);

    // SAPs as the service wants them, or a DSAP only, an SSAP only, none.
    static constexpr uint8_t kDsapOf[] = {
        kSapSlaveDiag,  kSapSetPrm,        kSapChkCfg,       kSapGetCfg,     kSapRdInp,
        kSapRdOutp,     kSapGlobalControl, kSapSetSlaveAdd,  kSapDpv1Class1, kSapDpv1Class1,
        kSapDpv1Class1, fdl::kDefaultSap,  fdl::kDefaultSap, kSapAlarm,      0};
    const uint8_t c2_pdu = (c >> 4) % kC2Pdus;
    const uint8_t c2_sap = c2_pdu == kC2Reserve
                               ? fdl::c2::kSapResourceManager
                               : fdl::c2::sap_of(static_cast<uint8_t>(1 + (a >> 6) % kC2Offered));
    const uint8_t dsap = kind == kClass2 ? c2_sap : kind < kKinds ? kDsapOf[kind] : a;
    const bool dpv1 = dsap == kSapDpv1Class1 || dsap == kSapAlarm;
    const bool natural_saps = dsap != fdl::kDefaultSap;
    switch (shape & 3) {
      case 0:
        t.has_dsap = t.has_ssap = natural_saps;
        break;
      case 1:
        t.has_dsap = true;
        break;
      case 2:
        t.has_ssap = true;
        break;
      case 3:
        break;
    }
    t.dsap = dsap;
    t.ssap = kind == kClass2 ? kC2MasterSap : dpv1 ? kSapDpv1Class1 : kSapMaster;

    Bytes du = natural_du(kind, a, b, c, fill);
    const size_t room = fdl::kMaxDataField - (t.has_dsap ? 1 : 0) - (t.has_ssap ? 1 : 0);
    const size_t limit = limit_of(t.has_dsap ? dsap : fdl::kDefaultSap);
    switch ((shape >> 2) & 3) {
      case 0:
        break;
      case 1:
        du.resize(limit, fill);
        break;
      case 2:
        du.resize(limit + 1, fill);
        break;
      case 3:
        du.resize(length, fill);
        break;
    }
    du.resize(std::min(du.size(), room));
    if (kind == kFdlStatus) {
      t.has_dsap = t.has_ssap = false;
      du.clear();
    }
    t.du_len = static_cast<uint8_t>(du.size());
    std::copy(du.begin(), du.end(), t.du.begin());
    const size_t field = du.size() + (t.has_dsap ? 1 : 0) + (t.has_ssap ? 1 : 0);
    if (field == 0) t.type = fdl::FrameType::sd1;
    if (field == fdl::kSd3DataField && (c & 0x80)) t.type = fdl::FrameType::sd3;

    Bytes bytes(fdl::kMaxTelegram);
    bytes.resize(fdl::encode(t, bytes));
    expect(!bytes.empty());
    deliver(bytes, t.du_len > limit, (shape >> 4) & 7, length, fill);
    // Only a poll that reached SAP 51 afresh (FCV clear) gets the newest response.
    const bool fresh_poll = t.has_dsap && dpv1 && (t.fc & fdl::kFcFcv) == 0 && du.empty();
    if (fresh_poll) check_dpv1_confirmation(master);
    const bool c2_connection = t.has_dsap && t.has_ssap && dsap < fdl::c2::kSapResourceManager &&
                               dsap >= fdl::c2::sap_of(kC2Offered);
    if (c2_connection && (t.fc & fdl::kFcFcv) == 0 && du.empty())
      check_c2_confirmation(master, static_cast<uint8_t>(fdl::c2::kSapResourceManager - dsap));
  }

  // A positive class-2 response to a Read, Write or Data_Transport tells the master what the
  // application was handed; an Abort carries a reason of one of the instances.
  void check_c2_confirmation(uint8_t master, uint8_t connection) {
    using namespace fdl::c2;
    const fdl::SlaveReply reply = fdl::DpMaster(master).decode_reply(last_reply_);
    if (!reply.present || reply.data.empty()) return;
    const Response r = parse_response(reply.data);
    if (r.answer == Answer::abort) {
      expect((reply.data[2] & ~(kReasonMask | kInstanceMsac2 | kInstanceUser)) == 0);
      return;
    }
    const fdl::C2Request& last = port_.c2_last[connection];
    if (r.answer != Answer::positive || reply.data.size() < kHeaderLen) return;
    if (r.function == kWrite) {
      expect(reply.data.size() == kHeaderLen && reply.data[3] == port_.c2_handed[connection]);
    } else if (r.function == kRead || r.function == kDataTransport) {
      expect(reply.data[3] == reply.data.size() - kHeaderLen && reply.data[3] <= kMaxData);
      expect(r.function != kRead || reply.data[3] <= last.length);
    }
  }

  // SRD (SDN for Global_Control) with the master's next frame count, or with FCV clear, the
  // last frame count again, or any FC.
  uint8_t fc_for(uint8_t kind, uint8_t master, uint8_t mode, uint8_t any) {
    if (kind == kFdlStatus) return fdl::request_fc(fdl::RequestCode::fdl_status, false, false);
    if (kind == kGlobalControl && mode != 3)
      return fdl::request_fc(fdl::RequestCode::sdn_low, false, false);
    bool& fcb = fcb_[master];
    switch (mode) {
      case 0:
        fcb = !fcb;
        return fdl::request_fc(fdl::RequestCode::srd_high, fcb, true);
      case 1:
        return fdl::request_fc(fdl::RequestCode::srd_high, false, false);
      case 2:
        return fdl::request_fc(fdl::RequestCode::srd_high, fcb, true);
      default:
        return any;
    }
  }

  // Whole, cut short, with one byte damaged, in two parts, or after garbage.
  void deliver(const Bytes& bytes, bool over_long, uint8_t how, uint8_t at, uint8_t with) {
    const size_t cut = at % bytes.size();
    switch (how) {
      case 2:
        take_reply(slave().receive(std::span(bytes).first(cut), now_));
        break;
      case 3: {
        Bytes damaged = bytes;
        damaged[cut] ^= with | 1;
        take_reply(slave().receive(damaged, now_));
        break;
      }
      case 4:
        take_reply(slave().receive(std::span(bytes).first(cut), now_));
        take_reply(slave().receive(std::span(bytes).subspan(cut), now_));
        break;
      case 5: {
        Bytes garbage(cut, with);
        garbage.insert(garbage.end(), bytes.begin(), bytes.end());
        take_reply(slave().receive(garbage, now_));
        break;
      }
      case 6:
        slave().receive(std::span(bytes).first(cut), now_);
        slave().discard_partial();
        take_reply(slave().receive(bytes, now_));
        break;
      default: {
        // The watchdog may act on the time first; after that, a telegram too long for its
        // service must leave no trace.
        slave().poll(now_);
        const size_t events = port_.events;
        const fdl::DpsState state = slave().state();
        const std::span<const uint8_t> reply = slave().receive(bytes, now_);
        if (over_long) {
          expect(reply.empty());
          expect(port_.events == events);
          expect(slave().state() == state);
        }
        take_reply(reply);
      }
    }
  }

  // A reply is one whole telegram; a DP-V1 one is kept for the confirmation check.
  void take_reply(std::span<const uint8_t> reply) {
    last_reply_.assign(reply.begin(), reply.end());
    if (reply.empty()) return;
    expect(reply.size() <= fdl::kMaxTelegram);
    fdl::Telegram t;
    const fdl::DecodeResult decoded = fdl::decode(reply, t);
    expect(decoded.status == fdl::DecodeStatus::complete && decoded.size == reply.size());
  }

  // A positive DP-V1 response tells the master what the application was handed.
  void check_dpv1_confirmation(uint8_t master) {
    const fdl::SlaveReply reply = fdl::DpMaster(master).decode_reply(last_reply_);
    if (!reply.present || reply.data.size() < kDpv1HeaderLen) return;
    const uint8_t function = reply.data[0];
    if (function & kDpv1ErrorFlag) return;
    expect(function == (port_.dpv1_write ? kDpv1Write : kDpv1Read));
    if (port_.dpv1_write) {
      expect(reply.data.size() == kDpv1HeaderLen && reply.data[3] == port_.dpv1_handed);
    } else {
      expect(reply.data[3] == reply.data.size() - kDpv1HeaderLen);
      expect(reply.data[3] <= std::min<size_t>(port_.dpv1_length, kMaxDpv1Bytes));
    }
  }

  void check() {
    expect(guarded_.intact());
    slave().poll(now_);  // the watchdog acts on the time first, not in the middle of the probe
    const fdl::DpsState state = slave().state();
    expect(state == fdl::DpsState::wait_prm || state == fdl::DpsState::wait_cfg ||
           state == fdl::DpsState::data_exch);
    // A bystander's Slave_Diag, on a line with nothing half-received.
    slave().discard_partial();
    const std::span<const uint8_t> answer = slave().receive(probe(), now_);
    const fdl::SlaveReply reply = fdl::DpMaster(kBystander).decode_reply(answer);
    fdl::SlaveDiag diag;
    expect(reply.present && fdl::parse_diag(reply.data, diag));
    const bool owned = diag.master_add != kNoMaster;
    expect(owned == (state != fdl::DpsState::wait_prm));
    expect(!owned || diag.master_add == kMasters[0] || diag.master_add == kMasters[1]);
    expect(((diag.station_status_1 & kSs1StationNotReady) == 0) ==
           (state == fdl::DpsState::data_exch));
    expect(diag.ident_number == kIdent);
    expect(slave().state() == state);
    expect(slave().c2_open() == port_.c2_open_count());
  }

  Reader& in_;
  CheckingPort port_;
  Guarded guarded_{port_};
  uint64_t now_ = 1000;
  std::array<bool, 128> fcb_{};
  Bytes last_reply_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  Run run(in);
  for (int steps = 0; steps < 400 && !in.done(); ++steps) run.step();
  return 0;
}
