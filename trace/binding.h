/* SPDX-License-Identifier: Apache-2.0 */
// The trace binding: the process-wide trace handle that the X_Trc_* calls keep, read without
// any lock. Tracing is on while it is non-zero.
#pragma once

#include <cstdint>

namespace dps {

uint16_t trace_handle();

}  // namespace dps
