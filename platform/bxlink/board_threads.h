/* SPDX-License-Identifier: Apache-2.0 */
// The board's own threads: a ticker that lets the slaves' watchdogs see time pass while no
// telegram comes, and the simulated masters on in-memory lines; each medium that opened a
// device has threads of its own. They start with the first slave that starts and stop at
// bxc_reset (and, on POSIX, when the library unloads; a Windows process that exits ends them
// itself, and DllMain must not wait for threads).
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bxlink/sim.h"

namespace bxsim {

struct LineThreads {
  bool stopping = false;
  std::condition_variable wake;
  std::thread ticker;
  std::vector<std::thread> masters;  // simulated DP masters on in-memory lines
};

// At a slave's start, under the board's lock: the ticker runs, and the board is on the line its
// setting names (read once after load or reset): its own, opened now, or another board's,
// which opens now if it had not. Returns the rate the line runs at.
fdl::BaudRate prepare_line(Sim& sim, size_t board);

// Stops and joins every board thread and every medium's, and closes the devices. Takes the lock
// held by lock and gives it up while it waits.
void stop_threads(Sim& sim, std::unique_lock<std::mutex>& lock);

}  // namespace bxsim
