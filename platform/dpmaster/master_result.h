/* SPDX-License-Identifier: Apache-2.0 */
// What the simulated master saw of the slave, step by step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dpmaster {

using Bytes = std::vector<uint8_t>;

struct CycleRecord {
  Bytes outputs;
  Bytes inputs;  // the last inputs the slave answered with for these outputs
  bool echoed = false;
};

struct DiagBlock {
  bool alarm = false;  // a DP-V1 alarm block (device related, second byte bit 7 clear)
  Bytes bytes;
};

struct Dpv1Outcome {
  bool answered = false;  // a positive response came
  bool refused = false;   // a negative response came
  Bytes data;             // read: the data; write: the response's slot, index, length
  uint8_t error_decode = 0, error_code_1 = 0, error_code_2 = 0;

  // A negative response: CODES are its Error_Decode, Error_Code_1 and Error_Code_2.
  void refuse(const uint8_t* codes) {
    refused = true;
    error_decode = codes[0];
    error_code_1 = codes[1];
    error_code_2 = codes[2];
  }
  Bytes error() const { return {error_decode, error_code_1, error_code_2}; }
};

struct MasterResult {
  bool completed = false;  // every step passed (the cycle until stopped: it never fell out)
  std::string failed_step;
  std::string failure;

  std::vector<std::string> states;  // the slave's states as its diagnosis showed them, changes only
  bool data_exch = false;
  std::vector<CycleRecord> cycles;
  bool sync_held = false;    // outputs held between Sync and Unsync
  bool freeze_held = false;  // inputs held between Freeze and Unfreeze
  bool cleared = false;      // Clear_Data sent and the cleared outputs echoed
  std::vector<DiagBlock> diag_blocks;
  Dpv1Outcome dpv1_read;
  Dpv1Outcome dpv1_write;
  bool alarms_enabled = false;      // the Set_Prm enabled DP-V1 alarms
  std::vector<std::string> alarms;  // each one acknowledged: "process, slot 1, seq 3"
  bool watchdog_stop = false;       // the slave let go of the silent master
  unsigned retries = 0;             // requests that went unanswered (and were sent again)
  // The cycle until stopped (dpmaster --cycle): Data_Exchange requests answered, and the
  // milliseconds from the first of them to the last.
  bool cyclic = false;
  unsigned long exchanges = 0;
  uint64_t exchange_ms = 0;
  unsigned restarts = 0;  // times the slave fell out and was started up again
  bool exchanging_when_stopped = false;
  // The run failed because another master kept the slave locked: that master's address, else
  // kNotLocked (the diagnosis's "no master").
  static constexpr uint8_t kNotLocked = 0xFF;
  uint8_t locked_by = kNotLocked;
};

}  // namespace dpmaster
