/* SPDX-License-Identifier: Apache-2.0 */
// A station's modules in slot order: chosen by name, their configuration, and whether a
// configuration a master sends is a row of the GSD's modules that the station takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gsd/gsd.h"

namespace gsd {

// Indexes into Gsd::modules, in slot order.
using ModuleList = std::vector<size_t>;

// A module list as a plant or master file writes it: quoted names separated by commas
// ("8 DI", "2 AI"); none for a compact station. False with WHY otherwise.
bool parse_module_names(std::string_view text, std::vector<std::string>& names, std::string& why);

// The modules NAMES name (the GSD's bytes or their UTF-8 form), checked by check_module_list.
// A compact station with one module takes no names. False with ERROR ("press.gsd has no
// module \"x\"") otherwise.
bool select_modules(const Gsd& gsd, std::span<const std::string> names, ModuleList& modules,
                    std::string& error);

// The configuration of MODULES: their bytes one after the other.
std::vector<uint8_t> module_config(const Gsd& gsd, const ModuleList& modules);

// Whether the station takes MODULES: at least one, at most Max_Module (a compact station:
// one), their inputs, outputs and both within Max_Input_Len, Max_Output_Len and Max_Data_Len.
// False with WHY ("5 modules, Max_Module is 4").
bool check_module_list(const Gsd& gsd, const ModuleList& modules, std::string& why);

// Whether CFG is a row of the GSD's modules that check_module_list takes; MODULES is that row,
// the one of fewest modules (of equal rows, the one of the modules first in the file). False
// with WHY ("from byte 2 on (55 21), no module of the GSD fits").
bool match_config(const Gsd& gsd, std::span<const uint8_t> cfg, ModuleList& modules,
                  std::string& why);

}  // namespace gsd
