/* SPDX-License-Identifier: Apache-2.0 */
// The master's scenario against the board's DP slave engine alone: a fake application that
// behaves like the demo slave, and a line whose clock only moves when the master waits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "dpmaster/master_line.h"
#include "fdl/dp_slave.h"

namespace dpmaster_test {

using Bytes = std::vector<uint8_t>;

inline const Bytes kReadAnswer{'D', 'E', 'M', 'O', 0, 1};
inline const Bytes kOrdinaryBlock{0x42, 0x01};
inline const Bytes kAlarmBlock{0x07, 0x01, 0x00, 0x01, 0xC0, 0xFF, 0xEE};

struct DemoBehaviour {
  bool accept_prm = true;
  bool echo = true;
  bool answer_dpv1 = true;
  uint8_t station = 5;     // the slave's address
  bool accept_cfg = true;  // false: the application refuses every configuration
  uint8_t echo_xor = 0xFF;
  uint8_t c2_connections = 2;             // class-2 connections offered
  bool c2_abort_after_transport = false;  // the application closes the connection then
};

// What the demo application does: accepts the parameterisation and the configuration,
// publishes two diagnosis blocks once configured, echoes the outputs inverted, answers a read
// of slot 1 index 1 and refuses everything else with "access denied".
class DemoApplication final : public fdl::ApplicationPort {
 public:
  DemoApplication(DemoBehaviour behaviour) : behaviour_(behaviour) {}
  void attach(fdl::DpSlave& slave) { slave_ = &slave; }

  // The application's loop between two telegrams. Set_Prm and Chk_Cfg are answered inside
  // their indications, so the master never sees the slave "not ready".
  void serve() {
    if (behaviour_.echo) {
      for (size_t i = 0; i < inputs_.size(); ++i) inputs_[i] = outputs_[i] ^ behaviour_.echo_xor;
      slave_->inputs_changed();
    }
    serve_class2();
    if (!dpv1_ || !behaviour_.answer_dpv1) return;
    if (!dpv1_->write && dpv1_->slot == 1 && dpv1_->index == 1)
      slave_->answer_dpv1(kReadAnswer);
    else
      slave_->refuse_dpv1(0x80, 0xB6, 0x00);
    dpv1_.reset();
  }

  fdl::SlaveParameters parameters() override {
    fdl::SlaveParameters params;
    params.station_addr = behaviour_.station;
    params.ident_number = 0x1234;
    params.cfg_len = 2;
    params.cfg[0] = 0x13;
    params.cfg[1] = 0x23;
    params.c2_connections = behaviour_.c2_connections;
    return params;
  }
  void read_inputs(std::span<uint8_t> inputs) override {
    std::copy_n(inputs_.begin(), std::min(inputs.size(), inputs_.size()), inputs.begin());
  }
  void write_outputs(std::span<const uint8_t> outputs) override {
    std::copy_n(outputs.begin(), std::min(outputs.size(), outputs_.size()), outputs_.begin());
  }
  fdl::UserDiagnosis diagnosis() override { return diag_; }
  bool new_diagnosis() override { return new_diag_; }
  void diagnosis_fetched() override { new_diag_ = false; }
  void prm_indication(std::span<const uint8_t> user_prm) override {
    user_prm_.assign(user_prm.begin(), user_prm.end());
    slave_->answer_prm(behaviour_.accept_prm);
  }
  void cfg_indication(std::span<const uint8_t>) override {
    slave_->answer_cfg(behaviour_.accept_cfg);
    diag_.diag_state = fdl::dp::kDiagStateExtDiag;
    Bytes blocks = kOrdinaryBlock;
    blocks.insert(blocks.end(), kAlarmBlock.begin(), kAlarmBlock.end());
    diag_.len = static_cast<uint8_t>(blocks.size());
    std::copy(blocks.begin(), blocks.end(), diag_.blocks.begin());
    new_diag_ = true;
  }
  void dpv1_indication(const fdl::Dpv1Request& request) override {
    dpv1_ = request;
    dpv1_->data = {};
  }
  void global_control(uint8_t command, uint8_t) override { gc_.push_back(command); }
  void address_changed(uint8_t, bool, std::span<const uint8_t>) override {}
  void publish_dps_state(fdl::DpsState) override {}
  void publish_line(fdl::LineState, fdl::BaudRate) override {}
  void alarm_acknowledged(const fdl::AlarmBlock&) override {}
  void c2_initiate(const fdl::C2Initiate& initiate) override {
    c2_opened_.push_back(initiate.connection);
  }
  void c2_request(const fdl::C2Request& request) override {
    c2_ = request;
    c2_data_.assign(request.data.begin(), request.data.end());
  }
  void c2_abort(const fdl::C2Abort& abort) override { c2_aborts_.push_back(abort); }

  Bytes user_prm_;
  std::vector<uint8_t> c2_opened_;
  std::vector<fdl::C2Abort> c2_aborts_;
  std::vector<uint8_t> gc_;

 private:
  DemoBehaviour behaviour_;
  fdl::DpSlave* slave_ = nullptr;
  std::array<uint8_t, 4> inputs_{};
  std::array<uint8_t, 4> outputs_{};
  fdl::UserDiagnosis diag_{};
  bool new_diag_ = false;
  std::optional<fdl::Dpv1Request> dpv1_;

  // Class 2 as the demo slave serves it: the read of slot 1 index 1, a write of slot 1 index 2,
  // a data transport echoed; anything else refused with "access denied". Told to, it aborts
  // the connection of a data transport at its next turn (reason 5).
  void serve_class2() {
    if (c2_abort_ != 0) slave_->abort_c2(c2_abort_, 5);
    c2_abort_ = 0;
    if (!c2_) return;
    const fdl::C2Request r = *c2_;
    c2_.reset();
    if (r.function == fdl::c2::kRead && r.slot == 1 && r.index == 1)
      slave_->answer_c2(r.connection, kReadAnswer);
    else if (r.function == fdl::c2::kWrite && r.slot == 1 && r.index == 2)
      slave_->answer_c2(r.connection, {});
    else if (r.function == fdl::c2::kDataTransport)
      slave_->answer_c2(r.connection, c2_data_);
    else
      slave_->refuse_c2(r.connection, 0x80, 0xB6, 0x00);
    if (r.function == fdl::c2::kDataTransport && behaviour_.c2_abort_after_transport)
      c2_abort_ = r.connection;
  }
  std::optional<fdl::C2Request> c2_;
  Bytes c2_data_;
  uint8_t c2_abort_ = 0;
};

class EngineLine final : public dpmaster::MasterLine {
 public:
  explicit EngineLine(DemoBehaviour behaviour = {}, bool started = true) : app_(behaviour) {
    app_.attach(slave_);
    slave_.set_baud_rate(fdl::BaudRate::b12m);
    if (started) slave_.start(now_);
  }

  // Every lose_every-th reply is lost on the way back (0: none).
  unsigned lose_every = 0;
  // Heard after every request the slave does not answer: another station's late reply.
  Bytes stray;

  std::vector<uint8_t> transfer(std::span<const uint8_t> request) override {
    const std::span<const uint8_t> reply = slave_.receive(request, now_);
    Bytes bytes(reply.begin(), reply.end());
    slave_.discard_partial();
    ++now_;
    if (lose_every != 0 && ++transfers_ % lose_every == 0) return {};
    return bytes.empty() ? stray : bytes;
  }
  uint64_t now_ms() override { return now_; }
  bool pause_ms(uint32_t ms) override {
    now_ += ms;
    slave_.poll(now_);
    app_.serve();
    return true;
  }

  DemoApplication& app() { return app_; }

 private:
  DemoApplication app_;
  fdl::DpSlave slave_{app_};
  uint64_t now_ = 1000;
  unsigned transfers_ = 0;
};

// Several demo slaves on one line: every request reaches all of them, the addressed one
// answers. A slave can be made deaf (it leaves the bus) from some time on.
class EnginePlantLine final : public dpmaster::MasterLine {
 public:
  explicit EnginePlantLine(const std::vector<DemoBehaviour>& behaviours) {
    for (const DemoBehaviour& behaviour : behaviours) {
      slaves_.push_back(std::make_unique<Slave>(behaviour));
      slaves_.back()->app.attach(slaves_.back()->slave);
      slaves_.back()->slave.set_baud_rate(fdl::BaudRate::b12m);
      slaves_.back()->slave.start(now_);
    }
  }

  // Slave i answers nothing from this time on (UINT64_MAX: never), until the second if given.
  void deaf_from(size_t i, uint64_t time, uint64_t until = UINT64_MAX) {
    slaves_[i]->deaf_from = time;
    slaves_[i]->deaf_until = until;
  }
  // The application of slave i.
  DemoApplication& app(size_t i) { return slaves_[i]->app; }
  // Runs whenever the master waits, after the slaves' time moved: another master's turn.
  std::function<void()> on_pause;

  std::vector<uint8_t> transfer(std::span<const uint8_t> request) override {
    Bytes reply;
    for (const std::unique_ptr<Slave>& s : slaves_) {
      if (now_ >= s->deaf_from && now_ < s->deaf_until) continue;
      const std::span<const uint8_t> heard = s->slave.receive(request, now_);
      if (reply.empty()) reply.assign(heard.begin(), heard.end());
      s->slave.discard_partial();
    }
    ++now_;
    return reply;
  }
  uint64_t now_ms() override { return now_; }
  bool pause_ms(uint32_t ms) override {
    now_ += ms;
    for (const std::unique_ptr<Slave>& s : slaves_) {
      s->slave.poll(now_);
      s->app.serve();
    }
    if (on_pause) on_pause();
    return true;
  }
  uint64_t now() const { return now_; }

 private:
  struct Slave {
    explicit Slave(DemoBehaviour behaviour) : app(behaviour) {}
    DemoApplication app;
    fdl::DpSlave slave{app};
    uint64_t deaf_from = UINT64_MAX;
    uint64_t deaf_until = UINT64_MAX;
  };
  std::vector<std::unique_ptr<Slave>> slaves_;
  uint64_t now_ = 1000;
};

}  // namespace dpmaster_test
