// SPDX-License-Identifier: Apache-2.0
#include <dlfcn.h>

#include "unload/library.h"

namespace unload_test {

void* load_library() {
  // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load, not
  // a later call.
  return dlopen(DPS_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
}

void* find_export(void* library, const char* name) {
  return dlsym(library, name);
}

bool unload_library(void* library) {
  return dlclose(library) == 0;
}

}  // namespace unload_test
