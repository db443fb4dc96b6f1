// SPDX-License-Identifier: Apache-2.0
// The user parameters part by part: the station's layout at 0, each module's after it.
#include "gsd/user_prm.h"

#include <algorithm>

#include "gsd/cursor.h"
#include "gsd/hex.h"
#include "gsd/latin1.h"
#include "gsd/lines.h"
#include "gsd/prm_values.h"

namespace gsd {
namespace {

struct Part {
  const PrmLayout* layout;
  size_t base;
  size_t slot;           // 0: the station's; else the module's place in the list, from 1
  const Module* module;  // nullptr for the station's
};

std::vector<Part> parts_of(const Gsd& gsd, const ModuleList& modules) {
  std::vector<Part> parts{{&gsd.user_prm, 0, 0, nullptr}};
  size_t base = gsd.user_prm.length;
  for (size_t i = 0; i < modules.size(); ++i) {
    if (modules[i] >= gsd.modules.size()) continue;
    const Module& m = gsd.modules[modules[i]];
    parts.push_back({&m.prm, base, i + 1, &m});
    base += m.prm.length;
  }
  return parts;
}

std::string quoted(std::string_view text) {
  return "\"" + latin1_to_utf8(text) + "\"";
}

// "\"gain\"" or "\"gain\", module 2 \"analog in\"".
std::string owner(const PrmDefinition& def, const Part& part) {
  std::string text = quoted(def.name);
  if (part.module)
    text += ", module " + std::to_string(part.slot) + " " + quoted(part.module->name);
  return text;
}

// A setting's value for DEF: a number, or one of its texts (quoted or not).
bool setting_value(const Gsd& gsd, const PrmDefinition& def, const PrmSetting& setting,
                   int64_t& value, std::string& error) {
  if (whole_number(setting.value, value, true)) return true;
  std::string_view text = trim(setting.value);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  std::string texts;
  if (def.texts >= 0) {
    for (const PrmText::Entry& e : gsd.prm_texts[static_cast<size_t>(def.texts)].texts) {
      if (same_name(e.text, text)) {
        value = e.value;
        return true;
      }
      texts += (texts.empty() ? "" : ", ") + quoted(e.text);
    }
  }
  error = "prm \"" + setting.name + "\" = " + setting.value + ": no number" +
          (texts.empty() ? "" : ", nor one of its texts " + texts);
  return false;
}

}  // namespace

size_t user_prm_length(const Gsd& gsd, const ModuleList& modules) {
  size_t length = 0;
  for (const Part& part : parts_of(gsd, modules)) length += part.layout->length;
  return length;
}

bool build_user_prm(const Gsd& gsd, const ModuleList& modules, std::span<const PrmSetting> settings,
                    std::vector<uint8_t>& prm, std::string& error) {
  const std::vector<Part> parts = parts_of(gsd, modules);
  const size_t length = user_prm_length(gsd, modules);
  if (length > gsd.max_user_prm_data_len) {
    error = "the user parameters of these modules take " + std::to_string(length) +
            " bytes, Max_User_Prm_Data_Len is " + std::to_string(gsd.max_user_prm_data_len);
    return false;
  }
  prm.assign(length, 0);
  for (const Part& part : parts) {
    for (const PrmConst& c : part.layout->consts)
      std::copy(c.bytes.begin(), c.bytes.end(),
                prm.begin() + static_cast<ptrdiff_t>(part.base + c.offset));
    for (const PrmRef& r : part.layout->refs) {
      const PrmDefinition& def = gsd.prm_definitions[r.definition];
      write_prm(def, prm, part.base + r.offset, def.default_value);
    }
  }
  for (const PrmSetting& setting : settings) {
    bool named = false;
    for (const Part& part : parts) {
      for (const PrmRef& r : part.layout->refs) {
        const PrmDefinition& def = gsd.prm_definitions[r.definition];
        if (!same_name(def.name, setting.name)) continue;
        named = true;
        int64_t value = 0;
        if (!setting_value(gsd, def, setting, value, error)) return false;
        if (!prm_allows(def, value)) {
          error = "prm \"" + setting.name + "\" = " + setting.value + ": allowed " +
                  prm_values_text(def);
          return false;
        }
        write_prm(def, prm, part.base + r.offset, value);
      }
    }
    if (!named) {
      error = "prm \"" + setting.name + "\": no parameter of that name in the user parameters of " +
              "these modules";
      return false;
    }
  }
  return true;
}

bool check_user_prm(const Gsd& gsd, const ModuleList& modules, std::span<const uint8_t> prm,
                    std::string& why) {
  const std::vector<Part> parts = parts_of(gsd, modules);
  const size_t length = user_prm_length(gsd, modules);
  if (prm.size() != length) {
    why = std::to_string(prm.size()) + " bytes of user parameters, the GSD makes " +
          std::to_string(length) + " for these modules";
    return false;
  }
  // The constants, and the bits the parameters take, which no constant holds.
  std::vector<uint8_t> constant(length, 0), taken(length, 0);
  for (const Part& part : parts) {
    for (const PrmConst& c : part.layout->consts)
      std::copy(c.bytes.begin(), c.bytes.end(),
                constant.begin() + static_cast<ptrdiff_t>(part.base + c.offset));
    for (const PrmRef& r : part.layout->refs) {
      const PrmDefinition& def = gsd.prm_definitions[r.definition];
      const size_t at = part.base + r.offset;
      for (size_t i = 0; i < prm_size(def.type); ++i) taken[at + i] |= prm_mask(def);
      const int64_t value = read_prm(def, prm, at);
      if (!prm_allows(def, value)) {
        why = prm_place(def, at) + " = " + std::to_string(value) + ", allowed " +
              prm_values_text(def) + " (" + owner(def, part) + ")";
        return false;
      }
    }
  }
  // A DP-V1 slave's DPV1_Status_1 to 3 carry what the master chose (DP-V1 on or off, WD_Base_1ms,
  // fail-safe, alarm enables and mode); the DP engine judges them, not the GSD's constants.
  const size_t master_bytes = gsd.dpv1.slave ? kDpv1StatusBytes : 0;
  for (size_t i = master_bytes; i < length; ++i) {
    const auto free_bits = static_cast<uint8_t>(~taken[i]);
    if (((prm[i] ^ constant[i]) & free_bits) == 0) continue;
    why = "byte " + std::to_string(i) + " = 0x" + hex_byte(prm[i]) + ", constant 0x" +
          hex_byte(static_cast<uint8_t>(constant[i] & free_bits));
    if (taken[i] != 0) why += " in mask 0x" + hex_byte(free_bits);
    return false;
  }
  return true;
}

}  // namespace gsd
