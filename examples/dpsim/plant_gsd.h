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
       class2_connections = false;
};

// SLAVE from its GSD file (gsd_file, relative to DIR) and module names; false with WHY.
bool take_gsd(PlantSlave& slave, const std::string& dir, const GsdKeysGiven& given,
              std::string& why);

// The GSD file of each slave of PLANT that has none, as DIR/NAME.gsd; false with ERROR at the
// first that cannot be written. Each file written is told on standard output.
bool write_plant_gsd(const std::string& dir, const std::vector<PlantSlave>& plant,
                     std::string& error);
