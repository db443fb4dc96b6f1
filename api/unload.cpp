// SPDX-License-Identifier: Apache-2.0
#include "api/unload.h"

#include <cstdint>

#include "dpslave.h"
#include "instance/instance_table.h"

namespace dps {

// Every pass frees one slot (DPS_close or, when it fails and the slot is still taken, here),
// so the loop ends after at most 32 passes.
void close_open_instances() {
  uint32_t slot = 0;
  while (instance_first_taken(&slot) == 0) {
    dps_error error;
    if (DPS_close(slot, &error) != DPS_CLASS_SUCCESS && instance_handle_ok(slot))
      instance_free(slot);
  }
}

}  // namespace dps
