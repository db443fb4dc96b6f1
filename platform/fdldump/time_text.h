// SPDX-License-Identifier: Apache-2.0
// A record's time as fdldump prints it: seconds since the first record, to the microsecond.
#pragma once

#include <cstdint>
#include <string>

namespace fdldump {

// Right-aligned in 13 columns ("     0.020322"); a record stamped before the first (the clock of
// the tool that wrote the file stepped back) gets a minus sign ("    -1.500000").
std::string time_since(uint64_t first_us, uint64_t time_us);

}  // namespace fdldump
