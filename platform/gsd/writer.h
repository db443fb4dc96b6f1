/* SPDX-License-Identifier: Apache-2.0 */
// A GSD file for a plain slave: a compact station of one module, its user parameters as
// constants, so that a master's configuration tool can take the slave in. read_gsd reads it
// back to the same values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gsd/gsd.h"

namespace gsd {

struct PlainSlave {
  // ISO-8859-1 texts of 1 to 32 bytes, without '"' or control characters.
  std::string vendor_name = "dpslave";
  std::string model_name;
  std::string revision = "1.0";  // also the hardware and software release
  std::string module_name;       // the one module's
  uint16_t ident_number = 0;
  std::vector<uint8_t> config;    // the module's configuration identifiers
  std::vector<uint8_t> user_prm;  // the user parameters, constants all
  uint16_t max_diag_data_len = 6;
  bool fail_safe = false;
  bool freeze_mode_supp = false, sync_mode_supp = false;
  Dpv1 dpv1;  // written when dpv1.slave
  Alarms alarms;
  std::vector<BaudRate> baud_rates;  // each rate it runs at (one of kBaudNames), its MaxTsdr
};

// The GSD file of SLAVE in TEXT. False with ERROR when a value has no place in one (a rate
// without a keyword, a configuration the configuration check refuses, too long a text).
bool write_plain_gsd(const PlainSlave& slave, std::string& text, std::string& error);

}  // namespace gsd
