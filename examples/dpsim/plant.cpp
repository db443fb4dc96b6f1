// SPDX-License-Identifier: Apache-2.0
// The plant file's reader. A line is blank, a comment (';' or '#'), a section "[NAME]" or
// "key = value"; a comment may also end a line. Numbers are decimal or 0x hex and nothing else;
// byte lists are two-digit hex bytes separated by blanks.
#include "plant.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bxlink/bxlink_io.h"
#include "commands.h"
#include "diag_blocks.h"
#include "dpslave.h"
#include "dpslave_text.h"
#include "plant_gsd.h"

namespace {

// Strips blanks and tabs at both ends, and the carriage return that getline leaves on a line
// ending in CR LF. Text of nothing but these gives an empty string.
std::string trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Checks the characters before strtoul sees them, because strtoul itself would take signs, leading
// blanks and trailing rubbish. VALUE means something only when this returns true.
bool number(const std::string& text, unsigned long max, unsigned long& value) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  // A bare "0x" is too short to count as hex, so the decimal check on the next line refuses its
  // 'x'. A leading zero does not mean octal: "010" is ten.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (!hex && text.find_first_not_of("0123456789") != std::string::npos) return false;
  if (hex && text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) return false;
  // Longer text is refused whatever its value, even with leading zeros. Should 12 digits still
  // overflow an unsigned long, strtoul gives the largest one, which the comparison with a small
  // MAX refuses.
  if (text.size() > 12) return false;
  value = std::strtoul(text.c_str(), nullptr, hex ? 16 : 10);
  return value <= max;
}

// Empty text is a valid list of no bytes, so a caller that needs at least one must test OUT
// itself. After a false return OUT holds the bytes before the bad one.
bool bytes(const std::string& text, std::vector<uint8_t>& out) {
  out.clear();
  size_t at = 0;
  while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
    // The last byte has no blank after it: find_first_of then gives npos, and min turns that into
    // the end of the text. In "0A ff" the bytes end at 2 and at 5.
    const size_t end = std::min(text.find_first_of(" \t", at), text.size());
    const std::string byte = text.substr(at, end - at);
    if (byte.size() != 2 || byte.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return false;
    out.push_back(uint8_t(std::strtoul(byte.c_str(), nullptr, 16)));
    at = end;
  }
  return true;
}

// One key's reader: false with WHY set when the value is wrong.
using KeyReader = bool (*)(PlantSlave&, const std::string& value, std::string& why);

// Checks the range only. That no other section has the same station is checked by station_free
// once this has stored it.
bool read_station(PlantSlave& s, const std::string& v, std::string& why) {
  unsigned long n = 0;
  // The comma operator sets WHY first and then makes the whole expression false. The other readers
  // here report their faults in the same way.
  if (!number(v, 126, n)) return why = "station: \"" + v + "\" is not an address 0 to 126", false;
  s.station = uint16_t(n);
  return true;
}

bool read_ident(PlantSlave& s, const std::string& v, std::string& why) {
  unsigned long n = 0;
  if (!number(v, 0xFFFF, n)) return why = "ident: \"" + v + "\" is not a number 0 to 0xFFFF", false;
  s.ident = uint16_t(n);
  return true;
}

// A configuration as the library checks it, with the lengths it announces.
bool checked_config(const std::string& key, const std::string& v, std::vector<uint8_t>& cfg,
                    uint16_t& in_len, uint16_t& out_len, std::string& why) {
  // An empty list must be caught here, since bytes() accepts it. CFG may already be overwritten
  // when this fails, which does no harm as any fault ends the reading of the plant.
  if (!bytes(v, cfg) || cfg.empty() || cfg.size() > DPS_MAX_DATA_LEN)
    return why = key + ": not 1 to 244 hex bytes", false;
  dps_error err{};
  if (DPS_calc_io_data_len(uint16_t(cfg.size()), cfg.data(), &in_len, &out_len, &err) !=
      DPS_CLASS_SUCCESS) {
    char text[160];
    dpslave_text(&err, text, sizeof text);
    return why = key + ": the library refuses it: " + text, false;
  }
  return true;
}

// The lengths go straight into the slave, and SimSlave starts its I/O with them until a Chk_Cfg
// brings others.
bool read_config(PlantSlave& s, const std::string& v, std::string& why) {
  return checked_config("config", v, s.config, s.in_len, s.out_len, why);
}

// modules = BYTES | BYTES | ...: each module's identifiers, a configuration of its own; or
// modules = "NAME", "NAME", ...: the modules of its GSD file in slot order.
bool read_modules(PlantSlave& s, const std::string& v, std::string& why) {
  // The first character chooses the form. Names are only stored here, because the gsd key may
  // stand further down in the section; finish_section has them looked up or refuses them.
  if (!v.empty() && v.front() == '"') {
    if (gsd::parse_module_names(v, s.gsd_module_names, why)) return true;
    return why = "modules: " + why, false;
  }
  size_t at = 0;
  // The test is <= so that an empty part after a last '|' is read too, and refused. "11 | 21" has
  // bars at 3 and at the end, 7, and the loop stops with AT at 8; "11 |" goes round once more with
  // AT at 4 and finds an empty module.
  while (at <= v.size()) {
    const size_t bar = std::min(v.find('|', at), v.size());
    std::vector<uint8_t> module;
    // Each module's lengths are worked out only as part of the check and then dropped; the slave's
    // own come from its config.
    uint16_t in_len = 0, out_len = 0;
    const std::string name = "modules (module " + std::to_string(s.modules.size() + 1) + ")";
    if (!checked_config(name, v.substr(at, bar - at), module, in_len, out_len, why)) return false;
    s.modules.push_back(module);
    at = bar + 1;
  }
  return true;
}

// A module has at least one byte and a configuration at most 244, so a higher limit could never
// matter. Zero is refused because it would leave only the config itself acceptable.
bool read_max_modules(PlantSlave& s, const std::string& v, std::string& why) {
  unsigned long n = 0;
  if (!number(v, 244, n) || n == 0)
    return why = "max_modules: \"" + v + "\" is not 1 to 244", false;
  s.max_modules = n;
  return true;
}

// alarms = TYPE ...: the alarm types the slave raises, by name or number.
bool read_alarms(PlantSlave& s, const std::string& v, std::string& why) {
  std::istringstream words(v);
  std::string word;
  while (words >> word) {
    uint8_t type = 0;
    if (!alarm_type_of(word, type))
      return why = "alarms: \"" + word +
                   "\" is no alarm type (diagnostic, process, pull, plug, status, update, 32 to "
                   "126)",
             false;
    s.alarm_types.push_back(type);
  }
  // A key with no value reaches this line. A slave without alarms leaves the key out.
  if (s.alarm_types.empty()) return why = "alarms: no alarm type", false;
  return true;
}

bool read_fail_safe(PlantSlave& s, const std::string& v, std::string& why) {
  if (v != "yes" && v != "no") return why = "fail_safe: \"" + v + "\" is not yes or no", false;
  s.fail_safe = v == "yes";
  return true;
}

// An empty value is allowed and differs from a missing key: the slave then accepts only a Set_Prm
// without user parameters, while a missing key without a GSD file accepts every one.
bool read_user_prm(PlantSlave& s, const std::string& v, std::string& why) {
  if (!bytes(v, s.user_prm) || s.user_prm.size() > 237)
    return why = "user_prm: not 0 to 237 hex bytes", false;
  s.any_user_prm = false;
  return true;
}

bool read_inputs(PlantSlave& s, const std::string& v, std::string& why) {
  static const struct {
    const char* word;
    InputRule rule;
  } rules[] = {{"echo", InputRule::echo},
               {"invert", InputRule::invert},
               {"counter", InputRule::counter},
               {"zero", InputRule::zero}};
  for (const auto& r : rules)
    if (v == r.word) return s.inputs = r.rule, true;
  // "constant 01 02" leaves " 01 02" for bytes(), which skips the blank. "constant" alone gives no
  // bytes and is refused, and so is "constant01", because a blank must follow the word.
  if (v.rfind("constant", 0) == 0 && bytes(v.substr(8), s.constant) && !s.constant.empty() &&
      (v.size() == 8 || v[8] == ' ' || v[8] == '\t'))
    return s.inputs = InputRule::constant, true;
  return why = "inputs: \"" + v + "\" is not echo, invert, counter, constant BYTES or zero", false;
}

// The diagnosis walked as the library walks it for the slave, with or without DP-V1 alarms.
bool diag_walks(const PlantSlave& s, bool alarm_rule, std::string& why) {
  std::string where;
  if (diag_blocks_whole(s.diag, alarm_rule, where)) return true;
  // No library call has failed here, so the error record is filled by hand to get the library's
  // own wording for this fault; WHERE adds the place.
  const dps_error err{DPS_CLASS_ARGUMENT, DPS_E_DIAG_BLOCKS, 0, 0, 0};
  char text[160];
  dpslave_text(&err, text, sizeof text);
  why = std::string("diag: the library would refuse it") +
        (alarm_rule ? " from a slave with alarms: " : ": ") + text + ": " + where;
  return false;
}

bool read_diag(PlantSlave& s, const std::string& v, std::string& why) {
  // 238 bytes and the 6 standard diagnosis bytes make 244.
  if (!bytes(v, s.diag) || s.diag.empty() || s.diag.size() > 238)
    return why = "diag: not 1 to 238 hex bytes", false;
  // Walked without the alarm rule for now, since the alarms key may come later in the section.
  // finish_section walks it again with the rule if the slave has alarms.
  return diag_walks(s, false, why);
}

// Zero is refused because class2_connections uses 0 for the board's default, which a section gets
// by leaving the key out.
bool read_class2_connections(PlantSlave& s, const std::string& v, std::string& why) {
  unsigned long n = 0;
  if (!number(v, BX_C2_MAX_CONNECTIONS, n) || n == 0)
    return why = "class2_connections: \"" + v + "\" is not 1 to 3", false;
  s.class2_connections = uint16_t(n);
  return true;
}

// Keeps only the name. The file is read when the section ends, when it is known which keys the
// section gives itself.
bool read_gsd(PlantSlave& s, const std::string& v, std::string& why) {
  if (v.empty()) return why = "gsd: no file", false;
  s.gsd_file = v;
  return true;
}

bool read_watchdog_stop(PlantSlave& s, const std::string& v, std::string& why) {
  if (v != "stay" && v != "close")
    return why = "watchdog_stop: \"" + v + "\" is not stay or close", false;
  s.close_on_watchdog = v == "close";
  return true;
}

// The keys that may stand once in a section. REQUIRED is tested when the section ends, and a gsd
// key lifts it for some of them.
struct Key {
  const char* name;
  KeyReader read;
  bool required;
};
// A key's place here is also its place in Section::seen. The station must stay first, because
// read_key recognises it by index 0; the order of the others is free. finish_section and
// take_from_gsd look keys up by these names, so a renamed key must be changed there too.
const Key kKeys[] = {
    {"station", read_station, true},
    {"ident", read_ident, true},
    {"config", read_config, true},
    {"inputs", read_inputs, true},
    {"user_prm", read_user_prm, false},
    {"diag", read_diag, false},
    {"watchdog_stop", read_watchdog_stop, false},
    {"modules", read_modules, false},
    {"max_modules", read_max_modules, false},
    {"fail_safe", read_fail_safe, false},
    {"class2_connections", read_class2_connections, false},
    {"alarms", read_alarms, false},
    {"gsd", read_gsd, false},
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// record.SLOT.INDEX = BYTES
bool read_record(PlantSlave& s, const std::string& key, const std::string& v, std::string& why) {
  // 7 is the length of "record.", which read_key has already matched. In "record.3.10" the second
  // dot is at 8, so the slot is "3" and the index "10". A further dot would land in the index and
  // fail as a number.
  const size_t dot = key.find('.', 7);
  unsigned long slot = 0, index = 0;
  if (dot == std::string::npos || !number(key.substr(7, dot - 7), 254, slot) ||
      !number(key.substr(dot + 1), 255, index))
    return why = key + ": not record.SLOT.INDEX (slot 0 to 254, index 0 to 255)", false;
  // Compares numbers, not text, so record.1.10 and record.1.0x0A are the same record. These keys
  // are not in kKeys, so the check for repeated keys there does not reach them.
  for (const PlantRecord& r : s.records)
    if (r.slot == slot && r.index == index) return why = key + ": given twice", false;
  PlantRecord record{uint8_t(slot), uint8_t(index), {}};
  if (!bytes(v, record.bytes) || record.bytes.empty() || record.bytes.size() > 240)
    return why = key + ": not 1 to 240 hex bytes", false;
  s.records.push_back(record);
  return true;
}

// What is known of the section being read. open_section starts a fresh one for each header, or
// keys seen in one slave would count for the next.
struct Section {
  int line = 0;
  bool seen[kKeyCount] = {};
  int station_line = 0;
};

// Reads one file once. The slave being filled is always the last of plant_, with section_ telling
// which of its keys were seen. A method that fails leaves the reason in why_, and run puts the
// path and line in front of it.
class Reader {
 public:
  // The plant is held by reference and filled in place, so it must outlive the reader.
  Reader(const char* path, std::vector<PlantSlave>& plant) : path_(path), plant_(plant) {}

  bool run(std::string& error) {
    std::ifstream in(path_);
    if (!in) return error = path_ + ": cannot be read", false;
    std::string text;
    while (std::getline(in, text)) {
      ++line_;
      // The line is taken from line_ after the call, because a fault found at the end of a section
      // moves line_ back to that section's header.
      if (!read_line(text)) return error = where(line_) + why_, false;
    }
    // Must come before finish_section, which works on the last slave and needs one to be there.
    if (plant_.empty()) return error = where(line_) + "no slave in the plant", false;
    // The end of the file closes the last section, as no further header does. Without this its
    // missing keys would go unnoticed.
    if (!finish_section()) return error = where(section_.line) + why_, false;
    return true;
  }

 private:
  std::string where(int line) const { return path_ + ":" + std::to_string(line) + ": "; }

  bool read_line(const std::string& raw) {
    // The comment is cut off before anything else is looked at, so a value cannot hold ';' or '#',
    // not even between quotes.
    const std::string text = trim(raw.substr(0, raw.find_first_of(";#")));
    if (text.empty()) return true;
    if (text.front() == '[') return open_section(text);
    const size_t eq = text.find('=');
    if (eq == std::string::npos)
      return why_ = "\"" + text + "\" is neither [NAME] nor key = value", false;
    if (plant_.empty()) return why_ = "a key before the first [NAME]", false;
    // Only the first '=' divides the line; "gsd = a=b.gsd" gives the value "a=b.gsd".
    return read_key(trim(text.substr(0, eq)), trim(text.substr(eq + 1)));
  }

  bool open_section(const std::string& text) {
    // The section before is finished first, while plant_.back() and section_ still belong to it.
    if (!plant_.empty() && !finish_section()) return report_at_section();
    // "[pump]" has 6 characters, so 4 are taken from position 1. For a lone "[" the count wraps
    // round to a huge one, but nothing is left to take and the empty name is refused below.
    const std::string name = trim(text.substr(1, text.size() - 2));
    if (text.back() != ']' || name.empty() || name.find_first_of(" \t[]") != std::string::npos)
      return why_ = "\"" + text + "\" is not a section [NAME]", false;
    for (const PlantSlave& s : plant_)
      if (s.name == name) return why_ = "[" + name + "] is there twice", false;
    if (plant_.size() == kMaxPlantSlaves)
      return why_ = "more than 32 slaves (one line takes 32)", false;
    plant_.push_back(PlantSlave{});
    plant_.back().name = name;
    section_ = Section{};
    section_.line = line_;
    return true;
  }

  // A missing key is told at its section's header line.
  bool report_at_section() {
    // Reading stops after this fault, so the line count can be overwritten.
    line_ = section_.line;
    return false;
  }

  bool read_key(const std::string& key, const std::string& value) {
    PlantSlave& slave = plant_.back();
    // Records go first because their names carry numbers and a section may have many of them.
    if (key.rfind("record.", 0) == 0) return read_record(slave, key, value, why_);
    for (size_t k = 0; k < kKeyCount; ++k) {
      if (key != kKeys[k].name) continue;
      if (section_.seen[k]) return why_ = key + ": given twice in [" + slave.name + "]", false;
      section_.seen[k] = true;
      if (!kKeys[k].read(slave, value, why_)) return false;
      // Index 0 is the station, now stored in the slave, so it can be compared with the others.
      if (k == 0) return station_free(slave);
      return true;
    }
    return why_ = "unknown key \"" + key + "\"", false;
  }

  bool station_free(const PlantSlave& slave) {
    // The bound leaves out the last slave, which is the one being checked; with a single slave the
    // loop does not run.
    for (size_t i = 0; i + 1 < plant_.size(); ++i)
      if (plant_[i].station == slave.station)
        return why_ = "station " + std::to_string(slave.station) + " is [" + plant_[i].name +
                      "]'s already",
               false;
    return true;
  }

  // A missing key, or a diagnosis that the alarms key makes wrong, is told at the section.
  bool finish_section() {
    PlantSlave& slave = plant_.back();
    const bool from_gsd = given("gsd");
    for (size_t k = 0; k < kKeyCount; ++k) {
      // The GSD file gives the ident and configuration; the inputs are zero unless told.
      const std::string key = kKeys[k].name;
      const bool file_gives = from_gsd && (key == "ident" || key == "config" || key == "inputs");
      if (kKeys[k].required && !section_.seen[k] && !file_gives)
        return why_ = "[" + slave.name + "] has no " + kKeys[k].name, false;
    }
    // The file is read only after the required keys are known to be there, and before the alarm
    // check below, because it can add alarm types.
    if (from_gsd && !take_from_gsd(slave)) return false;
    if (!from_gsd && !slave.gsd_module_names.empty())
      return why_ = "modules: names of modules need a gsd = FILE", false;
    return slave.alarm_types.empty() || diag_walks(slave, true, why_);
  }

  // A name that is not in kKeys gives false, just like a key that was not given, so a misspelt
  // name here would go unnoticed.
  bool given(const char* key) const {
    for (size_t k = 0; k < kKeyCount; ++k)
      if (std::strcmp(kKeys[k].name, key) == 0) return section_.seen[k];
    return false;
  }

  bool take_from_gsd(PlantSlave& slave) {
    if (!slave.modules.empty())
      return why_ = "modules: with a gsd file, the modules are its names (\"8 DI\", ...)", false;
    GsdKeysGiven keys;
    keys.ident = given("ident");
    keys.config = given("config");
    keys.user_prm = given("user_prm");
    keys.fail_safe = given("fail_safe");
    keys.alarms = given("alarms");
    keys.class2_connections = given("class2_connections");
    keys.max_modules = given("max_modules");
    // Either kind of slash ends the folder: "plants/line.ini" gives "plants". A path without one
    // gives an empty folder, and the GSD file's name is then used as it stands.
    const size_t slash = path_.find_last_of("/\\");
    const std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash);
    if (!take_gsd(slave, dir, keys, why_)) return false;
    // Set only after the file was taken, so a slave with either flag also has its gsd, which
    // SimSlave relies on when it builds its checks.
    slave.gsd_checks_prm = !keys.user_prm;
    slave.gsd_checks_cfg = !keys.config;
    return true;
  }

  std::string path_;
  std::vector<PlantSlave>& plant_;
  Section section_;
  int line_ = 0;
  std::string why_;
};

}  // namespace

// Walks CFG from the front: the fewest modules that make up each tail, so a module that is the
// beginning of another never hides a way through.
bool accepts_config(const PlantSlave& slave, const std::vector<uint8_t>& cfg) {
  // The configuration itself is taken whatever max_modules says, and without any modules being
  // listed.
  if (cfg == slave.config) return true;
  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> fewest(cfg.size() + 1, kNone);  // modules needed for cfg[i..]
  fewest[cfg.size()] = 0;
  // Goes from the last byte to the first, so the tails after a module are already worked out. With
  // modules 11 and 11 21 and CFG 11 21, nothing fits at 1; at 0 the short module leads to that
  // dead end, but the long one reaches the end, so fewest[0] is 1.
  for (size_t i = cfg.size(); i-- > 0;) {
    for (const std::vector<uint8_t>& module : slave.modules) {
      const size_t end = i + module.size();
      // The order matters: END must be inside CFG before fewest[end] is read and the bytes
      // compared. Passing over kNone also keeps the + 1 below from wrapping round to 0.
      if (end > cfg.size() || fewest[end] == kNone ||
          !std::equal(module.begin(), module.end(), cfg.begin() + long(i)))
        continue;
      fewest[i] = std::min(fewest[i], fewest[end] + 1);
    }
  }
  // kNone is larger than any max_modules, so a CFG that cannot be put together fails here. An
  // empty one needs 0 modules and would pass, hence the separate test.
  return !cfg.empty() && fewest[0] <= slave.max_modules;
}

// Starts from an empty plant, but after a false return PLANT may hold the slaves read so far and
// must not be used.
bool read_plant(const char* path, std::vector<PlantSlave>& plant, std::string& error) {
  plant.clear();
  return Reader(path, plant).run(error);
}
