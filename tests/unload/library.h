/* SPDX-License-Identifier: Apache-2.0 */
// The built dpslave loaded and unloaded at run time, so its unload handling runs for real.
#pragma once

namespace unload_test {

// The library file named by DPS_LIBRARY_FILE; null when it cannot be loaded.
void* load_library();

// An export of the loaded library by name; null when there is none.
void* find_export(void* library, const char* name);

// Unloads the library (its unload handling runs before this returns); true on success.
bool unload_library(void* library);

}  // namespace unload_test
