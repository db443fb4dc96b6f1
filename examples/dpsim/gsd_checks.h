// SPDX-License-Identifier: Apache-2.0
// A slave made from a GSD file holds its master to that file: the Set_Prm's user parameters
// and the Chk_Cfg's modules. A modular station's Set_Prm comes before the Chk_Cfg that names
// its modules, so parameters whose length does not fit the plant's module list wait for it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gsd/gsd.h"
#include "gsd/modules.h"

class GsdChecks {
 public:
  // PRM_TOO: the user parameters are the file's to check (not a plant's own user_prm).
  GsdChecks(const gsd::Gsd& device, const gsd::ModuleList& modules, bool prm_too)
      : device_(device), modules_(modules), prm_too_(prm_too) {}

  // A Set_Prm's user parameters: false with WHY for a fault of the station's part, or of the
  // modules' parts when their length fits the plant's module list.
  bool check_prm(std::span<const uint8_t> prm, std::string& why);
  // A Chk_Cfg: false with WHY when it is no row of modules the station takes; false with
  // PRM_WHY when the user parameters the Set_Prm brought are wrong for the modules it names.
  bool check_cfg(std::span<const uint8_t> cfg, std::string& why, std::string& prm_why);

 private:
  const gsd::Gsd& device_;
  gsd::ModuleList modules_;  // the plant's list
  bool prm_too_;
  std::vector<uint8_t> prm_;  // the last Set_Prm's user parameters
  gsd::ModuleList checked_;   // the modules prm_ was checked for in whole
  bool whole_checked_ = false;
};
