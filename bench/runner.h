// SPDX-License-Identifier: Apache-2.0
// How a figure is measured: its two sides (what is measured and its baseline) run in turn for a
// few milliseconds each, round after round, the side that goes first alternating; each round
// gives one ratio of the two (or a difference), and the figure is the median over the rounds.
// A passing disturbance of a busy machine then spoils a few rounds, not the figure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dps_bench {

// Keeps the compiler from dropping the computation of value, or assuming it unchanged.
template <class T>
inline void keep(T& value) {
  asm volatile("" : "+m"(value) : : "memory");
}

struct Side {
  Side(std::function<void(uint64_t)> run_n, std::function<void()> before = {},
       std::function<void()> after = {}, uint64_t items_each = 1)
      : run(std::move(run_n)),
        enter(std::move(before)),
        leave(std::move(after)),
        items(items_each) {}

  std::function<void(uint64_t)> run;  // does the operation n times, timed
  std::function<void()> enter;        // before each of its runs, untimed; may be empty
  std::function<void()> leave;        // after each of its runs, untimed; may be empty
  uint64_t items;                     // operations done by one of run's n (threads at once)
};

enum class Compare {
  time_ratio,        // measured time / baseline time, at most target
  throughput_ratio,  // measured items per second / baseline's, at least target
  time_difference,   // measured time - baseline time in ns, at most target
};

struct Figure {
  std::string what;  // "measured / baseline" in words
  Compare compare;
  double target;
  Side measured;
  Side baseline;
  std::function<void()> setup;     // before the first round; may be empty
  std::function<void()> teardown;  // after the last; may be empty
};

// The figures of each area, in the order they are printed.
void add_exchange_figures(std::vector<Figure>& figures);
void add_query_figures(std::vector<Figure>& figures);
void add_io_data_len_figures(std::vector<Figure>& figures);
void add_trace_figures(std::vector<Figure>& figures);
void add_thread_figures(std::vector<Figure>& figures);

}  // namespace dps_bench
