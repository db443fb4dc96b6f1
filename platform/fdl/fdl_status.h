/* SPDX-License-Identifier: Apache-2.0 */
// The answer to Request FDL Status: the station type in bits 4 and 5 of the response's FC.
#pragma once

#include <cstdint>

#include "fdl/fdl_codes.h"

namespace fdl {

inline constexpr uint8_t kFcStationTypeShift = 4;
inline constexpr uint8_t kFcStationTypeMask = 0x30;

enum class StationType : uint8_t {
  slave = 0,             // a passive station
  master_not_ready = 1,  // a master still listening, not ready to take the token
  master_ready = 2,      // a master ready to enter the logical token ring
  master_in_ring = 3,    // a master in the ring
};

inline constexpr uint8_t status_fc(StationType type, ResponseCode code = ResponseCode::ok) {
  return static_cast<uint8_t>((static_cast<uint8_t>(type) << kFcStationTypeShift) |
                              static_cast<uint8_t>(code));
}

inline constexpr StationType station_type(uint8_t response_fc) {
  return static_cast<StationType>((response_fc & kFcStationTypeMask) >> kFcStationTypeShift);
}

}  // namespace fdl
