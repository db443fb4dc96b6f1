/* SPDX-License-Identifier: Apache-2.0 */
// Which line a board's slaves answer on: the in-memory link (the default), a serial device at
// a baud rate, a pseudo-terminal, or another board's line, chosen by the environment variable
// BXLINK_LINE_<BOARD>.
#pragma once

#include <cstdint>
#include <string>

#include "fdl/application_port.h"

namespace bxsim {

struct LineSetting {
  enum class Kind { memory, device, pty, shared };
  Kind kind = Kind::memory;
  // The device, the symlink to make for the pseudo-terminal (may be empty), or the board whose
  // line a shared one is.
  std::string path;
  uint32_t baud = 19200;
  fdl::BaudRate rate = fdl::BaudRate::b19k2;
};

// Whether two settings open the same line: the same device, or the same pseudo-terminal link.
bool same_line(const LineSetting& a, const LineSetting& b);

// The variable that holds a board's setting: BXLINK_LINE_ and the name in capitals, each
// character other than a letter or digit as '_'.
std::string line_variable(const std::string& board);

// The variable that names a board's capture file: BXLINK_CAPTURE_ and the name as above.
std::string capture_variable(const std::string& board);

// The setting the value describes (null: the in-memory link). A malformed value gives the
// in-memory link and a text for error.
LineSetting parse_line_setting(const char* value, std::string& error);

// The time without a character after which the line counts as idle: 33 bit times, at least
// 2 ms (a user-space reader sees no finer gaps).
int idle_gap_ms(uint32_t baud);

}  // namespace bxsim
