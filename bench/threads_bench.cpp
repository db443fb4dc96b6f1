// Eight threads calling DPS_get_state, each on its own instance, without and with a ninth
// thread waiting in DPS_get_ind: the wait holds no lock, so the throughput must not drop.
#include <atomic>
#include <barrier>
#include <chrono>
#include <thread>

#include "bench_support.h"

namespace dps_bench {
namespace {

constexpr int kThreads = 8;
uint32_t g_handles[kThreads + 1];
std::thread g_waiter;

// The eight callers, kept between runs: each run releases them at once and ends when the last
// is done.
class Callers {
 public:
  void start() {
    quit_ = false;
    for (int t = 0; t < kThreads; ++t) threads_[t] = std::thread([this, t] { serve(t); });
  }
  void stop() {
    quit_ = true;
    start_.arrive_and_wait();
    for (std::thread& thread : threads_) thread.join();
  }
  void run(uint64_t n) {
    n_ = n;
    start_.arrive_and_wait();
    done_.arrive_and_wait();
  }

 private:
  void serve(int t) {
    for (;;) {
      start_.arrive_and_wait();
      if (quit_) return;
      uint16_t dps_state = 0;
      dps_error e;
      for (uint64_t i = 0; i < n_; ++i) {
        DPS_get_state(g_handles[t], &dps_state, &e);
        keep(dps_state);
      }
      done_.arrive_and_wait();
    }
  }

  std::thread threads_[kThreads];
  std::barrier<> start_{kThreads + 1};
  std::barrier<> done_{kThreads + 1};
  uint64_t n_ = 0;     // written before start_, read after it
  bool quit_ = false;  // likewise
};
Callers g_callers;

void setup() {
  fresh_board();
  for (uint32_t& handle : g_handles)
    handle = open_instance(static_cast<uint8_t>(10 + (&handle - g_handles)));
  g_callers.start();
}

void teardown() {
  g_callers.stop();
  fresh_board();
}

// Starts the ninth thread and returns once its indication wait has reached the board.
void start_waiter() {
  const uint32_t waits = bxc_count(BXC_RECEIVE, 0x6000B);
  g_waiter = std::thread([] {
    uint32_t ind_ref = 0, indication = 0x1;
    uint16_t data_len = 244;
    uint8_t data[244];
    dps_error e;
    DPS_get_ind(g_handles[kThreads], &ind_ref, 600000, &indication, &data_len, data, &e);
  });
  while (bxc_count(BXC_RECEIVE, 0x6000B) == waits)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// Ends the wait with an indication.
void stop_waiter() {
  int32_t req = 0, ind = 0;
  dps_error e;
  DPS_get_ci_hdl(g_handles[kThreads], &req, &ind, &e);
  bxc_inject(ind, 0x101, 0x1, nullptr, 0);
  g_waiter.join();
}

void run(uint64_t n) {
  g_callers.run(n);
}

// Before each timed run, the callers run a while untimed: then both sides start with the
// callers awake on their processors, however long they waited before (the waiter's start takes
// milliseconds).
void warm_up() {
  g_callers.run(2000);
}

void start_waiter_and_warm_up() {
  start_waiter();
  warm_up();
}

}  // namespace

void add_thread_figures(std::vector<Figure>& figures) {
  figures.push_back({"8 threads DPS_get_state, with / without a waiter in DPS_get_ind",
                     Compare::throughput_ratio,
                     0.9,
                     {run, start_waiter_and_warm_up, stop_waiter, kThreads},
                     {run, warm_up, {}, kThreads},
                     setup,
                     teardown});
}

}  // namespace dps_bench
