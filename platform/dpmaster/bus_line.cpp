// SPDX-License-Identifier: Apache-2.0
#include "dpmaster/bus_line.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "bus/medium.h"
#include "bus/precise_wait.h"
#include "bus/transport.h"
#include "bus/wire.h"
#include "fdl/telegram.h"
#include "fdl/telegram_length.h"
#include "fdl/token_ring.h"

namespace dpmaster {

namespace {

// The slave answers from user space: a character of its reply may take this long.
constexpr std::chrono::milliseconds kSlot(100);
// The slot time in the token ring: another master takes a token passed to it from user space
// too, and the token timeout (6 slot times at least) outlasts a holder's wait for a reply.
constexpr uint32_t kTokenSlotMs = 100;
// A request that has not had the token this long is sent without a reply.
constexpr std::chrono::seconds kTokenWait(10);

class BusLine final : public MasterLine {
 public:
  BusLine(std::unique_ptr<bus::Transport> transport, uint32_t baud, bool timed)
      : transport_(std::move(transport)),
        gap_ms_(bus::idle_gap_ms(baud)),
        longest_(
            std::chrono::duration_cast<Clock::duration>(bus::wire_time(fdl::kMaxTelegram, baud))),
        tsyn_(timed ? std::chrono::duration_cast<Clock::duration>(
                          bus::bit_times(bus::kTsynBits, baud))
                    : Clock::duration::zero()),
        baud_(baud) {
    bus::make_this_thread_punctual();  // the thread that waits TSYN before each request
  }

  // The reply ends where its telegram's length says (the short acknowledgement is one
  // character), so the master waits no silence after it; a reply that starts no telegram
  // ends with the first idle gap.
  std::vector<uint8_t> transfer(std::span<const uint8_t> request) override {
    if (ring_) return transfer_in_ring(request);
    bus::wait_precisely_until(quiet_since_ + tsyn_);  // the idle time before a request
    const std::vector<uint8_t> reply = exchange(request);
    quiet_since_ = Clock::now();
    return reply;
  }

  uint64_t now_ms() override { return bus::now_ms(); }

  bool pause_ms(uint32_t ms) override {
    if (ring_) {
      listen(Clock::now() + std::chrono::milliseconds(ms), false);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
  }

  // From now on the master's requests wait for the token, which it passes with the others.
  void share(const fdl::TokenConfig& config) {
    ring_.emplace(config);
    epoch_ = Clock::now();
    ring_->start(bits_now());
  }

 private:
  using Clock = std::chrono::steady_clock;

  std::vector<uint8_t> transfer_in_ring(std::span<const uint8_t> request) {
    const Clock::time_point give_up = Clock::now() + kTokenWait;
    do {
      if (!listen(give_up, true)) return {};
    } while (!still_holding());
    bus::wait_precisely_until(quiet_since_ + tsyn_);
    const std::vector<uint8_t> reply = exchange(request);
    quiet_since_ = Clock::now();
    // The ring hears the reply too: held up while it waited, the master may have read the
    // token another master claimed meanwhile in its place.
    fdl::Telegram telegram;
    if (fdl::decode(reply, telegram).status == fdl::DecodeStatus::complete)
      act(ring_->heard(telegram, bits_now()));
    if (bits_now() >= until_) hand_on();
    return reply;
  }

  uint64_t bits_now() const {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - epoch_);
    return static_cast<uint64_t>(ns.count()) * baud_ / 1000000000u;
  }

  Clock::time_point time_of(uint64_t bits) const {
    return epoch_ + std::chrono::nanoseconds(bits * 1000000000u / baud_);
  }

  // The token moves on: the master's requests are done or their time is up.
  void hand_on() {
    if (!still_holding()) return;
    holding_ = false;
    act(ring_->release(bits_now()));
  }

  // Hears what came while the master held the token and read nothing (held up by the system,
  // say, for longer than another master's token time-out) before it sends: another station's
  // token there means that station claimed the token meanwhile, and this one has lost its own.
  bool still_holding() {
    uint8_t bytes[fdl::kMaxTelegram];
    for (;;) {
      const bus::Chunk chunk = transport_->read(bytes, sizeof bytes, 1);
      if (chunk.damaged) heard_.clear();
      if (chunk.size == 0 && !chunk.damaged) break;
      quiet_since_ = Clock::now();
      heard_.insert(heard_.end(), bytes, bytes + chunk.size);
      take_telegrams();
    }
    holding_ = holding_ && ring_->holds_token();
    return holding_;
  }

  void act(const fdl::TokenAction& action) {
    if (action.what == fdl::TokenDo::use_token) {
      holding_ = true;
      until_ = action.until;
      return;
    }
    if (action.what == fdl::TokenDo::stay_silent) return;
    uint8_t frame[fdl::kMaxTelegram];
    const size_t size = ring_->frame(action, frame);
    bus::wait_precisely_until(quiet_since_ + tsyn_);
    static_cast<void>(transport_->write({frame, size}));
    quiet_since_ = Clock::now();
  }

  // Hears the line and does what the token ring says until the master holds the token (when
  // it wants it: true) or until the time is over (false). A token that comes while the master
  // wants none goes on at once.
  bool listen(Clock::time_point until, bool want) {
    uint8_t bytes[fdl::kMaxTelegram];
    for (;;) {
      if (holding_ && want) return true;
      if (holding_) hand_on();
      const Clock::time_point now = Clock::now();
      if (now >= until) return false;
      const Clock::time_point wake = std::min(until, time_of(ring_->deadline()));
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
      const bus::Chunk chunk = transport_->read(
          bytes, sizeof bytes, static_cast<int>(std::clamp<long long>(wait, 1, gap_ms_)));
      if (chunk.damaged) heard_.clear();
      if (chunk.size == 0) {
        heard_.clear();
        if (bits_now() >= ring_->deadline()) act(ring_->idle(bits_now()));
        continue;
      }
      quiet_since_ = Clock::now();
      heard_.insert(heard_.end(), bytes, bytes + chunk.size);
      take_telegrams();
    }
  }

  // The whole telegrams heard go to the token ring; bytes that begin none are passed over.
  void take_telegrams() {
    for (;;) {
      const size_t length = fdl::telegram_length(heard_);
      if (length == fdl::kNoTelegram) {
        heard_.erase(heard_.begin());
        continue;
      }
      if (length == 0 || heard_.size() < length) return;
      fdl::Telegram telegram;
      const bool whole =
          fdl::decode({heard_.data(), length}, telegram).status == fdl::DecodeStatus::complete;
      heard_.erase(heard_.begin(), heard_.begin() + static_cast<std::ptrdiff_t>(length));
      if (whole) act(ring_->heard(telegram, bits_now()));
    }
  }

  // The reply ends where its length says (the short acknowledgement is one byte); a reply that
  // does not begin ends after the slot time, one that stops short after the slot time and the
  // wire time of the longest telegram (a timed line delivers its last byte that late). Bytes
  // that begin no telegram are returned as they came: the master takes them for no reply.
  // Every read waits the same gap, since a COM port's time-outs are best set once.
  std::vector<uint8_t> exchange(std::span<const uint8_t> request) {
    transport_->discard_input();  // nothing stale joins the reply
    if (!transport_->write(request)) return {};
    std::vector<uint8_t> reply;
    uint8_t bytes[fdl::kMaxTelegram];
    Clock::time_point give_up = Clock::now() + kSlot;
    for (;;) {
      const size_t length = fdl::telegram_length(reply);
      if (length == fdl::kNoTelegram) return reply;
      if (length != 0 && reply.size() >= length) {
        reply.resize(length);
        return reply;
      }
      const bus::Chunk chunk = transport_->read(bytes, sizeof bytes, gap_ms_);
      if (chunk.damaged) return {};  // a damaged character spoils the reply
      if (chunk.size == 0) {
        if (Clock::now() >= give_up) return reply;
        continue;
      }
      reply.insert(reply.end(), bytes, bytes + chunk.size);
      give_up = Clock::now() + kSlot + longest_;
    }
  }

  std::unique_ptr<bus::Transport> transport_;
  int gap_ms_;
  Clock::duration longest_;          // the wire time of the longest telegram
  Clock::duration tsyn_;             // zero when the timing is free
  Clock::time_point quiet_since_{};  // the end of the last exchange
  uint32_t baud_;
  // With other masters on the bus: the token ring, its clock, what the master heard of a
  // telegram so far, and whether it holds the token (until until_, in bit times).
  std::optional<fdl::TokenRing> ring_;
  Clock::time_point epoch_{};
  std::vector<uint8_t> heard_;
  bool holding_ = false;
  uint64_t until_ = 0;
};

}  // namespace

std::unique_ptr<MasterLine> open_bus_line(const std::string& path, uint32_t baud,
                                          std::string& error, uint32_t ttr, uint8_t master,
                                          uint8_t hsa) {
  bus::LineSetting setting;
  if (!bus::device_setting(path, baud, setting, error)) return nullptr;
  std::unique_ptr<bus::Transport> transport = bus::open_transport(setting, "dpmaster", error);
  if (!transport) return nullptr;
  std::string timing_error;
  const bool timed = bus::timing_from_environment(timing_error) == bus::Timing::wire;
  if (!timing_error.empty()) std::fprintf(stderr, "dpmaster: %s\n", timing_error.c_str());
  auto line = std::make_unique<BusLine>(std::move(transport), baud, timed);
  if (ttr != 0) {
    fdl::TokenConfig config;
    config.address = master;
    config.hsa = hsa;
    config.ttr = ttr;
    config.tsl = static_cast<uint32_t>(uint64_t{baud} * kTokenSlotMs / 1000);
    line->share(config);
  }
  return line;
}

}  // namespace dpmaster
