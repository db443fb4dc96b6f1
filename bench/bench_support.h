/* SPDX-License-Identifier: Apache-2.0 */
// What the benchmarks share: a fresh board, instances opened as the tests open them, and the
// figures' parts (runner.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bxlink/bxlink_control.h"
#include "dpslave.h"
#include "runner.h"

namespace dps_bench {

// Closes whatever a benchmark left open and resets the board.
inline void fresh_board() {
  dps_error e;
  for (uint32_t slot = 1; slot <= 32; ++slot) DPS_close(slot | 0x80000000u, &e);
  bxc_reset();
}

// Opens an instance on SIM1 with user parameterisation and a two-byte configuration; the run
// stops if it cannot.
inline uint32_t open_instance(uint8_t station_addr = 5) {
  dps_init_data init;
  std::memset(&init, 0, sizeof init);
  init.user_prm_data_len = 2;
  init.user_prm_data[0] = 0xAB;
  init.user_prm_data[1] = 0xCD;
  init.cfg_data_len = 2;
  init.cfg_data[0] = 0x13;
  init.cfg_data[1] = 0x23;
  uint32_t handle = 0;
  dps_error e;
  if (DPS_open("SIM1", &handle, DPS_SLAVE_MODE_USER_PRM, station_addr, 0, 0x1234, 0, &init, nullptr,
               0, &e) != 0) {
    std::fprintf(stderr, "DPS_open failed: class %u code 0x%x\n", e.error_class, e.error_code);
    std::exit(1);
  }
  return handle;
}

// Stops the run when a call that must succeed did not.
inline void expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "benchmark failed: %s\n", what);
  std::exit(1);
}

}  // namespace dps_bench
