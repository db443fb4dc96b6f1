// SPDX-License-Identifier: Apache-2.0
// Module rows: a configuration is split into modules by the fewest modules that make it, so
// that Max_Module refuses only what no row of the GSD's modules could be.
#include "gsd/modules.h"

#include <algorithm>
#include <limits>

#include "fdl/dp_codes.h"
#include "gsd/cursor.h"
#include "gsd/hex.h"
#include "gsd/latin1.h"

namespace gsd {
namespace {

bool module_at(std::span<const uint8_t> cfg, size_t at, const Module& m) {
  return at + m.config.size() <= cfg.size() &&
         std::equal(m.config.begin(), m.config.end(), cfg.begin() + static_cast<ptrdiff_t>(at));
}

}  // namespace

bool parse_module_names(std::string_view text, std::vector<std::string>& names, std::string& why) {
  names.clear();
  Cursor cursor(text);
  if (cursor.at_end()) return true;
  do {
    std::string name;
    if (!cursor.quoted(name)) {
      why = "not a list of quoted module names (\"8 DI\", \"2 AI\")";
      return false;
    }
    names.push_back(name);
  } while (cursor.take(','));
  if (cursor.at_end()) return true;
  why = "not a list of quoted module names (\"8 DI\", \"2 AI\")";
  return false;
}

bool select_modules(const Gsd& gsd, std::span<const std::string> names, ModuleList& modules,
                    std::string& error) {
  modules.clear();
  if (names.empty()) {
    if (!gsd.modular_station && gsd.modules.size() == 1) {
      modules.push_back(0);
      return true;
    }
    if (gsd.modular_station) {
      error = gsd.file + ": a modular station: name its modules";
    } else {
      error = gsd.file + ": a compact station of " + std::to_string(gsd.modules.size()) +
              " modules: name one";
    }
    return false;
  }
  for (const std::string& name : names) {
    const auto found = std::find_if(gsd.modules.begin(), gsd.modules.end(),
                                    [&](const Module& m) { return same_name(m.name, name); });
    if (found == gsd.modules.end()) {
      error = gsd.file + " has no module \"" + name + "\"";
      return false;
    }
    modules.push_back(static_cast<size_t>(found - gsd.modules.begin()));
  }
  std::string why;
  if (!check_module_list(gsd, modules, why)) {
    error = gsd.file + ": " + why;
    return false;
  }
  return true;
}

std::vector<uint8_t> module_config(const Gsd& gsd, const ModuleList& modules) {
  std::vector<uint8_t> cfg;
  for (const size_t i : modules) {
    if (i >= gsd.modules.size()) continue;
    cfg.insert(cfg.end(), gsd.modules[i].config.begin(), gsd.modules[i].config.end());
  }
  return cfg;
}

bool check_module_list(const Gsd& gsd, const ModuleList& modules, std::string& why) {
  if (modules.empty()) return why = "no modules", false;
  size_t in = 0, out = 0, bytes = 0;
  for (const size_t i : modules) {
    if (i >= gsd.modules.size()) return why = "module " + std::to_string(i) + " of none", false;
    in += gsd.modules[i].in_len;
    out += gsd.modules[i].out_len;
    bytes += gsd.modules[i].config.size();
  }
  const std::string count = std::to_string(modules.size()) + " modules";
  if (!gsd.modular_station && modules.size() > 1)
    return why = count + ", a compact station takes one", false;
  if (modules.size() > gsd.max_module)
    return why = count + ", Max_Module is " + std::to_string(gsd.max_module), false;
  struct Limit {
    size_t length;
    const char* what;
    const char* keyword;
    uint16_t max;
  };
  const Limit limits[] = {
      {in, "inputs of ", "Max_Input_Len", gsd.max_input_len},
      {out, "outputs of ", "Max_Output_Len", gsd.max_output_len},
      {in + out, "inputs and outputs of ", "Max_Data_Len", gsd.max_data_len},
  };
  for (const Limit& l : limits) {
    if (l.length > l.max) {
      why = std::string(l.what) + std::to_string(l.length) + " bytes pass " + l.keyword + " " +
            std::to_string(l.max);
      return false;
    }
  }
  if (bytes > fdl::dp::kMaxCfgLen) {
    why = std::to_string(bytes) + " configuration bytes, a Chk_Cfg carries " +
          std::to_string(fdl::dp::kMaxCfgLen);
    return false;
  }
  return true;
}

bool match_config(const Gsd& gsd, std::span<const uint8_t> cfg, ModuleList& modules,
                  std::string& why) {
  modules.clear();
  if (cfg.empty()) return why = "no configuration bytes", false;
  // fewest[i]: the fewest modules that make cfg from byte i to the end; next[i]: the first of
  // them.
  constexpr size_t kNone = std::numeric_limits<size_t>::max();
  const size_t n = cfg.size();
  std::vector<size_t> fewest(n + 1, kNone), next(n + 1, kNone);
  fewest[n] = 0;
  for (size_t i = n; i-- > 0;) {
    for (size_t j = 0; j < gsd.modules.size(); ++j) {
      const Module& m = gsd.modules[j];
      if (m.config.empty() || !module_at(cfg, i, m)) continue;
      const size_t after = fewest[i + m.config.size()];
      if (after != kNone && after + 1 < fewest[i]) {
        fewest[i] = after + 1;
        next[i] = j;
      }
    }
  }
  if (fewest[0] == kNone) {
    // Name the furthest byte a row of modules reaches from the start.
    std::vector<bool> reached(n + 1, false);
    reached[0] = true;
    size_t furthest = 0;
    for (size_t i = 0; i < n; ++i) {
      if (!reached[i]) continue;
      furthest = i;
      for (const Module& m : gsd.modules)
        if (!m.config.empty() && module_at(cfg, i, m)) reached[i + m.config.size()] = true;
    }
    why = "from byte " + std::to_string(furthest) + " on (" + hex_bytes(cfg.subspan(furthest)) +
          "), no module of the GSD fits";
    return false;
  }
  for (size_t i = 0; i < n; i += gsd.modules[next[i]].config.size()) modules.push_back(next[i]);
  return check_module_list(gsd, modules, why);
}

}  // namespace gsd
