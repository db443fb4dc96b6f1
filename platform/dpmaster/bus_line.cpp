// SPDX-License-Identifier: Apache-2.0
#include "dpmaster/bus_line.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bus/medium.h"
#include "bus/precise_wait.h"
#include "bus/transport.h"
#include "bus/wire.h"
#include "fdl/telegram.h"
#include "fdl/telegram_length.h"

namespace dpmaster {

namespace {

// The slave answers from user space: a character of its reply may take this long.
constexpr std::chrono::milliseconds kSlot(100);

class BusLine final : public MasterLine {
 public:
  BusLine(std::unique_ptr<bus::Transport> transport, uint32_t baud, bool timed)
      : transport_(std::move(transport)),
        gap_ms_(bus::idle_gap_ms(baud)),
        longest_(
            std::chrono::duration_cast<Clock::duration>(bus::wire_time(fdl::kMaxTelegram, baud))),
        tsyn_(timed ? std::chrono::duration_cast<Clock::duration>(
                          bus::bit_times(bus::kTsynBits, baud))
                    : Clock::duration::zero()) {}

  // The reply ends where its telegram's length says (the short acknowledgement is one
  // character), so the master waits no silence after it; a reply that starts no telegram
  // ends with the first idle gap.
  std::vector<uint8_t> transfer(std::span<const uint8_t> request) override {
    bus::wait_precisely_until(quiet_since_ + tsyn_);  // the idle time before a request
    const std::vector<uint8_t> reply = exchange(request);
    quiet_since_ = Clock::now();
    return reply;
  }

  uint64_t now_ms() override { return bus::now_ms(); }

  bool pause_ms(uint32_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
  }

 private:
  using Clock = std::chrono::steady_clock;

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
};

}  // namespace

std::unique_ptr<MasterLine> open_bus_line(const std::string& path, uint32_t baud,
                                          std::string& error) {
  bus::LineSetting setting;
  if (!bus::device_setting(path, baud, setting, error)) return nullptr;
  std::unique_ptr<bus::Transport> transport = bus::open_transport(setting, "dpmaster", error);
  if (!transport) return nullptr;
  std::string timing_error;
  const bool timed = bus::timing_from_environment(timing_error) == bus::Timing::wire;
  if (!timing_error.empty()) std::fprintf(stderr, "dpmaster: %s\n", timing_error.c_str());
  return std::make_unique<BusLine>(std::move(transport), baud, timed);
}

}  // namespace dpmaster
