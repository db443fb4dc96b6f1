/* SPDX-License-Identifier: Apache-2.0 */
// An application port that records what the engine tells it and serves scripted data.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "fdl/application_port.h"

namespace fdl_test {

class FakePort : public fdl::ApplicationPort {
 public:
  using Bytes = std::vector<uint8_t>;
  struct Dpv1 {
    bool write;
    uint8_t slot, index, length;
    Bytes data;
  };
  struct C2Initiate {
    uint8_t connection, master, sap, master_sap;
    Bytes request;
  };
  struct C2Request {
    uint8_t connection, function, slot, index, length;
    Bytes data;
  };
  struct Address {
    uint8_t addr;
    bool no_add_chg;
    Bytes rem;
  };

  fdl::SlaveParameters params;
  Bytes inputs;
  fdl::UserDiagnosis diag;
  bool fresh_diag = false;
  int fetched = 0;

  std::vector<Bytes> outputs;
  std::vector<Bytes> prms;
  std::vector<Bytes> cfgs;
  std::vector<Dpv1> dpv1s;
  std::vector<std::pair<uint8_t, uint8_t>> gcs;
  std::vector<Address> addresses;
  std::vector<fdl::DpsState> states;
  std::vector<Bytes> acknowledged_alarms;
  std::vector<std::pair<fdl::LineState, fdl::BaudRate>> lines;
  std::vector<C2Initiate> c2_initiates;
  std::vector<C2Request> c2_requests;
  std::vector<fdl::C2Abort> c2_aborts;

  // Run inside an indication when set: an application that answers at once.
  std::function<void()> on_prm, on_cfg, on_dpv1, on_c2_request;

  fdl::SlaveParameters parameters() override { return params; }
  void read_inputs(std::span<uint8_t> area) override {
    for (size_t i = 0; i < area.size(); ++i) area[i] = i < inputs.size() ? inputs[i] : 0;
  }
  void write_outputs(std::span<const uint8_t> area) override {
    outputs.emplace_back(area.begin(), area.end());
  }
  fdl::UserDiagnosis diagnosis() override { return diag; }
  bool new_diagnosis() override { return fresh_diag; }
  void diagnosis_fetched() override {
    fresh_diag = false;
    ++fetched;
  }
  void prm_indication(std::span<const uint8_t> user_prm) override {
    prms.emplace_back(user_prm.begin(), user_prm.end());
    if (on_prm) on_prm();
  }
  void cfg_indication(std::span<const uint8_t> cfg) override {
    cfgs.emplace_back(cfg.begin(), cfg.end());
    if (on_cfg) on_cfg();
  }
  void dpv1_indication(const fdl::Dpv1Request& r) override {
    dpv1s.push_back({r.write, r.slot, r.index, r.length, Bytes(r.data.begin(), r.data.end())});
    if (on_dpv1) on_dpv1();
  }
  void global_control(uint8_t command, uint8_t group_select) override {
    gcs.emplace_back(command, group_select);
  }
  void address_changed(uint8_t addr, bool no_add_chg, std::span<const uint8_t> rem) override {
    addresses.push_back({addr, no_add_chg, Bytes(rem.begin(), rem.end())});
  }
  void publish_dps_state(fdl::DpsState state) override { states.push_back(state); }
  void publish_line(fdl::LineState state, fdl::BaudRate rate) override {
    lines.emplace_back(state, rate);
  }
  void alarm_acknowledged(const fdl::AlarmBlock& alarm) override {
    acknowledged_alarms.emplace_back(alarm.view().begin(), alarm.view().end());
  }
  void c2_initiate(const fdl::C2Initiate& i) override {
    c2_initiates.push_back(
        {i.connection, i.master, i.sap, i.master_sap, Bytes(i.request.begin(), i.request.end())});
  }
  void c2_request(const fdl::C2Request& r) override {
    c2_requests.push_back(
        {r.connection, r.function, r.slot, r.index, r.length, Bytes(r.data.begin(), r.data.end())});
    if (on_c2_request) on_c2_request();
  }
  void c2_abort(const fdl::C2Abort& a) override { c2_aborts.push_back(a); }
};

}  // namespace fdl_test
