// SPDX-License-Identifier: Apache-2.0
// The `status` command's table: one row per slave in station order, each line starting with
// "status" so that it stands apart from the slaves' own lines.
#pragma once

#include <string>
#include <vector>

#include "slave_view.h"

std::string status_table(const std::vector<SlaveView>& views);
