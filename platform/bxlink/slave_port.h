/* SPDX-License-Identifier: Apache-2.0 */
// One slave instance's DP engine wired to the board: the open's parameters, the status image,
// the diagnosis of OPC_DIAG, and the indications the application answers with OPC_RESPONSE.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "bus/medium.h"
#include "bus/station.h"
#include "bxlink/board_block.h"
#include "bxlink/bxlink_io.h"
#include "fdl/dp_slave.h"

namespace bxsim {

struct Sim;
struct Instance;

// The engine's parameters from an OPC_OPEN data area; none for a station address above 126,
// which no master can reach.
std::optional<fdl::SlaveParameters> parameters_of_open(const RequestBlock& open);
// The class-2 connections an open's open_option asks for (slave_port_class2.cpp).
uint8_t c2_connections_of(uint16_t open_option);

class SlavePort final : public fdl::ApplicationPort, public bus::Station {
 public:
  SlavePort(Sim& sim, Instance& instance, const fdl::SlaveParameters& params);

  // OPC_START on a slave that is not running, OPC_STOP and OPC_CLOSE on one that is: it
  // attaches to the medium of its board's line, and leaves it.
  void start(bus::Medium& medium, uint64_t now_ms);
  void stop();
  bool running() const { return start_order_ != 0; }
  // Smaller for a slave started earlier; 0 while not running.
  uint64_t start_order() const { return start_order_; }
  fdl::DpSlave& engine() { return slave_; }
  ~SlavePort() override;

  // OPC_DIAG: the diagnosis the master reads from now on, and the alarm it raises; 0, or the
  // board's refusal of an alarm (the diagnosis in force stays then).
  uint32_t take_diagnosis(const RequestBlock& block);
  // OPC_RESPONSE accepted: the answer to one of this slave's indications (others are ignored).
  void take_response(const RequestBlock& block);
  // Writes the values this slave published into the image: it shows in the image from now on.
  void show();
  // The application's I/O calls: the first bytes of the slave's outputs, and of its inputs.
  void copy_outputs(std::span<uint8_t> to) const;
  void take_inputs(std::span<const uint8_t> from);

  // Station
  std::span<const uint8_t> hear(std::span<const uint8_t> bytes, uint64_t now_ms) override {
    return slave_.receive(bytes, now_ms);
  }
  uint8_t min_tsdr() const override { return slave_.min_tsdr(); }
  void idle() override { slave_.discard_partial(); }

  // ApplicationPort
  fdl::SlaveParameters parameters() override { return params_; }
  void read_inputs(std::span<uint8_t> inputs) override;
  void write_outputs(std::span<const uint8_t> outputs) override;
  fdl::UserDiagnosis diagnosis() override { return diag_; }
  bool new_diagnosis() override { return new_diag_; }
  void diagnosis_fetched() override { new_diag_ = false; }
  void prm_indication(std::span<const uint8_t> user_prm) override;
  void cfg_indication(std::span<const uint8_t> cfg) override;
  void dpv1_indication(const fdl::Dpv1Request& request) override;
  void global_control(uint8_t control_command, uint8_t group_select) override;
  void address_changed(uint8_t new_addr, bool no_add_chg,
                       std::span<const uint8_t> rem_slave_data) override;
  void publish_dps_state(fdl::DpsState state) override;
  void publish_line(fdl::LineState state, fdl::BaudRate baud_rate) override;
  void alarm_acknowledged(const fdl::AlarmBlock& alarm) override;

  // Class-2 connections (slave_port_class2.cpp).
  void c2_initiate(const fdl::C2Initiate& initiate) override;
  void c2_request(const fdl::C2Request& request) override;
  void c2_abort(const fdl::C2Abort& abort) override;
  uint8_t c2_open() const { return slave_.c2_open(); }

 private:
  // The kinds whose indications want an answer, by their index in refs_.
  enum Answered { kPrm, kCfg, kDpv1, kAnswered };

  // The reference the next raise hands out.
  uint32_t next_ref(uint32_t kind) const;
  // stream: 0, or the class-2 connection the indication belongs to, whose own it replaces.
  void raise(uint32_t kind, std::span<const uint8_t> data, bool replaces = true,
             uint8_t stream = 0);
  void raise_answered(Answered which, uint32_t kind, std::span<const uint8_t> data);
  bool shows_in_image() const;
  void put_image(uint32_t offset, uint16_t value);
  // An answer to a class-2 indication, taken; false when the reference is none of those.
  bool take_c2_response(uint32_t ref, bool positive, std::span<const uint8_t> answer);

  Sim& sim_;
  Instance& instance_;
  fdl::DpSlave slave_{*this};
  fdl::SlaveParameters params_;
  uint8_t opened_at_;  // the station address of the open, which names it in moved_addresses
  uint64_t start_order_ = 0;
  bus::Medium* medium_ = nullptr;  // while running
  uint32_t next_seq_ = 1;
  std::array<uint32_t, kAnswered> refs_{};  // reference of the newest indication, 0: none
  // Per class-2 connection (index 1 to N): its Initiate's reference and its request's.
  struct C2Refs {
    uint32_t initiate = 0;
    uint32_t request = 0;
  };
  std::array<C2Refs, fdl::c2::kMaxConnections + 1> c2_refs_{};

  fdl::UserDiagnosis diag_{};
  bool new_diag_ = false;
  // What the slave last published, for the image while it shows there.
  uint16_t dps_state_ = 0;
  uint16_t line_state_ = 0;
  uint16_t baud_rate_ = 0;
  uint16_t gc_cmd_ = 0;
  // The slave's I/O areas; the image mirrors them while the slave shows there.
  std::array<uint8_t, BX_IO_SIZE> inputs_{};
  std::array<uint8_t, BX_IO_SIZE> outputs_{};
};

}  // namespace bxsim
