/* SPDX-License-Identifier: Apache-2.0 */
// The OS layer: the only place that knows whether the library runs on Windows or POSIX.
// os_windows.cpp or os_posix.cpp is built, never both; each also hooks library load and unload
// to on_process_attach() and on_process_detach().
#pragma once

#include <cstdint>

namespace dps::os {

// The api lock: one process-wide, non-recursive lock, created at load and deleted at unload.
void lock_create();
void lock_enter();
void lock_leave();
void lock_delete();

void sleep_ms(uint32_t milliseconds);

}  // namespace dps::os
