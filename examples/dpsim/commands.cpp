// SPDX-License-Identifier: Apache-2.0
#include "commands.h"

#include <sstream>

const char kCommandHelp[] =
    "Commands on standard input, one a line:\n"
    "  off NAME            the slave leaves the bus (DPS_stop)\n"
    "  on NAME             it comes back (DPS_start)\n"
    "  diag NAME HEX...    new extended diagnosis, published at once\n"
    "  inputs NAME HEX...  fixed inputs from now on\n"
    "  status              one line per slave: state, Data_Exch entries, last outputs\n";

namespace {

const struct {
  const char* word;
  Command::Verb verb;
  bool bytes;  // takes HEX...
} kVerbs[] = {{"off", Command::Verb::off, false},
              {"on", Command::Verb::on, false},
              {"diag", Command::Verb::diag, true},
              {"inputs", Command::Verb::inputs, true},
              {"status", Command::Verb::status, false}};

bool hex_byte(const std::string& word, uint8_t& byte) {
  if (word.size() != 2 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  byte = uint8_t(std::stoul(word, nullptr, 16));
  return true;
}

}  // namespace

bool parse_command(const std::string& line, Command& command, std::string& why) {
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  for (const auto& v : kVerbs) {
    if (verb != v.word) continue;
    command = Command{v.verb, {}, {}};
    if (v.verb == Command::Verb::status) return true;
    if (!(words >> command.name)) return why = verb + ": no NAME", false;
    std::string word;
    while (words >> word) {
      uint8_t byte = 0;
      if (!v.bytes || !hex_byte(word, byte))
        return why = verb + ": \"" + word + "\" unexpected", false;
      command.bytes.push_back(byte);
    }
    if (v.bytes && command.bytes.empty()) return why = verb + ": no bytes", false;
    return true;
  }
  return why = "\"" + verb + "\" is no command (off, on, diag, inputs, status)", false;
}
