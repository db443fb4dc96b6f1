// SPDX-License-Identifier: Apache-2.0
// The plant file: one INI section per simulated slave, read whole and checked before any slave
// opens, so a mistake stops the program with FILE:LINE and nothing on the bus.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gsd/gsd.h"
#include "gsd/modules.h"

enum class InputRule { echo, invert, counter, constant, zero };

struct PlantRecord {
  uint8_t slot, index;
  std::vector<uint8_t> bytes;  // a read answers them, a write replaces them
};

struct PlantSlave {
  std::string name;
  uint16_t station = 0, ident = 0;
  std::vector<uint8_t> config;
  bool any_user_prm = true;  // no user_prm key: every parameterisation is accepted
  std::vector<uint8_t> user_prm;
  InputRule inputs = InputRule::zero;
  std::vector<uint8_t> constant;  // the inputs of InputRule::constant
  std::vector<uint8_t> diag;      // empty: no extended diagnosis
  std::vector<PlantRecord> records;
  bool close_on_watchdog = false;
  bool fail_safe = false;
  std::vector<uint8_t> alarm_types;  // the DP-V1 alarm types it raises; opened with alarms if any
  // A modular slave: the modules a Chk_Cfg may be put together from, besides config itself.
  std::vector<std::vector<uint8_t>> modules;
  size_t max_modules = 244;
  uint16_t in_len = 0, out_len = 0;  // from the configuration, as the library counts them
  // Class-2 connections offered at once (DPS_open's open_option); 0: the board's default.
  uint16_t class2_connections = 0;
  // A slave made from its device's GSD file (gsd = FILE, modules = "NAME", ...): the file read,
  // its modules in slot order. It holds Set_Prm and Chk_Cfg to the file (gsd_checks.h), but a
  // section's own config key keeps the plain Chk_Cfg rule and its user_prm key the plain
  // Set_Prm one.
  std::string gsd_file;
  std::vector<std::string> gsd_module_names;
  std::optional<gsd::Gsd> gsd;
  gsd::ModuleList gsd_modules;
  bool gsd_checks_prm = false, gsd_checks_cfg = false;
};

// Whether the slave takes CFG: config itself, or at most max_modules of its modules in a row.
bool accepts_config(const PlantSlave& slave, const std::vector<uint8_t>& cfg);

constexpr size_t kMaxPlantSlaves = 32;

// Reads PATH into PLANT; on a fault returns false with ERROR as "PATH:LINE: what is wrong".
bool read_plant(const char* path, std::vector<PlantSlave>& plant, std::string& error);
