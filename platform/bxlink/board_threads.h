/* SPDX-License-Identifier: Apache-2.0 */
// The board's own threads: a ticker that lets the slaves' watchdogs see time pass while no
// telegram comes, and for each board whose line is a device a reader and a sender of the
// replies a test made late (so the other slaves on the line answer on time). They start with the
// first slave that starts and stop at bxc_reset (and, on POSIX, when the library unloads; a
// Windows process that exits ends them itself, and DllMain must not wait for threads).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bxlink/line_device.h"
#include "bxlink/sim.h"

namespace bxsim {

struct LateReply {
  std::chrono::steady_clock::time_point due;
  std::vector<uint8_t> bytes;
};

struct DeviceLine {
  size_t board;      // the board whose line it is; boards that share it are on this one's line
  std::string name;  // that board's name, for the line's messages
  LineSetting setting;
  std::unique_ptr<LineDevice> device;
  std::thread reader;
  std::thread late_sender;
  std::deque<LateReply> late;  // in the order they fall due; under the board's lock
  std::mutex writing;          // one telegram at a time leaves on the device
  bool told_full = false;      // a dropped reply was reported (once per line); under writing
};

struct LineThreads {
  bool stopping = false;
  std::condition_variable wake;
  std::thread ticker;
  std::vector<std::unique_ptr<DeviceLine>> lines;
  std::vector<std::thread> masters;  // simulated DP masters on in-memory links
};

// At a slave's start, under the board's lock: the ticker runs, and the board is on the line its
// setting names (read once after load or reset): its own, opened now, or another board's,
// which opens now if it had not. Returns the rate the line runs at.
fdl::BaudRate prepare_line(Sim& sim, size_t board);

// Stops and joins every board thread and closes the device lines. Takes the lock held by lock
// and gives it up while it waits.
void stop_threads(Sim& sim, std::unique_lock<std::mutex>& lock);

}  // namespace bxsim
