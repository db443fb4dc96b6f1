// SPDX-License-Identifier: Apache-2.0
// Commands on dpsim's standard input, to put faults on a running plant: one a line,
//   off NAME | on NAME | diag NAME HEX... | inputs NAME HEX... | late NAME MS |
//   corrupt NAME N | status
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Command {
  enum class Verb { off, on, diag, inputs, late, corrupt, status } verb;
  enum class Takes { nothing, bytes, number };
  std::string name;  // empty for status: every slave
  std::vector<uint8_t> bytes;
  uint32_t number;  // late's MS, corrupt's N
};

extern const char kCommandHelp[];

// Reads one line; false with WHY set when it is no command.
bool parse_command(const std::string& line, Command& command, std::string& why);
