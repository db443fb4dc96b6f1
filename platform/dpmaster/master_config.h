/* SPDX-License-Identifier: Apache-2.0 */
// What the simulated DP master sends: the slave's address and identity, the parameterisation
// and configuration, the watchdog, the cycles and the DP-V1 requests. Read from a small text
// file (README.md); the defaults are those of the demo slave.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dpmaster {

using Bytes = std::vector<uint8_t>;

struct Dpv1Target {
  uint8_t slot = 0;
  uint8_t index = 0;
  uint8_t length = 0;  // read: most bytes wanted
  Bytes data;          // write: the bytes written
};

struct MasterConfig {
  std::string name;    // the slave's name in a file of several ("[slave NAME]"), else empty
  uint8_t master = 1;  // the master's own station address
  // The target rotation time in bit times when other masters share the bus: the master then
  // passes the token with them; 0, alone on the bus, it sends whenever it likes.
  uint32_t ttr = 0;
  uint8_t hsa = 126;    // the highest station address: the token ring's GAP ends there
  uint8_t station = 5;  // the slave's
  uint16_t ident = 0x1234;
  Bytes user_prm{0x80, 0x00, 0x00, 0xAB, 0xCD};  // DPV1_Status_1 to 3 (DP-V1 on), two own bytes
  Bytes cfg{0x13, 0x23};                         // 4 input bytes, 4 output bytes
  uint8_t wd_fact_1 = 10;                        // watchdog: 10 x 10 x 10 ms = 1 s
  uint8_t wd_fact_2 = 10;
  uint8_t min_tsdr = 11;
  uint8_t group = 0x01;
  unsigned cycles = 8;                // output patterns the inputs must echo
  unsigned hold_cycles = 3;           // exchanges while Sync or Freeze holds
  unsigned cycle_ms = 20;             // pause between two exchanges
  uint8_t echo_xor = 0xFF;            // inputs[i] == outputs[i] ^ echo_xor
  unsigned start_timeout_ms = 10000;  // how long the slave may take to appear on the line
  unsigned answer_timeout_ms = 5000;  // how long the application may take for anything else
  Dpv1Target dpv1_read{1, 1, 8, {}};
  Dpv1Target dpv1_write{1, 2, 0, {0x01, 0x02}};
  // DP-V1 alarms the master takes: DPV1_Status_2's enable bits and DPV1_Status_3's Alarm_Mode,
  // added to user_prm's second and third bytes in the Set_Prm.
  uint8_t alarm_enable = 0;
  uint8_t alarm_mode = 0;

  // The class-2 master (class = 2, dpmaster --class2): it reads dpv1_read and writes
  // dpv1_write over a connection of its own with this Send_Timeout, transports data, idles and
  // checks the slave's send timeout on a second connection.
  unsigned master_class = 1;
  uint16_t c2_send_timeout = 300;  // 10 ms units: 3 s
  Dpv1Target c2_transport{1, 1, 3, {0x01, 0x02, 0x03}};
  unsigned c2_idles = 3;
  bool c2_timeout_check = true;

  // From a device's GSD file (gsd = FILE): the ident, the Set_Prm's user parameters (the
  // defaults with the prm.NAME settings) and the Chk_Cfg of the modules named, as a master's
  // configuration tool builds them; ident, user_prm and cfg given as keys keep their values.
  std::string gsd;  // as written; relative to the configuration file's folder
  unsigned gsd_line = 0;
  std::vector<std::string> gsd_modules;
  std::vector<std::pair<std::string, std::string>> gsd_prm;  // NAME, VALUE
  bool ident_given = false, user_prm_given = false, cfg_given = false;

  uint32_t watchdog_ms() const { return uint32_t{wd_fact_1} * wd_fact_2 * 10; }
  // The user parameters the Set_Prm carries: user_prm with the alarm settings in place.
  Bytes set_prm_user_bytes() const;
};

// A number as the configuration and the program's options take it: decimal, or hex after 0x.
// False for anything else ("abc", "12x", ""); a negative or too large number reads as
// ULONG_MAX, out of every range.
bool parse_number(const std::string& word, unsigned long& out);

// Reads "key = value" lines over the defaults; '#' starts a comment. False, with "line N: " and
// what is wrong in error, for an unknown key or a value out of range, or a GSD file (looked for
// in DIR when relative) that cannot give what it names.
bool parse_master_config(const std::string& text, MasterConfig& config, std::string& error,
                         const std::string& dir = "");

// The same, from a file: its errors read "PATH:N: ..." (the compiler's way, for editors), or
// "PATH: ..." for one of no line.
bool load_master_config(const std::string& path, MasterConfig& config, std::string& error);

// Several slaves: the lines before the first "[slave NAME]" hold what all share (and `master`),
// each section one slave over them. A file without sections is one unnamed slave. False, with
// "line N: ..." in error (from a file "PATH:N: ..."), also for two slaves of one name or one
// address.
bool parse_master_plan(const std::string& text, std::vector<MasterConfig>& slaves,
                       std::string& error, const std::string& dir = "");
bool load_master_plan(const std::string& path, std::vector<MasterConfig>& slaves,
                      std::string& error);

}  // namespace dpmaster
