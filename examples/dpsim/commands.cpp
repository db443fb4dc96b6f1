// SPDX-License-Identifier: Apache-2.0
#include "commands.h"

#include <iterator>
#include <sstream>
#include <string>

const char kCommandHelp[] =
    "Commands on standard input, one a line:\n"
    "  off NAME            the slave leaves the bus (DPS_stop)\n"
    "  on NAME             it comes back (DPS_start)\n"
    "  diag NAME HEX...    new extended diagnosis (at most 238 bytes), published at once;\n"
    "                      one the library refuses leaves the old one in place\n"
    "  inputs NAME HEX...  fixed inputs from now on (at most 244 bytes)\n"
    "  late NAME MS        its replies come MS late (0: on time); the other slaves on the\n"
    "                      line still answer on time\n"
    "  corrupt NAME N      its next N replies carry a wrong FCS\n"
    "  alarm NAME TYPE SLOT [HEX...]\n"
    "                      raises a DP-V1 alarm (TYPE diagnostic, process, pull, plug, status,\n"
    "                      update or 32 to 126) with that user data, for the master to\n"
    "                      acknowledge; the slave's plant section must list the type\n"
    "  status              a table of the slaves in station order: state, owner, Data_Exch\n"
    "                      entries, inputs, outputs, diagnosis, alarms, class-2, faults\n";

namespace {

// The most bytes a verb takes: a diagnosis as long as the library accepts from a slave opened
// without limits of its own (dpsim's), inputs as many as a slave has.
const struct {
  const char* word;
  Command::Verb verb;
  Command::Takes takes;
  size_t most_bytes;  // of a verb that takes bytes
} kVerbs[] = {{"off", Command::Verb::off, Command::Takes::nothing, 0},
              {"on", Command::Verb::on, Command::Takes::nothing, 0},
              {"diag", Command::Verb::diag, Command::Takes::bytes, 238},
              {"inputs", Command::Verb::inputs, Command::Takes::bytes, 244},
              {"late", Command::Verb::late, Command::Takes::number, 0},
              {"corrupt", Command::Verb::corrupt, Command::Takes::number, 0},
              {"alarm", Command::Verb::alarm, Command::Takes::alarm, 0},
              {"status", Command::Verb::status, Command::Takes::nothing, 0}};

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

constexpr size_t kMaxAlarmUserData = 63 - 4;  // a block's length field, less its four head bytes
const char* const kAlarmNames[] = {"diagnostic", "process", "pull", "plug", "status", "update"};

}  // namespace

bool alarm_type_of(const std::string& word, uint8_t& type) {
  for (size_t i = 0; i < std::size(kAlarmNames); ++i)
    if (word == kAlarmNames[i]) return type = uint8_t(i + 1), true;
  uint32_t number = 0;
  if (!decimal(word, number) || number < 32 || number > 126) return false;
  type = uint8_t(number);
  return true;
}

std::string alarm_type_name(uint8_t type) {
  if (type >= 1 && type <= std::size(kAlarmNames)) return kAlarmNames[type - 1];
  return "manufacturer " + std::to_string(type);
}

bool parse_command(const std::string& line, Command& command, std::string& why) {
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  for (const auto& v : kVerbs) {
    if (verb != v.word) continue;
    command = Command{v.verb, {}, {}, 0};
    if (v.verb == Command::Verb::status) return true;
    if (!(words >> command.name)) return why = verb + ": no NAME", false;
    if (v.takes == Command::Takes::alarm) {
      std::string type, slot;
      uint8_t alarm_type = 0;
      uint32_t slot_number = 0;
      if (!(words >> type) || !alarm_type_of(type, alarm_type))
        return why = "alarm: TYPE is diagnostic, process, pull, plug, status, update or 32 to 126",
               false;
      if (!(words >> slot) || !decimal(slot, slot_number) || slot_number > 254)
        return why = "alarm: SLOT is 0 to 254", false;
      command.number = alarm_type;
      command.slot = uint8_t(slot_number);
    }
    if (v.takes == Command::Takes::number) {
      std::string word, extra;
      if (!(words >> word) || !decimal(word, command.number) || (words >> extra))
        return why = verb + ": one decimal number expected", false;
      return true;
    }
    std::string word;
    while (words >> word) {
      uint8_t byte = 0;
      const bool takes_bytes = v.takes == Command::Takes::bytes || v.takes == Command::Takes::alarm;
      if (!takes_bytes || !hex_byte(word, byte))
        return why = verb + ": \"" + word + "\" unexpected", false;
      command.bytes.push_back(byte);
    }
    if (v.takes == Command::Takes::bytes && command.bytes.empty())
      return why = verb + ": no bytes", false;
    if (v.takes == Command::Takes::alarm && command.bytes.size() > kMaxAlarmUserData)
      return why = "alarm: at most 59 bytes of user data (an alarm block holds 63)", false;
    if (v.takes == Command::Takes::bytes && command.bytes.size() > v.most_bytes)
      return why = verb + ": " + std::to_string(command.bytes.size()) + " bytes, at most " +
                   std::to_string(v.most_bytes),
             false;
    return true;
  }
  return why =
             "\"" + verb + "\" is no command (off, on, diag, inputs, late, corrupt, alarm, status)",
         false;
}
