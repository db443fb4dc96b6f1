// SPDX-License-Identifier: Apache-2.0
#include "gsd_checks.h"

#include "gsd/user_prm.h"

bool GsdChecks::check_prm(std::span<const uint8_t> prm, std::string& why) {
  prm_.assign(prm.begin(), prm.end());
  whole_checked_ = false;
  if (prm.size() == gsd::user_prm_length(device_, modules_)) {
    if (!gsd::check_user_prm(device_, modules_, prm, why)) return false;
    checked_ = modules_;
    whole_checked_ = true;
    return true;
  }
  // Another module list than the plant's: the station's part now, the rest at Chk_Cfg.
  const size_t station = gsd::user_prm_length(device_, {});
  if (prm.size() < station) {
    why = std::to_string(prm.size()) + " bytes of user parameters, the GSD's station part takes " +
          std::to_string(station);
    return false;
  }
  return gsd::check_user_prm(device_, {}, prm.first(station), why);
}

bool GsdChecks::check_cfg(std::span<const uint8_t> cfg, std::string& why, std::string& prm_why) {
  gsd::ModuleList modules;
  if (!gsd::match_config(device_, cfg, modules, why)) return false;
  if (!prm_too_ || (whole_checked_ && checked_ == modules)) return true;
  if (!gsd::check_user_prm(device_, modules, prm_, prm_why)) return false;
  checked_ = modules;
  whole_checked_ = true;
  return true;
}
