// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include "unload/library.h"

namespace unload_test {

void* load_library() {
  return LoadLibraryA(DPS_LIBRARY_FILE);
}

void* find_export(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool unload_library(void* library) {
  // FreeLibrary reports success as non-zero, the reverse of dlclose, so the comparison is turned
  // round to give true on success.
  return FreeLibrary(static_cast<HMODULE>(library)) != 0;
}

}  // namespace unload_test
