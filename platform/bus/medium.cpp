// SPDX-License-Identifier: Apache-2.0
#include "bus/medium.h"

#include <algorithm>
#include <cstdio>

#include "bus/wire.h"

namespace bus {
namespace {

using Clock = std::chrono::steady_clock;

// A line holds a few seconds' late replies at most: one made later than that (a very large
// delay) is lost.
constexpr size_t kMostHeldLate = 256;

}  // namespace

uint64_t now_ms() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Medium::Medium(std::mutex& guard, std::string who) : guard_(guard), who_(std::move(who)) {}

void Medium::attach(Station& station) {
  if (std::find(stations_.begin(), stations_.end(), &station) == stations_.end())
    stations_.push_back(&station);
}

void Medium::detach(Station& station) {
  std::erase(stations_, &station);
}

bool Medium::open(const LineSetting& setting, std::string& error) {
  std::unique_ptr<Transport> transport = open_transport(setting, who_, error);
  if (!transport) return false;
  transport_ = std::move(transport);
  setting_ = setting;
  told_full_ = false;
  reader_ = std::thread([this] { read_line(); });
  late_sender_ = std::thread([this] { send_late(); });
  return true;
}

Heard Medium::hear(std::span<const uint8_t> bytes) {
  if (capture_) capture_->incoming(bytes);
  const uint64_t now = now_ms();
  Heard heard;
  for (Station* station : stations_) {
    const std::span<const uint8_t> reply = station->hear(bytes, now);
    if (reply.empty() || !heard.bytes.empty()) continue;
    heard.bytes.assign(reply.begin(), reply.end());
    heard.min_tsdr = station->min_tsdr();
    heard.late_ms = station->faults.late_ms;
    station->faults.spoil(heard.bytes);
  }
  if (capture_ && !heard.bytes.empty() && heard.late_ms == 0) capture_->outgoing(heard.bytes);
  return heard;
}

void Medium::late_reply(std::span<const uint8_t> bytes) {
  if (capture_) capture_->outgoing(bytes);
}

void Medium::idle() {
  if (capture_) capture_->idle();
  for (Station* station : stations_) station->idle();
}

std::vector<uint8_t> Medium::carry(std::span<const uint8_t> request, uint32_t slot_ms) {
  Heard heard;
  {
    std::lock_guard lock(guard_);
    if (stopping_) return {};
    heard = hear(request);
    idle();
  }
  if (heard.late_ms == 0 || heard.bytes.empty()) return std::move(heard.bytes);
  if (!pause_ms(std::min(heard.late_ms, slot_ms)) || heard.late_ms >= slot_ms) return {};
  std::lock_guard lock(guard_);
  late_reply(heard.bytes);
  return std::move(heard.bytes);
}

bool Medium::pause_ms(uint32_t ms) {
  std::unique_lock lock(guard_);
  return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void Medium::begin_stop() {
  stopping_ = true;
  wake_.notify_all();
}

void Medium::join() {
  if (reader_.joinable()) reader_.join();
  if (late_sender_.joinable()) late_sender_.join();
}

void Medium::close() {
  transport_.reset();
  capture_.reset();  // closes the file
  late_.clear();
  setting_ = LineSetting{};
  stopping_ = false;
}

std::chrono::microseconds Medium::min_tsdr_wait(const Heard& heard) const {
  return std::chrono::microseconds(uint64_t{heard.min_tsdr} * 1000000 / setting_.baud);
}

// A write never waits for room: a reply that finds the line's buffer full is dropped, and the
// first one dropped is reported, so the reader goes on hearing the line and stops when told.
void Medium::write_telegram(std::span<const uint8_t> bytes) {
  std::lock_guard hold(writing_);
  if (transport_->write(bytes) || told_full_) return;
  told_full_ = true;
  std::fprintf(stderr,
               "%s: nobody takes the line's replies (its buffer is full); replies that do not "
               "fit are dropped\n",
               who_.c_str());
}

// A reply a test made late waits for the late sender, in the order the late replies fall due,
// while the reader goes on hearing the line. Under the guard.
void Medium::hold_late(Heard& heard) {
  if (late_.size() >= kMostHeldLate) return;
  const Clock::time_point due =
      Clock::now() + min_tsdr_wait(heard) + std::chrono::milliseconds(heard.late_ms);
  const auto later = std::find_if(late_.begin(), late_.end(),
                                  [due](const LateReply& held) { return held.due > due; });
  late_.insert(later, LateReply{due, std::move(heard.bytes)});
  wake_.notify_all();
}

void Medium::send_late() {
  std::unique_lock lock(guard_);
  while (!stopping_) {
    if (late_.empty()) {
      wake_.wait(lock);
    } else if (Clock::now() < late_.front().due) {
      wake_.wait_until(lock, late_.front().due);
    } else {
      const std::vector<uint8_t> bytes = std::move(late_.front().bytes);
      late_.pop_front();
      late_reply(bytes);
      lock.unlock();
      write_telegram(bytes);
      lock.lock();
    }
  }
}

void Medium::read_line() {
  const int gap = idle_gap_ms(setting_.baud);
  uint8_t bytes[256];
  for (;;) {
    const Chunk chunk = transport_->read(bytes, sizeof bytes, gap);
    Heard heard;
    {
      std::lock_guard lock(guard_);
      if (stopping_) return;
      if (chunk.size != 0) heard = hear({bytes, chunk.size});
      if (chunk.size == 0 || chunk.damaged) idle();
      if (!heard.bytes.empty() && heard.late_ms != 0) {
        hold_late(heard);
        continue;
      }
    }
    if (heard.bytes.empty()) continue;
    std::this_thread::sleep_for(min_tsdr_wait(heard));
    write_telegram(heard.bytes);
  }
}

}  // namespace bus
