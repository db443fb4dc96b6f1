// SPDX-License-Identifier: Apache-2.0
// The GSD reader on any text. A fault names the file and a line; a file it takes keeps its own
// promises: each module that fits the station alone is found again in its configuration, the
// default user parameters pass the check of the same GSD, and a compact station written as a
// plain slave reads back to the same ident, configuration and parameters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gsd/gsd.h"
#include "gsd/modules.h"
#include "gsd/user_prm.h"
#include "gsd/writer.h"

namespace {

constexpr size_t kModulesTried = 16;

// The defaults of MODULES, when they fit; their check must take them.
bool defaults(const gsd::Gsd& g, const gsd::ModuleList& modules, std::vector<uint8_t>& prm) {
  std::string error;
  if (!gsd::build_user_prm(g, modules, {}, prm, error)) return false;
  fuzz::expect(prm.size() == gsd::user_prm_length(g, modules));
  fuzz::expect(gsd::check_user_prm(g, modules, prm, error));
  return true;
}

void write_back(const gsd::Gsd& g, const std::vector<uint8_t>& prm) {
  gsd::PlainSlave s;
  s.model_name = g.model_name;
  s.module_name = g.modules[0].name;
  s.ident_number = g.ident_number;
  s.config = g.modules[0].config;
  s.user_prm = prm;
  s.max_diag_data_len = g.max_diag_data_len;
  s.fail_safe = g.fail_safe;
  s.dpv1 = g.dpv1;
  s.alarms = g.alarms;
  for (const gsd::BaudRate& b : g.baud_rates)
    if (b.supported) s.baud_rates.push_back(b);
  std::string text, error;
  if (!gsd::write_plain_gsd(s, text, error)) return;
  gsd::Gsd back;
  fuzz::expect(gsd::parse_gsd(text, "back.gsd", back, error));
  fuzz::expect(back.ident_number == g.ident_number && back.modules.size() == 1 &&
               back.modules[0].config == s.config);
  std::vector<uint8_t> back_prm;
  fuzz::expect(defaults(back, {0}, back_prm) && back_prm == prm);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(input), size);
  gsd::Gsd g;
  std::string error;
  if (!gsd::parse_gsd(text, "fuzz.gsd", g, error)) {
    fuzz::expect(error.rfind("fuzz.gsd:", 0) == 0);
    return 0;
  }
  for (size_t i = 0; i < g.modules.size() && i < kModulesTried; ++i) {
    const gsd::ModuleList one = {i};
    std::string why;
    const std::vector<uint8_t> cfg = gsd::module_config(g, one);
    gsd::ModuleList found;
    const bool fits = gsd::check_module_list(g, one, why);
    const bool matched = gsd::match_config(g, cfg, found, why);
    fuzz::expect(matched || !fits);
    if (matched) fuzz::expect(gsd::module_config(g, found) == cfg);
    std::vector<uint8_t> prm;
    defaults(g, one, prm);
  }
  std::vector<uint8_t> prm;
  if (!g.modular_station && g.modules.size() == 1 && defaults(g, {0}, prm)) write_back(g, prm);
  return 0;
}
