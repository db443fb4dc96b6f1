/* SPDX-License-Identifier: Apache-2.0 */
// The master's end of a line through the bus: a serial device or pseudo-terminal (POSIX), a
// COM port (Windows), raw 8E1 at a DP rate.
#pragma once

#include <memory>
#include <string>

#include "dpmaster/master_line.h"

namespace dpmaster {

// Null, with a text for error, when the device does not open or the rate is no DP rate. With a
// target rotation time TTR (bit times, not 0) the master shares the bus with other masters: it
// sends its requests only while it holds the token (fdl/token_ring.h), master its address and
// hsa the highest station address, where the ring's GAP ends.
std::unique_ptr<MasterLine> open_bus_line(const std::string& path, uint32_t baud,
                                          std::string& error, uint32_t ttr = 0, uint8_t master = 1,
                                          uint8_t hsa = 126);

}  // namespace dpmaster
