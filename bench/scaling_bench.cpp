// SPDX-License-Identifier: Apache-2.0
// The board at scale: the same figures with 15 threads blocked in DPS_get_ind on their own
// instances and with none, in one run. Rounds alternate the two states (one round with-then-
// without, the next without-then-with), each figure is the median over rounds of the round's
// ratio, and the spread is the middle half of those ratios, so a passing disturbance of a
// shared machine moves a few rounds and not the figure. Fails when a target is missed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "bxlink/bxlink_io.h"
#include "channel/bxlink.h"
#include "channel/exchange.h"
#include "channel/opcodes.h"
#include "channel/request_block.h"

// Every allocation of the process, counted while g_counting is set: the board's book-keeping
// must not allocate once it has seen a few exchanges.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);
namespace {
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_allocations{0};
void note_allocation() {
  if (g_counting.load(std::memory_order_relaxed))
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace
extern "C" void* malloc(size_t size) {
  note_allocation();
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  note_allocation();
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, size_t size) {
  note_allocation();
  return __libc_realloc(pointer, size);
}

namespace dps_bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBlocked = 15;  // threads blocked in DPS_get_ind besides the measured ones
constexpr int kRounds = 31;   // each has both states; enough that a passing load moves few
constexpr int kBatches = 5;   // per figure, state and round; the median batch counts
constexpr int kCalls = 2000;  // per batch
constexpr int kWakes = 300;   // wake-ups timed per state and round
constexpr uint32_t kOpcodeIndBuffer = 0x6000B;
constexpr uint32_t kWaitMs = 600000;

double ns_since(Clock::time_point start) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

// The nanoseconds per call of body, the median of kBatches batches of kCalls calls.
template <typename Body>
double per_call_ns(Body body) {
  std::vector<double> batches;
  for (int b = 0; b < kBatches; ++b) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kCalls; ++i) body();
    batches.push_back(ns_since(start) / kCalls);
  }
  return median(batches);
}

int32_t ind_channel_of(uint32_t handle) {
  int32_t req = 0, ind = 0;
  dps_error e;
  DPS_get_ci_hdl(handle, &req, &ind, &e);
  return ind;
}

void wait_for_indication(uint32_t handle) {
  uint32_t ind_ref = 0, indication = BX_IND_GLOBAL_CONTROL;
  uint16_t data_len = 244;
  uint8_t data[244];
  dps_error e;
  DPS_get_ind(handle, &ind_ref, kWaitMs, &indication, &data_len, data, &e);
}

// Returns once the board counts `receives` indication waits: every one of them has reached the
// board's wait (the count and the wait share the board's lock).
void await_receives(uint32_t receives) {
  while (bxc_count(BXC_RECEIVE, kOpcodeIndBuffer) < receives) std::this_thread::yield();
}

// The kBlocked threads: each waits in DPS_get_ind while the state is "blocked", and off the
// board (on a condition of its own) otherwise.
class Crowd {
 public:
  explicit Crowd(const std::vector<uint32_t>& handles) {
    for (uint32_t handle : handles) {
      ind_channels_.push_back(ind_channel_of(handle));
      threads_.emplace_back([this, handle] { run(handle); });
    }
  }
  ~Crowd() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
      ++generation_;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  void block() {
    const uint32_t receives = bxc_count(BXC_RECEIVE, kOpcodeIndBuffer);
    {
      std::lock_guard lock(mutex_);
      ++generation_;
    }
    wake_.notify_all();
    await_receives(receives + static_cast<uint32_t>(threads_.size()));
  }

  void release() {
    for (size_t i = 0; i < ind_channels_.size(); ++i)
      bxc_inject(ind_channels_[i], 0x100 | BX_IND_GLOBAL_CONTROL, BX_IND_GLOBAL_CONTROL, nullptr,
                 0);
    std::unique_lock lock(mutex_);
    parked_.wait(lock, [&] { return returned_ == threads_.size(); });
    returned_ = 0;
  }

 private:
  void run(uint32_t handle) {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        if (ending_) return;
      }
      wait_for_indication(handle);
      {
        std::lock_guard lock(mutex_);
        ++returned_;
      }
      parked_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable parked_;
  uint64_t generation_ = 0;
  size_t returned_ = 0;
  bool ending_ = false;
  std::vector<int32_t> ind_channels_;
  std::vector<std::thread> threads_;
};

// A thread of its own that waits in DPS_get_ind kWakes times when asked, and stays off the
// board otherwise; the time from just before bxc_inject to the return of its DPS_get_ind is one
// wake-up.
class Waker {
 public:
  explicit Waker(uint32_t handle)
      : handle_(handle), ind_channel_(ind_channel_of(handle)), thread_([this] { run(); }) {}
  ~Waker() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
      ++generation_;
    }
    go_.notify_one();
    thread_.join();
  }

  // Microseconds of kWakes wake-ups. No one else may begin an indication wait meanwhile: the
  // board's count of them tells when this thread's has begun.
  std::vector<double> wakes_us() {
    uint32_t expected = bxc_count(BXC_RECEIVE, kOpcodeIndBuffer) + 1;
    {
      std::lock_guard lock(mutex_);
      ++generation_;
    }
    go_.notify_one();
    std::vector<double> us;
    for (int i = 0; i < kWakes; ++i, ++expected) {
      await_receives(expected);
      const uint64_t before = woken_.load();
      const Clock::time_point start = Clock::now();
      bxc_inject(ind_channel_, 0x100 | BX_IND_GLOBAL_CONTROL, BX_IND_GLOBAL_CONTROL, nullptr, 0);
      while (woken_.load() == before) std::this_thread::yield();
      us.push_back(std::chrono::duration<double, std::micro>(returned_at_ - start).count());
    }
    return us;
  }

 private:
  void run() {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        go_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        if (ending_) return;
      }
      for (int i = 0; i < kWakes; ++i) {
        wait_for_indication(handle_);
        returned_at_ = Clock::now();
        woken_.fetch_add(1);  // publishes returned_at_
      }
    }
  }

  uint32_t handle_;
  int32_t ind_channel_;
  std::mutex mutex_;
  std::condition_variable go_;
  uint64_t generation_ = 0;
  bool ending_ = false;
  std::atomic<uint64_t> woken_{0};
  Clock::time_point returned_at_;
  std::thread thread_;
};

// The bare pair of the board: a DPS_start block sent and its answer received.
dps::RequestBlock start_block(uint32_t handle) {
  int32_t req = 0, ind = 0;
  dps_error e;
  DPS_get_ci_hdl(handle, &req, &ind, &e);
  dps::RequestBlock block;
  block.clear();
  block.put_u32(dps::kRbHandle, static_cast<uint32_t>(req));
  block.put_u32(dps::kRbService, dps::OPC_START | 0x60000);
  block.put_u32(dps::kRbTimeout, dps::kRequestTimeout);
  block.put_u32(dps::kRbOpcode, dps::OPC_START);
  block.put_u16(dps::kRbBufLen, dps::request_length(dps::OPC_START));
  block.put_u16(dps::kRbDataLen, dps::request_length(dps::OPC_START));
  return block;
}

// What the pair cannot do with less: each of its two calls takes the board's lock (a std::mutex,
// uncontended here) and writes the block into the next entry of its log, a ring as long as the
// board's (BXC_LOG_SIZE entries, about 2.4 MB, more than a core's own caches hold).
struct Floor {
  std::mutex mutex;
  std::vector<bxc_log_entry> log = std::vector<bxc_log_entry>(BXC_LOG_SIZE);
  size_t next = 0;
  uint8_t block[592] = {};

  void once() {
    for (uint32_t call = 0; call < 2; ++call) {
      std::lock_guard lock(mutex);
      bxc_log_entry& entry = log[next];
      next = (next + 1) & (BXC_LOG_SIZE - 1);
      entry.operation = call;
      entry.handle = 1;
      std::memcpy(entry.block, block, sizeof entry.block);
      dps_bench::keep(entry);
    }
  }
};

struct Series {
  std::vector<double> without, with;
};

struct Results {
  Series exchange_ns, bare_ns, floor_ns, wake_p50_us, wake_p99_us;
};

void measure_state(bool blocked, uint32_t handle, dps::RequestBlock& block, Floor& floor,
                   Waker& waker, Results& results) {
  auto pick = [blocked](Series& series) -> std::vector<double>& {
    return blocked ? series.with : series.without;
  };
  dps_error e;
  pick(results.exchange_ns).push_back(per_call_ns([&] { DPS_start(handle, &e); }));
  pick(results.bare_ns).push_back(per_call_ns([&] {
    bx_send(block.bytes);
    bx_receive(block.bytes);
  }));
  pick(results.floor_ns).push_back(per_call_ns([&] { floor.once(); }));
  const std::vector<double> wakes = waker.wakes_us();
  pick(results.wake_p50_us).push_back(quantile(wakes, 0.50));
  pick(results.wake_p99_us).push_back(quantile(wakes, 0.99));
}

// Allocations per cycle of a DPS_start and an indication injected and fetched with
// DPS_get_ind, on one instance, after a first round that lets the board's arrays grow.
double allocations_per_cycle(uint32_t handle) {
  const int32_t ind = ind_channel_of(handle);
  auto cycle = [&] {
    dps_error e;
    DPS_start(handle, &e);
    bxc_inject(ind, 0x100 | BX_IND_GLOBAL_CONTROL, BX_IND_GLOBAL_CONTROL, nullptr, 0);
    uint32_t ind_ref = 0, indication = BX_IND_GLOBAL_CONTROL;
    uint16_t data_len = 244;
    uint8_t data[244];
    DPS_get_ind(handle, &ind_ref, 1000, &indication, &data_len, data, &e);
  };
  for (int i = 0; i < kCalls; ++i) cycle();
  g_allocations = 0;
  g_counting = true;
  for (int i = 0; i < kCalls; ++i) cycle();
  g_counting = false;
  return static_cast<double>(g_allocations.load()) / kCalls;
}

std::vector<double> ratios(const std::vector<double>& top, const std::vector<double>& bottom) {
  std::vector<double> r;
  for (size_t i = 0; i < top.size(); ++i) r.push_back(top[i] / bottom[i]);
  return r;
}

// One line: the medians, the median of the round ratios with its middle half, and the target
// the ratio (or, for an absolute target, the measured median) must not exceed.
// A target of 0 marks a figure shown for reference only.
bool print_figure(const char* what, const char* unit, const std::vector<double>& measured,
                  const std::vector<double>& baseline, double target, bool absolute) {
  const std::vector<double> r = ratios(measured, baseline);
  std::printf("%-50s %9.2f %-2s %9.2f %-2s %6.2f [%5.2f-%5.2f]", what, median(measured), unit,
              median(baseline), unit, median(r), quantile(r, 0.25), quantile(r, 0.75));
  if (target == 0) {
    std::printf("  (reference)\n");
    return true;
  }
  const bool met = (absolute ? median(measured) : median(r)) <= target;
  std::printf("  <= %.1f %s%s\n", target, absolute ? unit : "x", met ? "" : "  MISSED");
  return met;
}

int run() {
  fresh_board();
  std::vector<uint32_t> crowd_handles;
  for (int i = 0; i < kBlocked; ++i) crowd_handles.push_back(open_instance(10 + i));
  const uint32_t measured = open_instance(40);
  const uint32_t woken = open_instance(41);
  dps_error e;
  DPS_start(measured, &e);  // later starts find the slave running
  dps::RequestBlock block = start_block(measured);
  Floor floor{};

  Results results;
  {
    Waker waker(woken);
    Crowd crowd(crowd_handles);
    bool blocked = false;
    for (int round = 0; round < kRounds; ++round) {
      for (int half = 0; half < 2; ++half) {
        const bool want = (round % 2 == 0) == (half == 0);
        if (want != blocked) {
          want ? crowd.block() : crowd.release();
          blocked = want;
        }
        measure_state(want, measured, block, floor, waker, results);
      }
    }
    if (blocked) crowd.release();
  }
  const double allocations = allocations_per_cycle(measured);
  fresh_board();

  std::printf("\n%d threads blocked in DPS_get_ind (with) against none (without), %d rounds\n",
              kBlocked, kRounds);
  std::printf("%-50s %12s %12s %6s %13s  %s\n", "figure", "measured", "baseline", "ratio", "spread",
              "target");
  bool met = true;
  met &= print_figure("DPS_start round trip, with / without the crowd", "ns",
                      results.exchange_ns.with, results.exchange_ns.without, 1.2, false);
  met &= print_figure("wake-up p99 (inject to return), with / without", "us",
                      results.wake_p99_us.with, results.wake_p99_us.without, 100.0, true);
  print_figure("wake-up p50, with / without", "us", results.wake_p50_us.with,
               results.wake_p50_us.without, 0, true);
  met &= print_figure("bare bx_send + bx_receive / 2 x (lock + log entry)", "ns",
                      results.bare_ns.without, results.floor_ns.without, 3.0, false);
  print_figure("the same with the crowd blocked", "ns", results.bare_ns.with, results.floor_ns.with,
               0, false);
  const bool none = allocations == 0;
  std::printf("%-50s %9.2f %43s  == 0%s\n", "heap allocations per DPS_start + indication",
              allocations, "", none ? "" : "  MISSED");
  return met && none ? 0 : 1;
}

}  // namespace
}  // namespace dps_bench

int main() {
  return dps_bench::run();
}
