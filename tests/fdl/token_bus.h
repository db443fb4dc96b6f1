/* SPDX-License-Identifier: Apache-2.0 */
// A bus segment for token tests: masters that each run a TokenRing, slaves that answer the FDL
// status request, one frame on the line at a time, and a capture of what went over it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "fdl/fdl_codes.h"
#include "fdl/fdl_status.h"
#include "fdl/token_ring.h"

namespace fdl_test {

class TokenBus {
 public:
  struct Master {
    fdl::TokenRing ring;
    uint8_t address = 0;
    bool on = false;
    // Requests its user sends per token hold: one high-priority request always, then up to
    // `low` low-priority ones while the hold time lasts.
    int low = 0;
    uint64_t holds = 0;
    uint64_t low_sent = 0;
  };

  // A master with the test's bus parameters; it starts listening at once.
  Master& add_master(uint8_t address, uint32_t ttr = 4000, int low = 0) {
    fdl::TokenConfig config;
    config.address = address;
    config.tsl = kTsl;
    config.ttr = ttr;
    config.hsa = hsa;
    config.gap_factor = gap_factor;
    masters_.push_back(std::make_unique<Master>(Master{fdl::TokenRing(config)}));
    Master& m = *masters_.back();
    m.address = address;
    m.low = low;
    m.on = true;
    m.ring.start(now_);
    return m;
  }
  void add_slave(uint8_t address) { slaves_.push_back(address); }

  // Runs the segment until `until` (bit times); false when it ran away (no time passing).
  bool run(uint64_t until) {
    for (int steps = 0; steps < kMaxSteps; ++steps)
      if (!step(until)) return true;
    return false;
  }
  // Runs until the capture's last line is `line`, at most until `until`; false if it is not.
  bool run_to(const std::string& line, uint64_t until) {
    for (int steps = 0; steps < kMaxSteps; ++steps) {
      if (!capture_.empty() && capture_.back() == line) return true;
      if (!step(until)) return false;
    }
    return false;
  }

  // The capture from `from` on: "1>5 token", "1>6 status?", "6>1 ready", "1>101 request".
  std::vector<std::string> capture(size_t from = 0) const {
    return {capture_.begin() + static_cast<std::ptrdiff_t>(std::min(from, capture_.size())),
            capture_.end()};
  }
  // Only the tokens of the capture from `from` on.
  std::vector<std::string> tokens(size_t from = 0) const {
    std::vector<std::string> out;
    for (const std::string& line : capture(from))
      if (line.ends_with(" token")) out.push_back(line);
    return out;
  }
  size_t captured() const { return capture_.size(); }
  // When the capture's line `index` ended.
  uint64_t time_of(size_t index) const { return times_[index]; }
  uint64_t now() const { return now_; }
  Master& master(size_t index) { return *masters_[index]; }

  uint8_t hsa = 10;
  uint8_t gap_factor = 2;
  static constexpr uint32_t kTsl = 100;

 private:
  static constexpr int kMaxSteps = 1'000'000;

  // One answer of a master, or one master asked at its deadline; false once `until` is reached.
  bool step(uint64_t until) {
    if (now_ >= until) return false;
    if (!queue_.empty()) {
      const Queued next = queue_.front();
      queue_.pop_front();
      act(*masters_[next.master], next.master, next.action);
      return true;
    }
    size_t first = masters_.size();
    for (size_t i = 0; i < masters_.size(); ++i)
      if (masters_[i]->on && (first == masters_.size() ||
                              masters_[i]->ring.deadline() < masters_[first]->ring.deadline()))
        first = i;
    if (first == masters_.size() || masters_[first]->ring.deadline() >= until) {
      now_ = until;
      return false;
    }
    now_ = std::max(now_, masters_[first]->ring.deadline());
    queue_.push_back({first, masters_[first]->ring.idle(now_)});
    return true;
  }

  void act(Master& m, size_t index, const fdl::TokenAction& action) {
    if (!m.on) return;
    if (action.what == fdl::TokenDo::use_token) {
      ++m.holds;
      send(index, request_from(m));
      for (int i = 0; i < m.low && now_ < action.until; ++i) {
        send(index, request_from(m));
        ++m.low_sent;
      }
      queue_.push_back({index, m.ring.release(now_)});
      return;
    }
    std::array<uint8_t, fdl::kMaxTelegram> bytes{};
    const size_t size = m.ring.frame(action, bytes);
    if (size == 0) return;
    fdl::Telegram t;
    fdl::decode({bytes.data(), size}, t);
    send(index, t);
    if (action.what == fdl::TokenDo::request_status)
      for (uint8_t slave : slaves_)
        if (slave == action.station) send(masters_.size(), slave_status(t));
  }

  // A request to a slave of its own (100 up), as the user's traffic on the line.
  static fdl::Telegram request_from(const Master& m) {
    fdl::Telegram t;
    t.da = static_cast<uint8_t>(100 + m.address % 20);
    t.sa = m.address;
    t.fc = fdl::request_fc(fdl::RequestCode::srd_high, false, false);
    return t;
  }

  static fdl::Telegram slave_status(const fdl::Telegram& request) {
    fdl::Telegram t;
    t.da = request.sa;
    t.sa = request.da;
    t.fc = fdl::status_fc(fdl::StationType::slave);
    return t;
  }

  // One frame on the line: it ends after TSYN and its characters, and every other master hears
  // it then; what they answer waits in the queue.
  void send(size_t from, const fdl::Telegram& t) {
    std::array<uint8_t, fdl::kMaxTelegram> bytes{};
    const size_t size = fdl::encode(t, bytes);
    now_ += fdl::kTsyn + size * fdl::kBitsPerChar;
    capture_.push_back(describe(t));
    times_.push_back(now_);
    for (size_t i = 0; i < masters_.size(); ++i)
      if (i != from && masters_[i]->on) queue_.push_back({i, masters_[i]->ring.heard(t, now_)});
  }

  static std::string describe(const fdl::Telegram& t) {
    std::string line = std::to_string(t.sa) + ">" + std::to_string(t.da) + " ";
    if (t.type == fdl::FrameType::sd4) return line + "token";
    if ((t.fc & fdl::kFcRequest) != 0)
      return line + ((t.fc & fdl::kFcCodeMask) == 0x9 ? "status?" : "request");
    static constexpr const char* kTypes[] = {"slave", "not ready", "ready", "in ring"};
    return line + kTypes[static_cast<uint8_t>(fdl::station_type(t.fc))];
  }

  struct Queued {
    size_t master;
    fdl::TokenAction action;
  };

  uint64_t now_ = 0;
  std::vector<std::unique_ptr<Master>> masters_;
  std::vector<uint8_t> slaves_;
  std::deque<Queued> queue_;
  std::vector<std::string> capture_;
  std::vector<uint64_t> times_;
};

}  // namespace fdl_test
