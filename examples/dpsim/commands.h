// SPDX-License-Identifier: Apache-2.0
// Commands on dpsim's standard input, to put faults on a running plant: one a line,
//   off NAME | on NAME | diag NAME HEX... | inputs NAME HEX... | late NAME MS |
//   corrupt NAME N | alarm NAME TYPE SLOT [HEX...] | status
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Command {
  enum class Verb { off, on, diag, inputs, late, corrupt, alarm, status } verb;
  enum class Takes { nothing, bytes, number, alarm };
  std::string name;  // empty for status: every slave
  std::vector<uint8_t> bytes;
  uint32_t number;   // late's MS, corrupt's N, alarm's TYPE
  uint8_t slot = 0;  // alarm's SLOT
};

// DP-V1 alarm types by name (diagnostic, process, pull, plug, status, update) or number (32 to
// 126, manufacturer-specific); false for anything else.
bool alarm_type_of(const std::string& word, uint8_t& type);
// The name of a type, "manufacturer N" for the others.
std::string alarm_type_name(uint8_t type);

extern const char kCommandHelp[];

// Reads one line; false with WHY set when it is no command.
bool parse_command(const std::string& line, Command& command, std::string& why);
