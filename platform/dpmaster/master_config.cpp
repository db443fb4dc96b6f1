// SPDX-License-Identifier: Apache-2.0
#include "dpmaster/master_config.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "gsd/gsd.h"
#include "gsd/modules.h"
#include "gsd/user_prm.h"

namespace dpmaster {
namespace {

using Words = std::vector<std::string>;

Words words_of(const std::string& value) {
  Words words;
  std::istringstream in(value);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool in_range(const std::string& word, unsigned long low, unsigned long high, unsigned long& out) {
  return parse_number(word, out) && out >= low && out <= high;
}

// Bytes written as hex pairs ("80 00 AB"), as the master prints them.
bool hex_bytes(const Words& words, size_t from, size_t most, Bytes& out) {
  out.clear();
  for (size_t i = from; i < words.size(); ++i) {
    unsigned long value = 0;
    if (words[i].size() > 2 || !in_range("0x" + words[i], 0, 0xFF, value)) return false;
    out.push_back(static_cast<uint8_t>(value));
  }
  return out.size() <= most;
}

template <typename T>
bool one(const Words& words, unsigned long low, unsigned long high, T& out) {
  unsigned long value = 0;
  if (words.size() != 1 || !in_range(words[0], low, high, value)) return false;
  out = static_cast<T>(value);
  return true;
}

// Alarm types by the name of their enable bit in DPV1_Status_2.
bool alarm_types(const Words& words, uint8_t& enable) {
  static const struct {
    const char* word;
    uint8_t bit;
  } kTypes[] = {{"pull_plug", 0x80},    {"process", 0x40}, {"diagnostic", 0x20},
                {"manufacturer", 0x10}, {"status", 0x08},  {"update", 0x04}};
  enable = 0;
  for (const std::string& word : words) {
    const auto* type = std::find_if(std::begin(kTypes), std::end(kTypes),
                                    [&](const auto& t) { return word == t.word; });
    if (type == std::end(kTypes)) return false;
    enable |= type->bit;
  }
  return !words.empty();
}

bool dpv1_target(const Words& words, bool write, Dpv1Target& target) {
  unsigned long slot = 0, index = 0, length = 0;
  if (words.size() < 2 || !in_range(words[0], 0, 254, slot) || !in_range(words[1], 0, 255, index))
    return false;
  target.slot = static_cast<uint8_t>(slot);
  target.index = static_cast<uint8_t>(index);
  if (write) {
    if (!hex_bytes(words, 2, 240, target.data) || target.data.empty()) return false;
    target.length = static_cast<uint8_t>(target.data.size());
    return true;
  }
  if (words.size() != 3 || !in_range(words[2], 1, 240, length)) return false;
  target.length = static_cast<uint8_t>(length);
  return true;
}

// A key, what its value must be, and how many of its first words are numbers (so that "abc"
// is refused as no number rather than as out of range).
constexpr size_t kAll = SIZE_MAX;

struct Key {
  const char* name;
  const char* expects;
  size_t numbers;
  std::function<bool(const Words&, MasterConfig&)> take;
};

const Key kKeys[] = {
    {"master", "an address 0 to 126", kAll,
     [](auto& w, auto& c) { return one(w, 0, 126, c.master); }},
    {"ttr", "0 (alone on the bus) or 256 to 16777215 bit times", kAll,
     [](auto& w, auto& c) { return one(w, 0, 16777215, c.ttr) && (c.ttr == 0 || c.ttr >= 256); }},
    {"hsa", "an address 1 to 126", kAll, [](auto& w, auto& c) { return one(w, 1, 126, c.hsa); }},
    {"station", "an address 0 to 126", kAll,
     [](auto& w, auto& c) { return one(w, 0, 126, c.station); }},
    {"ident", "a number 0 to 0xFFFF", kAll,
     [](auto& w, auto& c) { return one(w, 0, 0xFFFF, c.ident); }},
    {"user_prm", "at most 237 hex bytes", 0,
     [](auto& w, auto& c) { return hex_bytes(w, 0, 237, c.user_prm); }},
    {"cfg", "1 to 244 hex bytes", 0,
     [](auto& w, auto& c) { return hex_bytes(w, 0, 244, c.cfg) && !c.cfg.empty(); }},
    {"watchdog", "two factors 1 to 255", kAll,
     [](auto& w, auto& c) {
       return w.size() == 2 && one(Words{w[0]}, 1, 255, c.wd_fact_1) &&
              one(Words{w[1]}, 1, 255, c.wd_fact_2);
     }},
    {"min_tsdr", "0 to 255", kAll, [](auto& w, auto& c) { return one(w, 0, 255, c.min_tsdr); }},
    {"group", "0 to 255", kAll, [](auto& w, auto& c) { return one(w, 0, 255, c.group); }},
    {"cycles", "1 to 1000", kAll, [](auto& w, auto& c) { return one(w, 1, 1000, c.cycles); }},
    {"hold_cycles", "1 to 100", kAll,
     [](auto& w, auto& c) { return one(w, 1, 100, c.hold_cycles); }},
    {"cycle_ms", "1 to 10000", kAll, [](auto& w, auto& c) { return one(w, 1, 10000, c.cycle_ms); }},
    {"echo_xor", "0 to 255", kAll, [](auto& w, auto& c) { return one(w, 0, 255, c.echo_xor); }},
    {"start_timeout_ms", "1 to 600000", kAll,
     [](auto& w, auto& c) { return one(w, 1, 600000, c.start_timeout_ms); }},
    {"answer_timeout_ms", "1 to 600000", kAll,
     [](auto& w, auto& c) { return one(w, 1, 600000, c.answer_timeout_ms); }},
    {"dpv1_read", "slot index length (1 to 240)", kAll,
     [](auto& w, auto& c) { return dpv1_target(w, false, c.dpv1_read); }},
    {"dpv1_write", "slot index and 1 to 240 hex bytes", 2,
     [](auto& w, auto& c) { return dpv1_target(w, true, c.dpv1_write); }},
    {"alarms", "alarm types: pull_plug process diagnostic manufacturer status update", 0,
     [](auto& w, auto& c) { return alarm_types(w, c.alarm_enable); }},
    {"alarm_mode", "0 to 7", kAll, [](auto& w, auto& c) { return one(w, 0, 7, c.alarm_mode); }},
    // The class-2 master.
    {"class", "1 or 2", kAll, [](auto& w, auto& c) { return one(w, 1, 2, c.master_class); }},
    {"c2_send_timeout", "10 to 32767 (10 ms units)", kAll,
     [](auto& w, auto& c) { return one(w, 10, 0x7FFF, c.c2_send_timeout); }},
    {"c2_transport", "slot index and 1 to 240 hex bytes", 2,
     [](auto& w, auto& c) { return dpv1_target(w, true, c.c2_transport); }},
    {"c2_idles", "0 to 100", kAll, [](auto& w, auto& c) { return one(w, 0, 100, c.c2_idles); }},
    {"c2_timeout_check", "yes or no", 0,
     [](auto& w, auto& c) {
       if (w.size() != 1 || (w[0] != "yes" && w[0] != "no")) return false;
       c.c2_timeout_check = w[0] == "yes";
       return true;
     }},
};

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

// Decimal digits, optionally after a minus sign (a number, if out of every range), or 0x and hex
// digits: nothing else, so that a word like "abc" or "5x" is never read as a number.
bool parse_number(const std::string& word, unsigned long& out) {
  const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const bool negative = !hex && word.size() > 1 && word[0] == '-';
  const std::string digits = word.substr(hex ? 2 : negative ? 1 : 0);
  const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) return false;
  errno = 0;
  out = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
  if (errno == ERANGE || negative) out = ULONG_MAX;  // out of every range the keys take
  return true;
}

namespace {

// gsd = FILE, modules = "NAME", ..., prm.NAME = VALUE: what apply_gsd takes; false when the
// line is none of them.
bool take_gsd_key(const std::string& name, const std::string& value, unsigned number,
                  MasterConfig& config, std::string& error) {
  if (name == "gsd") {
    config.gsd = value;
    config.gsd_line = number;
    if (value.empty()) error = "gsd wants a file";
  } else if (name == "modules") {
    std::string why;
    if (!gsd::parse_module_names(value, config.gsd_modules, why)) error = "modules: " + why;
  } else if (name.rfind("prm.", 0) == 0) {
    std::string prm = trimmed(name.substr(4));
    if (prm.size() >= 2 && prm.front() == '"' && prm.back() == '"')
      prm = prm.substr(1, prm.size() - 2);
    if (prm.empty() || value.empty()) error = "prm.NAME wants a parameter's name and a value";
    config.gsd_prm.emplace_back(prm, value);
  } else {
    return false;
  }
  return true;
}

// One "key = value" line over config; false with what is wrong, after "line N: ".
bool take_line(const std::string& line, unsigned number, MasterConfig& config, std::string& error) {
  error.clear();
  const size_t equals = line.find('=');
  const std::string name = trimmed(line.substr(0, equals));
  if (equals != std::string::npos &&
      take_gsd_key(name, trimmed(line.substr(equals + 1)), number, config, error))
    return error.empty();
  config.ident_given |= name == "ident";
  config.user_prm_given |= name == "user_prm";
  config.cfg_given |= name == "cfg";
  const Key* key = nullptr;
  for (const Key& k : kKeys)
    if (name == k.name) key = &k;
  if (equals == std::string::npos || key == nullptr) {
    error = "\"" + line + "\" is no known \"key = value\"";
    return false;
  }
  const Words words = words_of(line.substr(equals + 1));
  for (size_t i = 0; i < words.size() && i < key->numbers; ++i) {
    unsigned long value = 0;
    if (!parse_number(words[i], value)) {
      error =
          name + ": \"" + words[i] + "\" is not a number (" + name + " wants " + key->expects + ")";
      return false;
    }
  }
  if (!key->take(words, config)) {
    error = name + " wants " + key->expects;
    return false;
  }
  return true;
}

// "[slave NAME]": the name, or empty when the line is no section header.
std::string section_name(const std::string& line) {
  const std::string head = "[slave ";
  if (line.rfind(head, 0) != 0 || line.back() != ']') return "";
  return trimmed(line.substr(head.size(), line.size() - head.size() - 1));
}

// A new slave must differ from the earlier ones in its name and its address.
std::string clash(const std::vector<MasterConfig>& slaves) {
  const MasterConfig& last = slaves.back();
  for (size_t i = 0; i + 1 < slaves.size(); ++i) {
    if (slaves[i].name == last.name) return "a second slave named " + last.name;
    if (slaves[i].station == last.station)
      return "slave " + last.name + " has station " + std::to_string(last.station) + ", as slave " +
             slaves[i].name + " has";
  }
  return "";
}

std::string gsd_path(const std::string& file, const std::string& dir) {
  const bool absolute =
      file.front() == '/' || file.front() == '\\' || (file.size() > 1 && file[1] == ':');
  return absolute || dir.empty() ? file : dir + "/" + file;
}

// Where the text came from: a file, whose errors read "FILE:LINE: ..." as a compiler's do (so
// editors jump to the line), or a text of no file's ("line N: ...").
struct Source {
  std::string file;  // empty: a text of its own
  std::string dir;   // where a relative gsd = FILE lies
  std::string at(unsigned line) const {
    return (file.empty() ? "line " : file + ":") + std::to_string(line) + ": ";
  }
  std::string whole() const { return file.empty() ? "" : file + ": "; }
};

// The ident, user parameters and configuration from config's GSD file, where no key gave them.
bool apply_gsd(MasterConfig& config, const Source& source, std::string& error) {
  if (config.gsd.empty()) {
    if (config.gsd_modules.empty() && config.gsd_prm.empty()) return true;
    error = source.whole() + "modules and prm.NAME need a gsd = FILE";
    return false;
  }
  gsd::Gsd device;
  gsd::ModuleList modules;
  std::vector<gsd::PrmSetting> settings;
  for (const auto& [name, value] : config.gsd_prm) settings.push_back({name, value});
  Bytes user_prm;
  const bool read = gsd::read_gsd_file(gsd_path(config.gsd, source.dir), device, error);
  device.file = config.gsd;  // later messages name it as the configuration does
  if (!read || !gsd::select_modules(device, config.gsd_modules, modules, error) ||
      !gsd::build_user_prm(device, modules, settings, user_prm, error)) {
    error = source.at(config.gsd_line) + error;
    return false;
  }
  if (!config.ident_given) config.ident = device.ident_number;
  if (!config.user_prm_given) config.user_prm = user_prm;
  if (!config.cfg_given) config.cfg = gsd::module_config(device, modules);
  return true;
}

}  // namespace

Bytes MasterConfig::set_prm_user_bytes() const {
  Bytes bytes = user_prm;
  if (alarm_enable == 0 && alarm_mode == 0) return bytes;
  if (bytes.size() < 3) bytes.resize(3, 0);  // DPV1_Status_1 to 3
  bytes[1] = static_cast<uint8_t>(bytes[1] | alarm_enable);
  bytes[2] = static_cast<uint8_t>(bytes[2] | alarm_mode);
  return bytes;
}

namespace {

bool config_from(const std::string& text, MasterConfig& config, std::string& error,
                 const Source& source) {
  std::istringstream in(text);
  unsigned number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    if (!take_line(line, number, config, error)) {
      error = source.at(number) + error;
      return false;
    }
  }
  return apply_gsd(config, source, error);
}

// Lines before the first section hold what every slave shares; each section starts from them.
bool plan_from(const std::string& text, std::vector<MasterConfig>& slaves, std::string& error,
               const Source& source) {
  MasterConfig shared;
  slaves.clear();
  std::istringstream in(text);
  unsigned number = 0, section_line = 0;
  const auto fail = [&](unsigned at, const std::string& why) {
    error = source.at(at) + why;
    return false;
  };
  for (std::string line; std::getline(in, line);) {
    ++number;
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    if (line[0] == '[') {
      const std::string name = section_name(line);
      if (name.empty()) return fail(number, "\"" + line + "\" is no \"[slave NAME]\"");
      if (!slaves.empty() && !clash(slaves).empty()) return fail(section_line, clash(slaves));
      slaves.push_back(shared);
      slaves.back().name = name;
      section_line = number;
      continue;
    }
    const std::string key = trimmed(line.substr(0, line.find('=')));
    if (!slaves.empty() && (key == "master" || key == "ttr" || key == "hsa"))
      return fail(number,
                  key + " belongs before the first [slave NAME]: one master polls them all");
    if (!take_line(line, number, slaves.empty() ? shared : slaves.back(), error))
      return fail(number, error);
  }
  if (!slaves.empty() && !clash(slaves).empty()) return fail(section_line, clash(slaves));
  if (slaves.empty()) slaves.push_back(shared);
  for (MasterConfig& slave : slaves)
    if (!apply_gsd(slave, source, error)) return false;
  return true;
}

bool read_text(const std::string& path, std::string& text, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = path + ": cannot be read";
    return false;
  }
  std::stringstream all;
  all << file.rdbuf();
  text = all.str();
  return true;
}

// A GSD file named relative to a configuration file lies beside it.
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace

bool parse_master_config(const std::string& text, MasterConfig& config, std::string& error,
                         const std::string& dir) {
  return config_from(text, config, error, {"", dir});
}

bool parse_master_plan(const std::string& text, std::vector<MasterConfig>& slaves,
                       std::string& error, const std::string& dir) {
  return plan_from(text, slaves, error, {"", dir});
}

bool load_master_config(const std::string& path, MasterConfig& config, std::string& error) {
  std::string text;
  return read_text(path, text, error) && config_from(text, config, error, {path, folder_of(path)});
}

bool load_master_plan(const std::string& path, std::vector<MasterConfig>& slaves,
                      std::string& error) {
  std::string text;
  return read_text(path, text, error) && plan_from(text, slaves, error, {path, folder_of(path)});
}

}  // namespace dpmaster
