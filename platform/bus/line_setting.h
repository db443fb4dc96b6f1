/* SPDX-License-Identifier: Apache-2.0 */
// Which line a medium carries: the in-memory line (the default), a serial device at a baud
// rate, a pseudo-terminal, or another medium's line, as a text such as "pty,/tmp/line,187500".
#pragma once

#include <cstdint>
#include <string>

#include "fdl/application_port.h"

namespace bus {

struct LineSetting {
  enum class Kind { memory, device, pty, shared };
  Kind kind = Kind::memory;
  // The device, the symlink to make for the pseudo-terminal (may be empty), or the name of the
  // medium a shared one is.
  std::string path;
  uint32_t baud = 19200;
  fdl::BaudRate rate = fdl::BaudRate::b19k2;
  // Whether the medium keeps the wire's times on this line (bus/wire.h: Timing). A serial
  // device keeps them itself; the in-memory line and a pseudo-terminal only when the medium does.
  bool timed = true;
};

// Whether two settings open the same line: the same device, or the same pseudo-terminal link.
bool same_line(const LineSetting& a, const LineSetting& b);

// The setting the value describes (null: the in-memory line). A malformed value gives the
// in-memory line and a text for error.
LineSetting parse_line_setting(const char* value, std::string& error);

// The setting of a device at a baud figure: false, with a text for error, for a figure that is
// no DP rate.
bool device_setting(const std::string& path, uint32_t baud, LineSetting& setting,
                    std::string& error);

}  // namespace bus
