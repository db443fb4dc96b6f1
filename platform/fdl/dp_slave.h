/* SPDX-License-Identifier: Apache-2.0 */
// The DP slave: the state machine Wait_Prm -> Wait_Cfg -> Data_Exch, its services by SAP and
// the watchdog, on top of the FDL responder and the parser.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fdl/application_port.h"
#include "fdl/dp_alarms.h"
#include "fdl/dp_class2.h"
#include "fdl/fdl_station.h"
#include "fdl/io_lengths.h"
#include "fdl/parser.h"

namespace fdl {

// Time is given by the caller (milliseconds of any monotonic clock) with every call that can
// let it matter; the engine never reads a clock itself.
class DpSlave : private SapUser {
 public:
  explicit DpSlave(ApplicationPort& port) : port_(port) {}
  DpSlave(const DpSlave&) = delete;
  DpSlave& operator=(const DpSlave&) = delete;

  // Takes the open's parameters from the port and starts in Wait_Prm.
  void start(uint64_t now_ms);
  // Offline: nothing is answered until the next start.
  void stop();

  // The rate the line runs at now; the slave searches again until a valid telegram arrives.
  void set_baud_rate(BaudRate rate);

  // Feeds bytes from the line and returns the reply to the last telegram among them that wants
  // one (empty: nothing to send), valid until the next call. A master waits for each reply, so
  // a line feeds its bytes as they come and sends what comes back.
  std::span<const uint8_t> receive(std::span<const uint8_t> bytes, uint64_t now_ms);
  // The line fell idle (or a character arrived damaged): a partial telegram is dropped.
  void discard_partial() { parser_.discard_partial(); }
  // Lets the watchdog see the time without traffic.
  void poll(uint64_t now_ms);
  // The application wrote its inputs: the answer to the next Data_Exchange is made from them
  // now, so a request finds its reply ready (unless Freeze holds the inputs it took).
  void inputs_changed();

  // The application's answers to prm_indication, cfg_indication and dpv1_indication. An answer
  // concerns the newest indication of its kind; one that finds none pending is ignored.
  void answer_prm(bool accept);
  void answer_cfg(bool accept);
  // Read: the data (cut to the length the master asked for); write: data is not looked at.
  void answer_dpv1(std::span<const uint8_t> data);
  void refuse_dpv1(uint8_t error_decode, uint8_t error_code_1, uint8_t error_code_2);

  // The application raises a DP-V1 alarm (one alarm block). It is queued only while the Set_Prm
  // in force enabled alarms; the diagnosis then shows the oldest outstanding one until the owner
  // acknowledges it. While no alarm is enabled, the block is plain diagnosis: `not_enabled`
  // with `alarms_active()` false tells the board so.
  AlarmOutcome raise_alarm(std::span<const uint8_t> block);
  bool alarms_active() const { return alarms_.active(); }
  size_t outstanding_alarms() const { return alarms_.outstanding(); }

  DpsState state() const { return state_; }
  uint8_t station_addr() const { return station_.address(); }
  // The master's min TSDR in bit times: the least the line waits before sending a reply.
  uint8_t min_tsdr() const { return min_tsdr_; }
  // The configuration in force: the open's, or the last one the application accepted.
  std::span<const uint8_t> configuration() const { return {cfg_.data(), cfg_len_}; }
  IoLengths io() const { return io_; }

  // Class-2 connections (1 to the number offered): the application's answers to c2_request, and
  // its own Abort of a connection (the reason code's low four bits, instance user).
  void answer_c2(uint8_t connection, std::span<const uint8_t> data) {
    class2_.answer(connection, data);
  }
  void refuse_c2(uint8_t connection, uint8_t error_decode, uint8_t error_code_1,
                 uint8_t error_code_2) {
    class2_.refuse(connection, error_decode, error_code_1, error_code_2);
  }
  void abort_c2(uint8_t connection, uint8_t reason_code) { class2_.abort(connection, reason_code); }
  uint8_t c2_open() const { return class2_.open_count(); }

 private:
  struct ServiceEntry;
  static const ServiceEntry kServices[];
  struct IoLimits {
    IoLengths io;
    size_t cfg_len = 0;
  };

  static const ServiceEntry* service_at(uint8_t dsap);
  static bool fits_its_service(const Telegram& telegram);
  Reply serve(const Request& request) override;
  Reply slave_diag(const Request& request);
  Reply set_prm(const Request& request);
  Reply chk_cfg(const Request& request);
  Reply get_cfg(const Request& request);
  Reply rd_inp(const Request& request);
  Reply rd_outp(const Request& request);
  Reply global_control(const Request& request);
  Reply set_slave_add(const Request& request);
  Reply dpv1(const Request& request);
  Reply alarm_ack(const Request& request);
  Reply data_exchange(const Request& request);

  void handle(const Telegram& telegram);
  void enter(DpsState state);
  void release();
  void forget_parameterisation();
  void go_safe();
  void prm_fault();
  void cfg_fault();
  bool passes_dp_checks(std::span<const uint8_t> prm) const;
  bool fits_limits(std::span<const uint8_t> cfg, IoLengths& lengths) const;
  void check_cfg(std::span<const uint8_t> cfg);
  void take_prm();
  void take_outputs(std::span<const uint8_t> outputs);
  void write_outputs(std::span<const uint8_t> outputs);
  void take_inputs();
  void append_inputs(Reply& reply) const;
  void apply_clear(uint8_t command);
  void apply_sync(uint8_t command);
  void apply_freeze(uint8_t command);
  void take_new_address();
  void check_watchdog();
  void note_line();
  bool owned_by(uint8_t master) const { return master_ != dp::kNoMaster && master == master_; }
  // Locked by one master (or held by its Set_Prm still with the application): another master's
  // Set_Prm is acknowledged and changes nothing.
  bool locked_against(uint8_t master) const {
    return (master_ != dp::kNoMaster && master != master_) ||
           (prm_pending_ && master != prm_master_);
  }
  // The watchdog counts from the last request of the owner, or of the master whose Set_Prm is
  // still with the application, so a slow answer does not eat the master's time.
  bool heard_from(uint8_t master) const {
    return owned_by(master) || (prm_pending_ && master == prm_master_);
  }

  ApplicationPort& port_;
  Class2Connections class2_{port_};
  Parser parser_;
  FdlStation station_;
  SlaveParameters params_{};
  IoLimits limits_{};
  // The configuration in force and the I/O lengths it announces.
  uint8_t cfg_len_ = 0;
  std::array<uint8_t, dp::kMaxCfgLen> cfg_{};
  IoLengths io_{};
  uint64_t now_ms_ = 0;
  DpsState state_ = DpsState::offline;
  LineState line_ = LineState::offline;
  BaudRate baud_ = BaudRate::unknown;
  size_t reply_len_ = 0;
  std::array<uint8_t, kMaxTelegram> reply_{};

  // The parameterisation in force, from the Set_Prm of the master that owns the slave.
  uint8_t master_ = dp::kNoMaster;
  bool wd_on_ = false;
  uint32_t wd_ms_ = 0;
  uint64_t wd_last_ms_ = 0;
  bool freeze_req_ = false;
  bool sync_req_ = false;
  bool dpv1_enabled_ = false;
  bool fail_safe_ = false;
  uint8_t group_ident_ = 0;
  uint8_t min_tsdr_ = dp::kDefaultMinTsdr;

  AlarmQueue alarms_;
  bool alarm_news_ = false;  // an alarm the owner has not read in the diagnosis yet

  bool prm_fault_ = false;
  bool cfg_fault_ = false;
  bool not_supported_ = false;

  // Indications the application has not answered yet. A Chk_Cfg that arrives while its
  // master's Set_Prm is still with the application waits for that answer.
  bool prm_pending_ = false;
  uint8_t prm_master_ = dp::kNoMaster;
  uint8_t prm_len_ = 0;
  std::array<uint8_t, dp::kMaxPrmLen> prm_{};
  bool cfg_pending_ = false;
  uint8_t offered_cfg_len_ = 0;  // the Chk_Cfg with the application, adopted when accepted
  std::array<uint8_t, dp::kMaxCfgLen> offered_cfg_{};
  IoLengths offered_io_{};
  bool cfg_queued_ = false;
  uint8_t queued_cfg_len_ = 0;
  std::array<uint8_t, dp::kMaxCfgLen> queued_cfg_{};
  bool dpv1_pending_ = false;
  bool dpv1_ready_ = false;
  std::array<uint8_t, dp::kDpv1HeaderLen> dpv1_header_{};
  Reply dpv1_response_{};

  bool sync_mode_ = false;
  bool freeze_mode_ = false;
  bool clear_mode_ = false;  // the master is in Clear: the outputs stay safe
  bool outputs_held_ = false;
  bool outputs_safe_ = true;  // all zero, as the port's area is after the open
  std::array<uint8_t, dp::kMaxDataUnit> outputs_{};
  std::array<uint8_t, dp::kMaxDataUnit> held_outputs_{};
  // The inputs the next Data_Exchange answers: taken when the application writes them, kept
  // while frozen.
  std::array<uint8_t, dp::kMaxDataUnit> inputs_{};

  bool ssa_locked_ = false;
  bool address_pending_ = false;
  uint8_t new_address_ = 0;
  bool no_add_chg_ = false;
  uint8_t ssa_rem_len_ = 0;
  std::array<uint8_t, dp::kMaxRemSlaveData> ssa_rem_{};
};

}  // namespace fdl
