// SPDX-License-Identifier: Apache-2.0
// Plant slaves and GSD files, both ways: a section that names its device's GSD file takes the
// device from it (gsd = FILE, modules = "NAME", ...), and a section without one can be written
// out as a GSD file that a master's configuration tool imports.
#pragma once

#include <string>
#include <vector>

#include "plant.h"

// The keys a section gave itself, which the GSD file does not override.
struct GsdKeysGiven {
  bool ident = false, config = false, user_prm = false, fail_safe = false, alarms = false,
       class2_connections = false, max_modules = false;
};

// SLAVE from its GSD file (gsd_file, relative to DIR) and module names; false with WHY.
bool take_gsd(PlantSlave& slave, const std::string& dir, const GsdKeysGiven& given,
              std::string& why);

// Whether a diagnosis of DIAG_LEN bytes, after the 6 standard ones, fits the Max_Diag_Data_Len
// of SLAVE's GSD file (any does without one); false with WHY.
bool diag_fits_gsd(const PlantSlave& slave, size_t diag_len, std::string& why);

// The GSD file of each slave of PLANT that has none, as DIR/NAME.gsd; false with ERROR at the
// first that cannot be written. Each file written is told on standard output.
bool write_plant_gsd(const std::string& dir, const std::vector<PlantSlave>& plant,
                     std::string& error);
