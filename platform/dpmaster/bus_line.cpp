// SPDX-License-Identifier: Apache-2.0
#include "dpmaster/bus_line.h"

#include <chrono>
#include <thread>
#include <vector>

#include "bus/medium.h"
#include "bus/transport.h"
#include "bus/wire.h"
#include "fdl/telegram.h"

namespace dpmaster {

namespace {

// The slave answers from user space: its first character may take this long.
constexpr uint64_t kSlotMs = 100;
// A reply longer than the longest telegram is garbage: the master reads no further.
constexpr size_t kMostReply = 512;

class BusLine final : public MasterLine {
 public:
  BusLine(std::unique_ptr<bus::Transport> transport, uint32_t baud)
      : transport_(std::move(transport)), gap_ms_(bus::idle_gap_ms(baud)) {}

  // The reply ends where its telegram's length says (the short acknowledgement is one
  // character), so the master waits no silence after it; a reply that starts no telegram
  // ends with the first idle gap.
  std::vector<uint8_t> transfer(std::span<const uint8_t> request) override {
    transport_->discard_input();  // nothing stale joins the reply
    if (!transport_->write(request)) return {};
    std::vector<uint8_t> reply;
    uint8_t bytes[256];
    // Every read waits the same gap (a COM port's time-outs are set once): the first character
    // may come until the slot time is over, each later one within the gap.
    const uint64_t slot_over = now_ms() + kSlotMs;
    while (reply.size() < kMostReply) {
      const bus::Chunk chunk = transport_->read(bytes, sizeof bytes, gap_ms_);
      reply.insert(reply.end(), bytes, bytes + chunk.size);
      if (chunk.damaged) return {};  // a damaged character spoils the reply
      if (chunk.size == 0) {
        if (!reply.empty() || now_ms() >= slot_over) break;
        continue;
      }
      fdl::Telegram telegram;
      const fdl::DecodeResult result = fdl::decode(reply, telegram);
      if (result.status == fdl::DecodeStatus::complete) {
        reply.resize(result.size);
        break;
      }
    }
    return reply;
  }

  uint64_t now_ms() override { return bus::now_ms(); }

  bool pause_ms(uint32_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
  }

 private:
  std::unique_ptr<bus::Transport> transport_;
  int gap_ms_;
};

}  // namespace

std::unique_ptr<MasterLine> open_bus_line(const std::string& path, uint32_t baud,
                                          std::string& error) {
  bus::LineSetting setting;
  if (!bus::device_setting(path, baud, setting, error)) return nullptr;
  std::unique_ptr<bus::Transport> transport = bus::open_transport(setting, "dpmaster", error);
  if (!transport) return nullptr;
  return std::make_unique<BusLine>(std::move(transport), baud);
}

}  // namespace dpmaster
