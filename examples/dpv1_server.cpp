// SPDX-License-Identifier: Apache-2.0
// dpv1_server: a DP slave in C++ that serves DP-V1 reads and writes from a small table of
// records (slot, index, bytes). A read returns the record, cut to the length asked for; a write
// replaces a writable record's bytes when it fits. Anything else is refused with the DP-V1
// error that says why. Beside that it does what every slave does: accepts the master's
// parameterisation and its own configuration, publishes a diagnosis block with a DP-V1 process
// alarm once in Data_Exch (a master that enabled process alarms acknowledges it; for one that
// did not, the block is plain diagnosis), and gives the master its outputs back inverted. It
// ends when the watchdog takes it back to Wait_Prm.
//
// A class-2 master (an engineering tool) reads and writes the same records over a connection of
// its own, in any state of the slave; Data_Transport is refused as not supported. Then the
// server ends when that master aborts its connection.
//
// Run it with BXLINK_MASTER=default for the simulated master, or with BXLINK_MASTER=FILE where
// FILE says `class = 2` for the simulated class-2 master. Exit status 0 when it served the
// master through to the watchdog stop (or the class-2 master's Abort) without an error.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bxlink/bxlink_io.h"
#include "dpslave.h"
#include "dpslave_text.h"

namespace {

// One line of the slave's own, written whole in one call: the board's master thread prints on
// the same stdout, and under Windows through a buffer of its own, so pieces could interleave.
void say(const char* format, ...) {
  char line[256] = "slave   ";
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(line + 8, sizeof line - 8, format, args);
  va_end(args);
  std::fputs(line, stdout);
  std::fflush(stdout);
}

constexpr std::array<uint8_t, 2> kCfg = {0x13, 0x23};  // 4 input bytes, 4 output bytes
// Identifier-related (module 1), then the alarm block, last: 6 bytes, process alarm, slot 1,
// sequence number 0, "appears", one byte of user data.
constexpr std::array<uint8_t, 8> kDiag = {0x42, 0x01, 0x06, 0x02, 0x01, 0x01, 0x00, 0x2A};

struct Record {
  uint8_t slot, index;
  bool writable;
  uint8_t len;
  std::array<uint8_t, 32> bytes;
};
Record records[] = {
    {1, 1, false, 6, {'D', 'E', 'M', 'O', 0x00, 0x01}},  // a name and a version
    {1, 2, true, 2, {0x00, 0x00}},                       // a setting the master may change
};

// DP-V1 error codes (Error_Code_1) of the refusals, with decode DP-V1.
constexpr uint8_t kDecodeDpv1 = DPS_DPV1_DECODE_DPV1;
constexpr uint8_t kInvalidIndex = DPS_DPV1_E_INVALID_INDEX;
constexpr uint8_t kWriteLength = DPS_DPV1_E_WRITE_LENGTH;
constexpr uint8_t kAccessDenied = DPS_DPV1_E_ACCESS_DENIED;
constexpr uint8_t kNotSupported = 0xA9;  // Error_Code_1: feature not supported

class Server {
 public:
  bool open() {
    dps_init_data init{};
    init.cfg_data_len = kCfg.size();
    std::copy(kCfg.begin(), kCfg.end(), init.cfg_data);
    int32_t ind_hdl = 0;
    return ok("DPS_calc_io_data_len",
              DPS_calc_io_data_len(kCfg.size(), kCfg.data(), &in_len_, &out_len_, &err_)) &&
           ok("DPS_open",
              DPS_open("SIM1", &handle_, DPS_SLAVE_MODE_USER_PRM | DPS_SLAVE_MODE_DPV1_ALARM, 5, 0,
                       0x1234, 0, &init, nullptr, 0, &err_)) &&
           ok("DPS_get_ci_hdl", DPS_get_ci_hdl(handle_, &io_, &ind_hdl, &err_)) &&
           ok("DPS_start", DPS_start(handle_, &err_));
  }

  // Serves until the watchdog ends the exchange, then a moment more for the master's last look.
  bool serve() {
    using Clock = std::chrono::steady_clock;
    const auto give_up = Clock::now() + std::chrono::seconds(30);
    Clock::time_point linger{};
    uint16_t was = BX_DPS_OFFLINE;
    while (Clock::now() < give_up && (linger == Clock::time_point{} || Clock::now() < linger)) {
      next_indication();
      exchange_io();
      uint16_t state = 0;
      if (!ok("DPS_get_state", DPS_get_state(handle_, &state, &err_))) break;
      if (was == BX_DPS_DATA_EXCH && state == BX_DPS_WAIT_PRM)
        linger = Clock::now() + std::chrono::seconds(2);
      if (was != BX_DPS_DATA_EXCH && state == BX_DPS_DATA_EXCH)
        ok("DPS_set_diag", DPS_set_diag(handle_, kDiag.data(), kDiag.size(), 1, &err_));
      if (class2_done_ && linger == Clock::time_point{})
        linger = Clock::now() + std::chrono::milliseconds(200);
      was = state;
    }
    return linger != Clock::time_point{};
  }

  bool close() {
    DPS_stop(handle_, &err_);
    return ok("DPS_close", DPS_close(handle_, &err_));
  }

  int errors() const { return errors_; }

 private:
  bool ok(const char* call, uint32_t result) {
    if (result == DPS_CLASS_SUCCESS) return true;
    char line[160];
    dpslave_text(&err_, line, sizeof line);
    say("%s: %s\n", call, line);
    ++errors_;
    return false;
  }

  void next_indication() {
    std::array<uint8_t, DPS_IND_DATA_MAX> data{};
    uint32_t ref = 0, kind = BX_MASK_ALL;  // the mask going in, the kind coming out
    uint16_t len = data.size();
    if (!ok("DPS_get_ind", DPS_get_ind(handle_, &ref, 10, &kind, &len, data.data(), &err_))) return;
    if (kind == BX_IND_DPV1) return dpv1(ref, data.data(), len);
    if (kind == BX_IND_ALARM_ACK && len >= 3) {
      say("alarm acknowledged: type %u, slot %u, seq %u\n", data[0], data[1], data[2]);
      return;
    }
    if (kind == 0) return;
    if (kind == BX_IND_C2_INITIATE || kind == BX_IND_C2_ABORT)
      return class2(kind, data.data(), len);
    const uint8_t accept[] = {BX_VERDICT_ACCEPT, 0};
    ok("DPS_set_resp", DPS_set_resp(handle_, ref, sizeof accept, accept, &err_));
  }

  Record* find(uint8_t slot, uint8_t index) {
    for (Record& r : records)
      if (r.slot == slot && r.index == index) return &r;
    return nullptr;
  }

  // A class-2 connection opened or closed: told, no answer needed.
  void class2(uint32_t kind, const uint8_t* data, uint16_t len) {
    if (len <= BX_IND_C2_BY) return;
    if (kind == BX_IND_C2_INITIATE) {
      say("class-2 connection %u opened by master %u\n", data[BX_IND_C2_CONNECTION],
          data[BX_IND_C2_MASTER]);
      return;
    }
    const bool by_master = data[BX_IND_C2_BY] == BX_C2_BY_MASTER;
    say("class-2 connection %u closed by the %s, reason 0x%02X\n", data[BX_IND_C2_CONNECTION],
        by_master ? "master" : "slave", data[BX_IND_C2_REASON]);
    class2_done_ = class2_done_ || by_master;
  }

  void dpv1(uint32_t ref, const uint8_t* head, uint16_t len) {
    if (len < BX_IND_DPV1_HEAD) return refuse(ref, kInvalidIndex);
    // Class 2 (head byte 4 the connection) reads and writes the same records as class 1.
    if (head[BX_IND_DPV1_FUNCTION] == BX_DPV1_DATA_TRANSPORT) return refuse(ref, kNotSupported);
    Record* record = find(head[BX_IND_DPV1_SLOT], head[BX_IND_DPV1_INDEX]);
    if (record == nullptr) return refuse(ref, kInvalidIndex);
    const uint8_t* written = head + BX_IND_DPV1_HEAD;
    const uint8_t written_len = head[BX_IND_DPV1_LEN1];
    // The positive answer: the head back (its first byte, Function_Num, is not 0), len1 the
    // length of the data that follows.
    std::array<uint8_t, BX_IND_DPV1_HEAD + sizeof record->bytes> answer{};
    std::copy(head, head + BX_IND_DPV1_HEAD, answer.begin());
    uint8_t data_len = 0;
    if (head[BX_IND_DPV1_FUNCTION] == BX_DPV1_READ) {
      data_len = std::min(record->len, head[BX_IND_DPV1_LENGTH]);
      std::copy(record->bytes.begin(), record->bytes.begin() + data_len,
                answer.begin() + BX_IND_DPV1_HEAD);
    } else {
      if (!record->writable) return refuse(ref, kAccessDenied);
      if (written_len != record->len) return refuse(ref, kWriteLength);
      std::copy(written, written + written_len, record->bytes.begin());
    }
    answer[BX_IND_DPV1_LEN1] = data_len;
    say("%s %s slot %u index %u: %u bytes\n",
        head[BX_IND_DPV1_C2_CONNECTION] != 0 ? "class-2" : "DP-V1",
        head[BX_IND_DPV1_FUNCTION] == BX_DPV1_READ ? "read" : "write", head[BX_IND_DPV1_SLOT],
        head[BX_IND_DPV1_INDEX],
        head[BX_IND_DPV1_FUNCTION] == BX_DPV1_READ ? data_len : written_len);
    ok("DPS_set_resp",
       DPS_set_resp(handle_, ref, uint16_t(BX_IND_DPV1_HEAD + data_len), answer.data(), &err_));
  }

  // The DP-V1 error answer: two zero bytes, then decode, Error_Code_1 and Error_Code_2.
  void refuse(uint32_t ref, uint8_t code_1) {
    const uint8_t answer[] = {0, 0, kDecodeDpv1, code_1, 0};
    say("DP-V1 refused: %02X %02X 00\n", kDecodeDpv1, code_1);
    ok("DPS_set_resp", DPS_set_resp(handle_, ref, sizeof answer, answer, &err_));
  }

  // The application's work: inputs are the outputs inverted, moved whole by the board's calls.
  void exchange_io() {
    std::array<uint8_t, DPS_MAX_DATA_LEN> outputs{}, inputs{};
    uint32_t result = bx_read_outputs(io_, outputs.data(), out_len_);
    std::transform(outputs.begin(), outputs.end(), inputs.begin(),
                   [](uint8_t b) { return uint8_t(~b); });
    if (result == 0) result = bx_write_inputs(io_, inputs.data(), in_len_);
    if (result != 0) {
      say("board I/O call: result 0x%X\n", unsigned(result));
      ++errors_;
    }
  }

  uint32_t handle_ = 0;
  int32_t io_ = 0;
  uint16_t in_len_ = 0, out_len_ = 0;
  dps_error err_{};
  int errors_ = 0;
  bool class2_done_ = false;  // the class-2 master aborted its connection
};

}  // namespace

int main() {
  Server server;
  const bool served = server.open() && server.serve();
  const bool closed = server.close();
  say("%s, %d errors\n", served ? "done" : "gave up", server.errors());
  return served && closed && server.errors() == 0 ? 0 : 1;
}
