// SPDX-License-Identifier: Apache-2.0
// The traced program the kill test ends: trace_kill_child PATH [CALLS]. Traces into PATH and
// makes DPS_calc_io_data_len calls, call i on (i % 244) + 1 input identifiers, so its record
// names i's length and dumps that many bytes. After each call returns it prints the call's
// number on a line of its own. With CALLS it stops after that many and waits to be killed;
// without, it goes on until it is.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "dpslave.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const long calls = argc > 2 ? std::atol(argv[2]) : -1;
  if (X_Trc_init(reinterpret_cast<uint64_t>(argv[1]), 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0) ==
      0)
    return 1;
  uint8_t cfg[DPS_MAX_DATA_LEN];
  for (uint8_t& b : cfg) b = 0x10;
  for (long i = 0; calls < 0 || i < calls; ++i) {
    uint16_t in = 0, out = 0;
    dps_error error;
    const uint16_t length = static_cast<uint16_t>(i % DPS_MAX_DATA_LEN + 1);
    if (DPS_calc_io_data_len(length, cfg, &in, &out, &error) != 0) return 1;
    std::printf("%ld\n", i);
    std::fflush(stdout);
  }
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
