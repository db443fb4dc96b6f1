// SPDX-License-Identifier: Apache-2.0
// The fields of a DP service's data, one text line each: Set_Prm's header, the configuration
// identifiers of Chk_Cfg and Get_Cfg, the diagnosis, Global_Control, Set_Slave_Add, DP-V1.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fdldump {

// Bytes as upper-case hex pairs, separated by blanks.
std::string hex(std::span<const uint8_t> bytes);

// The fields of the service's data (request: sent by the master); none for a service whose
// data has no fields of its own (Data_Exchange) or that carries none.
std::vector<std::string> dp_fields(const std::string& service, bool request,
                                   std::span<const uint8_t> data);

// The configuration identifiers, one line each.
std::vector<std::string> cfg_fields(std::span<const uint8_t> cfg);

}  // namespace fdldump
