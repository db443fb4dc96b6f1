// SPDX-License-Identifier: Apache-2.0
// A copy of a capture whose header names the user link type 147 (USER0) in place of 257: the
// records stay as they are, for a Wireshark that knows no link type 257.
#pragma once

#include <cstdint>
#include <string>

namespace fdldump {

inline constexpr uint32_t kLinkTypeProfibusDl = 257;
inline constexpr uint32_t kLinkTypeUser0 = 147;

// Writes OUT; false, with a text for error, when IN is no capture of either link type or OUT
// cannot be written.
bool write_user0(const std::string& in, const std::string& out, std::string& error);

}  // namespace fdldump
