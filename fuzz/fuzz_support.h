/* SPDX-License-Identifier: Apache-2.0 */
// What the fuzz targets share: a check that stops the run, and an instance on the simulated board.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bxlink/bxlink_control.h"
#include "channel/bxlink.h"
#include "dpslave.h"

namespace fuzz {

// A broken promise is a finding: abort, so libFuzzer keeps the input.
inline void expect(bool condition) {
  if (!condition) abort();
}

// Opens a slave (4 input bytes) on SIM1 and returns the board's view of it.
inline bxc_instance_info open_slave(uint32_t* handle, uint32_t slave_mode = DPS_SLAVE_MODE_USER_PRM,
                                    const dps_max_data* max_data = nullptr) {
  dps_init_data init;
  memset(&init, 0, sizeof init);
  init.cfg_data_len = 1;
  init.cfg_data[0] = 0x13;
  dps_error error;
  expect(DPS_open("SIM1", handle, slave_mode, 3, 0, 0x1234, 0, &init, max_data, 0, &error) ==
         DPS_CLASS_SUCCESS);
  bxc_instance_info info;
  expect(bxc_instance(0, &info) == 0);
  // The board's log grows to its last BXC_LOG_SIZE calls and then keeps its size. Filled now,
  // it keeps it from the first input on, so the leak check that libFuzzer runs after an input
  // that allocated more than it freed is not spent on the log's growth.
  void* image = nullptr;
  for (uint32_t i = 0; i < BXC_LOG_SIZE; ++i) expect(bx_get_image(info.req_handle, &image) == 0);
  return info;
}

}  // namespace fuzz
