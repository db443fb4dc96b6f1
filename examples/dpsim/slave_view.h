// SPDX-License-Identifier: Apache-2.0
// What one slave shows of itself to the status table and the web view: a copy its own thread
// makes under a lock, so a reader on another thread never sees it half-written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SlaveView {
  std::string name;
  uint16_t station = 0;
  uint16_t state = 0;  // BX_DPS_*
  bool on_bus = true;
  int data_exch = 0;  // entries into Data_Exch
  std::vector<uint8_t> inputs, outputs, diag;
  uint32_t late_ms = 0;        // replies sent this late (0: on time)
  uint32_t corrupt_asked = 0;  // replies asked to go out with a wrong FCS, in all
  bool has_alarms = false;     // the plant section lists alarm types
  int alarms_outstanding = 0;
  int c2_open = 0;  // class-2 connections open
  int owner = -1;   // the master whose Set_Prm it took last, as the capture shows; -1: unknown
};

// The DP state's name: Offline, Wait_Prm, Wait_Cfg, Data_Exch.
const char* state_name(uint16_t state);
// Bytes as upper-case hex pairs separated by blanks; "" for none.
std::string hex_text(const std::vector<uint8_t>& bytes);
// The faults in force, as the status table shows them: "off, late 50 ms, corrupt 3" or "".
std::string faults_text(const SlaveView& view);
