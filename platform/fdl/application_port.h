/* SPDX-License-Identifier: Apache-2.0 */
// The DP slave engine's one door to the board side: the open's parameters, the I/O areas, the
// diagnosis, the events for the application and the values the status image shows.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "fdl/class2_codes.h"
#include "fdl/dp_alarms.h"
#include "fdl/dp_codes.h"

namespace fdl {

// dps_state of the status image.
enum class DpsState : uint16_t { offline = 0, wait_prm = 1, wait_cfg = 2, data_exch = 3 };

// state of the status image: where the line is.
enum class LineState : uint16_t { offline = 0, baud_search = 1, baud_found = 2 };

// baud_rate of the status image.
enum class BaudRate : uint16_t {
  b9k6 = 0,
  b19k2 = 1,
  b45k45 = 2,
  b93k75 = 3,
  b187k5 = 4,
  b500k = 5,
  b1m5 = 6,
  b3m = 7,
  b6m = 8,
  b12m = 9,
  unknown = 0xFF,
};

// What the engine takes from the open when it starts.
struct SlaveParameters {
  uint8_t station_addr = 126;
  uint16_t ident_number = 0;
  bool addr_change = false;  // the master may set a new address (Set_Slave_Add)
  bool no_add_chg = false;   // an earlier Set_Slave_Add forbade further changes
  bool fail_safe = false;    // takes a Data_Exchange without outputs from a fail-safe master
  bool alarms = false;       // the application raises DP-V1 alarms
  uint8_t cfg_len = 0;
  std::array<uint8_t, 244> cfg{};
  // The most a configuration of the master's may announce; the open's own always fits.
  uint8_t max_input_len = 244;
  uint8_t max_output_len = 244;
  uint8_t max_cfg_len = 244;
  // Class-2 connections the slave offers at once (1 to c2::kMaxConnections).
  uint8_t c2_connections = c2::kDefaultConnections;
};

// The application's diagnosis: its diag_state bits (dp::kDiagState*) and its blocks.
struct UserDiagnosis {
  uint8_t diag_state = 0;
  uint8_t len = 0;
  std::array<uint8_t, dp::kMaxUserDiag> blocks{};
};

struct Dpv1Request {
  bool write = false;  // else read
  uint8_t slot = 0;
  uint8_t index = 0;
  uint8_t length = 0;  // read: most bytes wanted; write: bytes in data
  std::span<const uint8_t> data;
};

// Class-2 connections (MSAC_C2): what the engine tells the board of them. Spans are valid
// during the call only.
struct C2Initiate {
  uint8_t connection;                // 1 to the number the slave offers
  uint8_t master;                    // the class-2 master's address
  uint8_t sap;                       // the connection's SAP at the slave
  uint8_t master_sap;                // the master's SAP of the connection
  std::span<const uint8_t> request;  // the Initiate request from Send_Timeout on
};

struct C2Request {
  uint8_t connection;
  uint8_t function;  // c2::kRead, c2::kWrite or c2::kDataTransport
  uint8_t slot;
  uint8_t index;
  uint8_t length;  // Read: most bytes wanted; Write, Data_Transport: bytes in data
  std::span<const uint8_t> data;
};

struct C2Abort {
  uint8_t connection;
  uint8_t master;
  uint8_t subnet;
  uint8_t instance_reason;  // instance (bits 4, 5) and reason code (bits 0 to 3)
  bool by_master;           // the master's Abort; else the slave closed the connection
};

// Implemented by the board side. The engine calls it from its own calls (start, receive, poll,
// the answers), never from elsewhere. The three indications that want an answer (Set_Prm,
// Chk_Cfg, DP-V1) are answered through DpSlave::answer_prm, answer_cfg, answer_dpv1 or
// refuse_dpv1, inside the indication or any time later; until then the master is kept waiting
// the PROFIBUS way (see README.md).
class ApplicationPort {
 public:
  virtual SlaveParameters parameters() = 0;

  // The input area: exactly inputs.size() bytes (the configuration's input length).
  virtual void read_inputs(std::span<uint8_t> inputs) = 0;
  // The output area: the configuration's output length, or the whole area (all zero) when the
  // outputs go to their safe state.
  virtual void write_outputs(std::span<const uint8_t> outputs) = 0;

  virtual UserDiagnosis diagnosis() = 0;
  // True while the application has set diagnosis that the master has not fetched.
  virtual bool new_diagnosis() = 0;
  // The master that owns the slave has fetched the diagnosis.
  virtual void diagnosis_fetched() = 0;

  // Set_Prm passed the DP checks: the user parameterisation (bytes 7 on) to accept or refuse.
  virtual void prm_indication(std::span<const uint8_t> user_prm) = 0;
  // Chk_Cfg is well formed and within the open's limits: the application accepts or refuses
  // it; an accepted one becomes the configuration in force with its I/O lengths.
  virtual void cfg_indication(std::span<const uint8_t> cfg) = 0;
  virtual void dpv1_indication(const Dpv1Request& request) = 0;
  // A Global_Control for this slave's group: shows as gc_cmd and reaches the application.
  virtual void global_control(uint8_t control_command, uint8_t group_select) = 0;
  // Set_Slave_Add took effect; the board keeps the address for the next start.
  virtual void address_changed(uint8_t new_addr, bool no_add_chg,
                               std::span<const uint8_t> rem_slave_data) = 0;

  virtual void publish_dps_state(DpsState state) = 0;
  virtual void publish_line(LineState state, BaudRate baud_rate) = 0;

  // DP-V1 alarms: the owner acknowledged this outstanding alarm (Alarm_Ack).
  virtual void alarm_acknowledged(const AlarmBlock& alarm) = 0;
  // Class-2 connections. An Initiate the slave accepted opened a connection: it wants no
  // answer, and DpSlave::abort_c2 closes the connection whenever the application wants.
  virtual void c2_initiate(const C2Initiate& initiate) = 0;
  // Read, Write or Data_Transport on an open connection: answered with DpSlave::answer_c2 or
  // refuse_c2, inside the indication or any time later.
  virtual void c2_request(const C2Request& request) = 0;
  // An open connection closed: the master's Abort, its send timeout, a fault in the master's
  // requests, or the application's own abort_c2.
  virtual void c2_abort(const C2Abort& abort) = 0;

 protected:
  ~ApplicationPort() = default;
};

}  // namespace fdl
