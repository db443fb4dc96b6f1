// SPDX-License-Identifier: Apache-2.0
// One simulated slave of the plant on a board of its own: it opens, answers its master as the
// plant file says, and prints each state change and event on a line of its own, prefixed with
// its name.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "dpslave.h"
#include "gsd_checks.h"
#include "plant.h"
#include "slave_view.h"

// --quiet: only state changes, faults and the summaries are printed.
void set_quiet(bool on);

class SimSlave {
 public:
  SimSlave(const PlantSlave& plant, std::string board) : plant_(plant), board_(std::move(board)) {}

  bool open();
  // Serves the master until STOP is set (or the watchdog closes the slave, when it says so).
  void serve(const std::atomic<bool>& stop);
  void close();
  void summary();
  const std::string& name() const { return plant_.name; }
  // Hands the slave a command from another thread; its own thread carries it out.
  void post(const Command& command);
  // A copy of what it shows, for a reader on any thread.
  SlaveView view() const;

 private:
  bool ok(const char* call, uint32_t result);
  bool board_ok(const char* call, uint32_t result);
  void next_indication();
  void on_prm(uint32_t ref, const uint8_t* data, uint16_t len);
  void on_cfg(uint32_t ref, const uint8_t* data, uint16_t len);
  void on_dpv1(uint32_t ref, const uint8_t* head, uint16_t len);
  void refuse_dpv1(uint32_t ref, uint8_t code_1, const char* why);
  void answer(uint32_t ref, const uint8_t* data, uint16_t len);
  void exchange_io();
  // Returns false when the slave is done (closed after a watchdog stop).
  bool follow_state();
  void carry_out_commands();
  void carry_out(const Command& command);
  void replace_diag(const std::vector<uint8_t>& diag);
  void raise_alarm(const Command& command);
  void on_alarm_ack(const uint8_t* data, uint16_t len);
  std::string alarm_summary() const;
  // Class-2 connections.
  void on_c2_initiate(uint32_t ref, const uint8_t* data, uint16_t len);
  void on_c2_abort(uint32_t ref, const uint8_t* data, uint16_t len);
  void on_transport(uint32_t ref, const uint8_t* head, uint16_t len);
  void c2_summary();
  void publish_view();

  PlantSlave plant_;                     // its own copy: DP-V1 writes replace its records
  std::optional<GsdChecks> gsd_checks_;  // a slave made from a GSD file, on plant_.gsd
  std::string board_;
  uint32_t handle_ = 0;
  int32_t io_ = 0;
  bool opened_ = false;
  uint16_t state_ = 0;
  uint32_t counter_ = 0;
  // The lengths of the configuration in force: config's after a start, then the accepted one's.
  uint16_t in_len_ = 0, out_len_ = 0;
  uint8_t next_alarm_seq_ = 0;           // 0 to 31
  std::vector<Command> waiting_alarms_;  // raised before Data_Exch: they go when it is reached
  int alarms_outstanding_ = 0;           // raised and not acknowledged, as far as this slave heard
  bool on_bus_ = true;
  std::array<uint8_t, DPS_MAX_DATA_LEN> last_outputs_{}, last_inputs_{};
  uint32_t late_ms_ = 0, corrupt_asked_ = 0;
  mutable std::mutex view_lock_;
  SlaveView view_;  // under view_lock_
  std::mutex mail_lock_;
  std::vector<Command> mail_;  // under mail_lock_
  dps_error err_{};
  struct Counts {
    int prm = 0, prm_refused = 0, cfg = 0, cfg_refused = 0, data_exch = 0, gc = 0, reads = 0,
        writes = 0, dpv1_refused = 0, watchdog = 0, alarms = 0, alarm_acks = 0, errors = 0;
  } counts_;
  struct C2Counts {
    int open = 0, opened = 0, transports = 0;
  } c2_;
};
