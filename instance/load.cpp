// SPDX-License-Identifier: Apache-2.0
#include "instance/load.h"

#include "api/unload.h"
#include "instance/os.h"

namespace dps {

void on_process_attach() {
  os::lock_create();
}

// The closes take the lock, so it goes only after them.
void on_process_detach() {
  close_open_instances();
  os::lock_delete();
}

}  // namespace dps
