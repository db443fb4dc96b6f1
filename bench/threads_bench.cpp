// SPDX-License-Identifier: Apache-2.0
// Eight threads calling DPS_get_state, each on its own instance, while a ninth thread waits in
// DPS_get_ind and while it does not: the wait holds no lock, so the throughput must not drop.
#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bench_support.h"

namespace dps_bench {
namespace {

constexpr int kThreads = 8;
uint32_t g_handles[kThreads + 1];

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

// The ninth thread, kept through the figure as the callers are (starting and ending a thread
// for each run would be a difference of its own): idle, or waiting in DPS_get_ind.
class Waiter {
 public:
  void start() {
    quit_ = false;
    thread_ = std::thread([this] { serve(); });
  }
  void stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Returns once its indication wait has reached the board.
  void enter_wait() {
    const uint32_t waits = bxc_count(BXC_RECEIVE, 0x6000B);
    {
      std::lock_guard<std::mutex> hold(lock_);
      waiting_ = true;
    }
    changed_.notify_all();
    while (bxc_count(BXC_RECEIVE, 0x6000B) == waits)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }

  // Ends the wait with an indication; returns once the thread is idle again.
  void end_wait() {
    int32_t req = 0, ind = 0;
    dps_error e;
    DPS_get_ci_hdl(g_handles[kThreads], &req, &ind, &e);
    bxc_inject(ind, 0x101, 0x1, nullptr, 0);
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return !waiting_; });
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      changed_.wait(hold, [this] { return waiting_ || quit_; });
      if (quit_) return;
      hold.unlock();
      uint32_t ind_ref = 0, indication = 0x1;
      uint16_t data_len = 244;
      uint8_t data[244];
      dps_error e;
      DPS_get_ind(g_handles[kThreads], &ind_ref, 600000, &indication, &data_len, data, &e);
      hold.lock();
      waiting_ = false;
      changed_.notify_all();
    }
  }

  std::thread thread_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool waiting_ = false;
  bool quit_ = false;
};
Waiter g_waiter;

void setup() {
  fresh_board();
  for (uint32_t& handle : g_handles)
    handle = open_instance(static_cast<uint8_t>(10 + (&handle - g_handles)));
  g_callers.start();
  g_waiter.start();
}

void teardown() {
  g_waiter.stop();
  g_callers.stop();
  fresh_board();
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
  g_waiter.enter_wait();
  warm_up();
}

void stop_waiter() {
  g_waiter.end_wait();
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
