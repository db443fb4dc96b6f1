// DPS_get_state with tracing off against its floor: an uncontended lock and unlock and one
// 16-bit load from the status image.
#include <mutex>

#include "bench_support.h"
#include "channel/bxlink.h"

namespace dps_bench {
namespace {

void get_state_dps(benchmark::State& state) {
  fresh_board();
  const uint32_t handle = open_instance();
  dps_error e;
  uint16_t dps_state = 0;
  for (auto _ : state) {
    DPS_get_state(handle, &dps_state, &e);
    benchmark::DoNotOptimize(dps_state);
  }
  if (e.error_class != 0) state.SkipWithError("DPS_get_state failed");
  fresh_board();
}

void get_state_floor(benchmark::State& state) {
  fresh_board();
  const uint32_t handle = open_instance();
  int32_t req = 0, ind = 0;
  dps_error e;
  DPS_get_ci_hdl(handle, &req, &ind, &e);
  void* image = nullptr;
  bx_get_image(req, &image);
  const uint16_t* field =
      reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(image) + BX_IMAGE_DPS_STATE);
  std::mutex lock;
  uint16_t dps_state = 0;
  for (auto _ : state) {
    lock.lock();
    dps_state = __atomic_load_n(field, __ATOMIC_RELAXED);
    lock.unlock();
    benchmark::DoNotOptimize(dps_state);
  }
  fresh_board();
}

BENCHMARK(get_state_dps);
BENCHMARK(get_state_floor);

}  // namespace
}  // namespace dps_bench
