/* SPDX-License-Identifier: Apache-2.0 */
// The results of a run as JSON, one object per slave, for a user's CI to read
// (dpmaster --summary FILE).
#pragma once

#include <string>
#include <vector>

#include "dpmaster/class2_master.h"
#include "dpmaster/master_config.h"
#include "dpmaster/master_result.h"

namespace dpmaster {

// RUN names the run ("scenario", "cycle"); EXIT_STATUS is the program's.
std::string summary_json(const std::string& run, int exit_status,
                         const std::vector<MasterConfig>& slaves,
                         const std::vector<MasterResult>& results);
std::string summary_json(int exit_status, const std::vector<MasterConfig>& slaves,
                         const std::vector<Class2Result>& results);

}  // namespace dpmaster
