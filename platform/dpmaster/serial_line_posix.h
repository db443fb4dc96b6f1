/* SPDX-License-Identifier: Apache-2.0 */
// The master's end of a serial device or pseudo-terminal: raw 8E1 at a PROFIBUS rate.
#pragma once

#include <memory>
#include <string>

#include "dpmaster/master_line.h"

namespace dpmaster {

// Null, with a text for error, when the device does not open or the rate is none of 9600,
// 19200, 45450, 93750 and 187500.
std::unique_ptr<MasterLine> open_serial_line(const std::string& path, uint32_t baud,
                                             std::string& error);

}  // namespace dpmaster
