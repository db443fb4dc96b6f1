// SPDX-License-Identifier: Apache-2.0
// plant_slaves BOARD:STATION[:late=MS|:corrupt=N]...: one slave instance per argument, each on its
// own board (the boards share one line through BXLINK_LINE_<BOARD>=shared:FIRST), served in one
// loop through the library as the demo slave serves its one: parameterisation and configuration
// accepted, outputs echoed inverted, a DP-V1 read of slot 1 index 1 answered, anything else
// refused, two diagnosis blocks once configured. A fault given after the station is put on the
// slave's replies (bxc_reply_late, bxc_reply_corrupt) when it first reaches Data_Exch. Ends when
// every slave went back to Wait_Prm after Data_Exch (the master's watchdog stop), or after 60 s;
// exit status 0 when all did.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bxlink/bxlink_control.h"
#include "bxlink/bxlink_io.h"
#include "dpslave.h"

namespace {

const uint8_t kCfg[] = {0x13, 0x23};
const uint8_t kDiag[] = {0x42, 0x01, 0x07, 0x01, 0x00, 0x01, 0xC0, 0xFF, 0xEE};
const uint8_t kReadData[] = {'D', 'E', 'M', 'O', 0x00, 0x01};
const uint8_t kAccept[] = {BX_VERDICT_ACCEPT, 0};

struct Slave {
  std::string board;
  uint8_t station = 0;
  uint32_t handle = 0;
  int32_t io = 0;
  uint16_t state = 0;
  bool exchanged = false, stopped = false;
  std::string fault;  // "late=MS" or "corrupt=N", or empty
};

void put_fault(const Slave& s) {
  const size_t equals = s.fault.find('=');
  if (equals == std::string::npos) return;
  const std::string kind = s.fault.substr(0, equals);
  const auto value = static_cast<uint32_t>(std::stoul(s.fault.substr(equals + 1)));
  if (kind == "late") bxc_reply_late(s.io, value);
  if (kind == "corrupt") bxc_reply_corrupt(s.io, value);
}

void say(const Slave& s, const std::string& text) {
  const std::string line = "slave   " + s.board + ": " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

bool open(Slave& s) {
  dps_init_data init{};
  dps_error error{};
  init.cfg_data_len = sizeof kCfg;
  std::memcpy(init.cfg_data, kCfg, sizeof kCfg);
  int32_t ind = 0;
  if (DPS_open(s.board.c_str(), &s.handle, DPS_SLAVE_MODE_USER_PRM | DPS_SLAVE_MODE_DPV1_ALARM,
               s.station, 0, 0x1234, 0, &init, nullptr, 0, &error) != DPS_CLASS_SUCCESS ||
      DPS_get_ci_hdl(s.handle, &s.io, &ind, &error) != DPS_CLASS_SUCCESS ||
      DPS_start(s.handle, &error) != DPS_CLASS_SUCCESS) {
    say(s, "could not open, error code " + std::to_string(error.error_code));
    return false;
  }
  say(s, "started at station " + std::to_string(s.station));
  return true;
}

void answer(Slave& s, uint32_t kind, uint32_t ref, uint8_t* data, uint16_t len) {
  dps_error error{};
  if (kind == BX_IND_DPV1 && len >= BX_IND_DPV1_HEAD) {
    if (data[0] == BX_DPV1_READ && data[1] == 1 && data[2] == 1) {
      uint8_t reply[BX_IND_DPV1_HEAD + sizeof kReadData];
      std::memcpy(reply, data, BX_IND_DPV1_HEAD);
      reply[BX_IND_DPV1_LEN1] = sizeof kReadData;
      std::memcpy(reply + BX_IND_DPV1_HEAD, kReadData, sizeof kReadData);
      DPS_set_resp(s.handle, ref, sizeof reply, reply, &error);
      return;
    }
    const uint8_t denied[DPS_DPV1_ERROR_LEN] = {0, 0, DPS_DPV1_DECODE_DPV1,
                                                DPS_DPV1_E_ACCESS_DENIED, 0};
    DPS_set_resp(s.handle, ref, sizeof denied, denied, &error);
    return;
  }
  DPS_set_resp(s.handle, ref, sizeof kAccept, kAccept, &error);
  if (kind == BX_IND_CFG) DPS_set_diag(s.handle, kDiag, sizeof kDiag, 1, &error);
}

void serve(Slave& s) {
  uint8_t data[DPS_MAX_DATA_LEN];
  uint32_t ref = 0, kind = BX_MASK_ALL;
  uint16_t len = sizeof data;
  dps_error error{};
  if (DPS_get_ind(s.handle, &ref, 2, &kind, &len, data, &error) == DPS_CLASS_SUCCESS && kind != 0)
    answer(s, kind, ref, data, len);
  uint8_t outputs[4], inputs[4];
  if (bx_read_outputs(s.io, outputs, 4) == 0) {
    for (int i = 0; i < 4; ++i) inputs[i] = static_cast<uint8_t>(~outputs[i]);
    bx_write_inputs(s.io, inputs, 4);
  }
  uint16_t state = 0;
  if (DPS_get_state(s.handle, &state, &error) != DPS_CLASS_SUCCESS || state == s.state) return;
  if (state == BX_DPS_DATA_EXCH && !s.exchanged) put_fault(s);
  if (state == BX_DPS_DATA_EXCH) s.exchanged = true;
  if (state == BX_DPS_WAIT_PRM && s.exchanged) s.stopped = true;
  say(s, "state " + std::to_string(s.state) + " -> " + std::to_string(state));
  s.state = state;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Slave> slaves;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t colon = arg.find(':');
    if (colon == std::string::npos) return 2;
    Slave s;
    s.board = arg.substr(0, colon);
    const size_t second = arg.find(':', colon + 1);
    s.station = static_cast<uint8_t>(std::stoi(arg.substr(colon + 1, second - colon - 1)));
    if (second != std::string::npos) s.fault = arg.substr(second + 1);
    slaves.push_back(s);
  }
  bool opened = true;
  for (Slave& s : slaves) opened = open(s) && opened;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto all_stopped = [&] {
    for (const Slave& s : slaves)
      if (!s.stopped) return false;
    return true;
  };
  while (opened && !all_stopped() && std::chrono::steady_clock::now() < give_up)
    for (Slave& s : slaves) serve(s);
  // The master still reads each slave's diagnosis after its watchdog stop.
  const auto linger = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (opened && std::chrono::steady_clock::now() < linger)
    for (Slave& s : slaves) serve(s);
  dps_error error{};
  for (Slave& s : slaves)
    if (s.handle != 0) {
      DPS_stop(s.handle, &error);
      DPS_close(s.handle, &error);
    }
  for (const Slave& s : slaves) say(s, s.stopped ? "completed" : "NOT completed");
  return opened && all_stopped() ? 0 : 1;
}
