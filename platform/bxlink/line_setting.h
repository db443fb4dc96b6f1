// Which line a board's slaves answer on: the in-memory link (the default), a serial device at
// a baud rate, or a pseudo-terminal, chosen by the environment variable BXLINK_LINE_<BOARD>.
#pragma once

#include <cstdint>
#include <string>

#include "fdl/application_port.h"

namespace bxsim {

struct LineSetting {
  enum class Kind { memory, device, pty };
  Kind kind = Kind::memory;
  std::string path;  // the device, or the symlink to make for the pseudo-terminal (may be empty)
  uint32_t baud = 19200;
  fdl::BaudRate rate = fdl::BaudRate::b19k2;
};

// The variable that holds a board's setting: BXLINK_LINE_ and the name in capitals, each
// character other than a letter or digit as '_'.
std::string line_variable(const std::string& board);

// The setting the value describes (null: the in-memory link). A malformed value gives the
// in-memory link and a text for error.
LineSetting parse_line_setting(const char* value, std::string& error);

// The time without a character after which the line counts as idle: 33 bit times, at least
// 2 ms (a user-space reader sees no finer gaps).
int idle_gap_ms(uint32_t baud);

}  // namespace bxsim
