// SPDX-License-Identifier: Apache-2.0
// DPS_get_state with tracing off against its floor: an uncontended lock and unlock and one
// 16-bit load from the status image.
#include <mutex>

#include "bench_support.h"
#include "channel/bxlink.h"

namespace dps_bench {
namespace {

uint32_t g_handle = 0;
// Null until setup has run, so setup must come before lock_and_load, which dereferences it
// unchecked.
const uint16_t* g_field = nullptr;

void setup() {
  fresh_board();
  g_handle = open_instance();
  int32_t req = 0, ind = 0;
  dps_error e;
  // Only req is used afterwards, to reach the status image; ind just fills the parameter.
  DPS_get_ci_hdl(g_handle, &req, &ind, &e);
  void* image = nullptr;
  bx_get_image(req, &image);
  g_field = reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(image) + BX_IMAGE_DPS_STATE);
}

void get_state(uint64_t n) {
  dps_error e;
  uint16_t dps_state = 0;
  for (uint64_t i = 0; i < n; ++i) {
    DPS_get_state(g_handle, &dps_state, &e);
    keep(dps_state);
  }
  // Checked once after the loop to keep the branch out of the timed calls, so it sees only the
  // last call's error.
  expect(e.error_class == 0, "DPS_get_state");
}

void lock_and_load(uint64_t n) {
  // Local to this call, so no other thread can contend for it.
  std::mutex lock;
  uint16_t dps_state = 0;
  for (uint64_t i = 0; i < n; ++i) {
    lock.lock();
    dps_state = __atomic_load_n(g_field, __ATOMIC_RELAXED);
    lock.unlock();
    keep(dps_state);
  }
}

}  // namespace

// With a target of 2.0, a 20 ns floor would allow DPS_get_state 40 ns.
void add_query_figures(std::vector<Figure>& figures) {
  figures.push_back({"DPS_get_state / lock, unlock, 16-bit load",
                     Compare::time_ratio,
                     2.0,
                     {get_state},
                     {lock_and_load},
                     setup,
                     fresh_board});
}

}  // namespace dps_bench
