// SPDX-License-Identifier: Apache-2.0
// The bus as the capture file shows it while the board writes it: telegrams per second, the
// poll cycle, replies missed and errors by kind, a minute of history, and the master each slave
// took its last Set_Prm from. Read on a thread of its own; a snapshot is taken under a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <thread>

struct BusSecond {
  uint64_t second = 0;  // since 1970
  uint32_t telegrams = 0;
  double cycle_ms = 0;  // the mean time between two polls of one slave; 0: none
  uint32_t missed = 0;
};

struct BusView {
  std::string capture;
  uint32_t telegrams = 0;                  // in all
  uint32_t per_second = 0;                 // in the last whole second
  double cycle_ms = 0;                     // in the last whole second with polls
  std::map<std::string, uint32_t> errors;  // "no reply", and negative answers by code
  std::deque<BusSecond> history;           // the last minute, oldest first
  std::map<uint8_t, uint8_t> owners;       // station: the master of its last accepted Set_Prm
};

class BusMonitor {
 public:
  ~BusMonitor() { stop(); }
  // Follows the capture at PATH (it may not exist yet) until stop().
  void start(const std::string& path);
  void stop();
  BusView view() const;
  // One telegram of the capture, stamped US microseconds since 1970 (the reader's work; a test
  // may feed it).
  void take(std::span<const uint8_t> telegram, uint64_t us);

 private:
  void follow();
  void close_second(uint64_t second);

  std::string path_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  BusView view_;  // under lock_
  // The telegram before, as far as this reader needs it (all under lock_).
  bool awaiting_reply_ = false;
  uint8_t asked_ = 0, asker_ = 0;
  bool set_prm_pending_ = false;
  std::map<uint8_t, uint64_t> last_poll_us_;  // station: its last Data_Exchange
  BusSecond current_;
  double cycle_sum_ = 0;
  uint32_t cycle_count_ = 0;
};
