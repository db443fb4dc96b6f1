/* SPDX-License-Identifier: Apache-2.0 */
// The user parameters (Set_Prm from byte 7 on) of a station with its modules: the station's
// part, then each module's in slot order. A master builds them from the constants and the
// defaults; a slave checks a master's against the GSD. Bytes count from 0, the first user
// parameter byte, as the GSD's offsets do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gsd/gsd.h"
#include "gsd/modules.h"

namespace gsd {

// A value for the parameters of one name (an ExtUserPrmData's): a number (decimal, 0x hex, or
// negative for a signed one) or one of its PrmText texts.
struct PrmSetting {
  std::string name;
  std::string value;
};

// The length of the user parameters of MODULES.
size_t user_prm_length(const Gsd& gsd, const ModuleList& modules);

// The user parameters of MODULES: the constants, every parameter at its default, then each
// setting in every parameter of its name. False with ERROR when they pass
// Max_User_Prm_Data_Len, or a setting names no parameter or a value its parameter does not
// allow ("prm \"speed\" = 300: allowed 0-255").
bool build_user_prm(const Gsd& gsd, const ModuleList& modules, std::span<const PrmSetting> settings,
                    std::vector<uint8_t>& prm, std::string& error);

// The user parameter bytes DPV1_Status_1 to 3 of a DP-V1 slave.
inline constexpr size_t kDpv1StatusBytes = 3;

// Whether PRM are user parameters that the GSD allows for MODULES: their length, each
// parameter within its range or list, the constants around them (but in a DP-V1 slave's
// DPV1_Status bytes, whose bits the master sets and the DP engine checks). False with WHY for the
// first fault: "byte 4 bits 2-3 = 3, allowed 0-1 (\"dummy feature 2\")", with ", module 2 \"name\""
// after the parameter's name for one of a module; "byte 2 = 0x05, constant 0x01" (with
// " in mask 0xF3" when parameters take the other bits); "7 bytes of user parameters, the GSD
// makes 8 for these modules".
bool check_user_prm(const Gsd& gsd, const ModuleList& modules, std::span<const uint8_t> prm,
                    std::string& why);

}  // namespace gsd
