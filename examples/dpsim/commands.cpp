// SPDX-License-Identifier: Apache-2.0
#include "commands.h"

#include <sstream>

const char kCommandHelp[] =
    "Commands on standard input, one a line:\n"
    "  off NAME            the slave leaves the bus (DPS_stop)\n"
    "  on NAME             it comes back (DPS_start)\n"
    "  diag NAME HEX...    new extended diagnosis, published at once\n"
    "  inputs NAME HEX...  fixed inputs from now on\n"
    "  late NAME MS        its replies come MS late (0: on time); the other slaves on the\n"
    "                      line still answer on time\n"
    "  corrupt NAME N      its next N replies carry a wrong FCS\n"
    "  status              one line per slave: state, Data_Exch entries, last outputs\n";

namespace {

const struct {
  const char* word;
  Command::Verb verb;
  Command::Takes takes;
} kVerbs[] = {{"off", Command::Verb::off, Command::Takes::nothing},
              {"on", Command::Verb::on, Command::Takes::nothing},
              {"diag", Command::Verb::diag, Command::Takes::bytes},
              {"inputs", Command::Verb::inputs, Command::Takes::bytes},
              {"late", Command::Verb::late, Command::Takes::number},
              {"corrupt", Command::Verb::corrupt, Command::Takes::number},
              {"status", Command::Verb::status, Command::Takes::nothing}};

bool hex_byte(const std::string& word, uint8_t& byte) {
  if (word.size() != 2 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  byte = uint8_t(std::stoul(word, nullptr, 16));
  return true;
}

bool decimal(const std::string& word, uint32_t& number) {
  if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
    return false;
  number = uint32_t(std::stoul(word));
  return true;
}

}  // namespace

bool parse_command(const std::string& line, Command& command, std::string& why) {
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  for (const auto& v : kVerbs) {
    if (verb != v.word) continue;
    command = Command{v.verb, {}, {}, 0};
    if (v.verb == Command::Verb::status) return true;
    if (!(words >> command.name)) return why = verb + ": no NAME", false;
    if (v.takes == Command::Takes::number) {
      std::string word, extra;
      if (!(words >> word) || !decimal(word, command.number) || (words >> extra))
        return why = verb + ": one decimal number expected", false;
      return true;
    }
    std::string word;
    while (words >> word) {
      uint8_t byte = 0;
      if (v.takes != Command::Takes::bytes || !hex_byte(word, byte))
        return why = verb + ": \"" + word + "\" unexpected", false;
      command.bytes.push_back(byte);
    }
    if (v.takes == Command::Takes::bytes && command.bytes.empty())
      return why = verb + ": no bytes", false;
    return true;
  }
  return why = "\"" + verb + "\" is no command (off, on, diag, inputs, late, corrupt, status)",
         false;
}
