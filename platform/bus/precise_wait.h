/* SPDX-License-Identifier: Apache-2.0 */
// Waiting for a moment of the wire: a timed wait wakes some tens of microseconds late on a busy
// machine, so a wait sleeps until shortly before the moment and spins the rest.
#pragma once

#include <chrono>
#include <thread>

namespace bus {

inline constexpr std::chrono::microseconds kSpin{400};

// Makes the calling thread's timed waits end when asked: Linux lets a thread's timers fire up
// to 50 us late by default (its timer slack) to save wake-ups, which a reply's moment cannot
// spare; and, where the user may, the thread runs ahead of the machine's other work (the lowest
// real-time priority), so that a busy machine does not hold it up. A thread that waits for the
// wire calls it once, at its start; it waits or spins, never runs long.
void make_this_thread_punctual();

inline void wait_precisely_until(std::chrono::steady_clock::time_point due) {
  using Clock = std::chrono::steady_clock;
  if (Clock::now() + kSpin < due) std::this_thread::sleep_until(due - kSpin);
  while (Clock::now() < due) {
  }
}

}  // namespace bus
