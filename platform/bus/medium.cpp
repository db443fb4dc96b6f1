// SPDX-License-Identifier: Apache-2.0
#include "bus/medium.h"

#include <algorithm>
#include <cstdio>

#include "bus/precise_wait.h"
#include "bus/wire.h"
#include "fdl/telegram_length.h"

namespace bus {
namespace {

// A line holds a few seconds' replies at most: one beyond those (a very large delay, a flood
// at a slow rate) is lost.
constexpr size_t kMostHeld = 256;

// After a request it answered, the reader has no half telegram to drop, so it waits this long
// for the next bytes rather than the idle gap: a gap ending just as the master's next request
// came made the reader busy with the idle line then, 15 us later at p50 (scripts/bench).
constexpr int kAnsweredWaitMs = 20;

using Clock = std::chrono::steady_clock;

// The telegram whose characters are still coming on a line that delivers them in chunks: a
// request that came in two reads ended its whole wire time after its first chunk came, not
// after its last chunk's.
class Arriving {
 public:
  // When the telegram that a chunk heard now goes on with began; fresh, unless one is coming.
  Clock::time_point start(Clock::time_point fresh) const { return bytes_.empty() ? fresh : start_; }
  size_t size_with(size_t chunk) const { return bytes_.size() + chunk; }

  // Keeps what the chunk left unfinished; a telegram begun in it began at fresh.
  void take(std::span<const uint8_t> chunk, Clock::time_point fresh) {
    bool began_here = bytes_.empty();
    bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
    size_t from = 0;
    for (;;) {
      const std::span<const uint8_t> rest = std::span(bytes_).subspan(from);
      const size_t length = fdl::telegram_length(rest);
      if (length == fdl::kNoTelegram) {
        ++from;  // not a telegram's first byte
      } else if (length != 0 && length <= rest.size()) {
        from += length;
        began_here = true;
      } else {
        break;  // empty, or more must come
      }
    }
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(from));
    if (began_here) start_ = fresh;
  }
  void drop() { bytes_.clear(); }

 private:
  std::vector<uint8_t> bytes_;
  Clock::time_point start_{};
};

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

void Medium::set_memory_line(uint32_t baud, bool timed) {
  if (opened()) return;
  setting_.baud = baud;
  setting_.timed = timed;
}

bool Medium::open(const LineSetting& setting, std::string& error) {
  std::unique_ptr<Transport> transport = open_transport(setting, who_, error);
  if (!transport) return false;
  transport_ = std::move(transport);
  setting_ = setting;
  told_full_ = false;
  reader_ = std::thread([this] { read_line(); });
  sender_ = std::thread([this] { send_replies(); });
  return true;
}

Heard Medium::hear(std::span<const uint8_t> bytes) {
  const Clock::time_point now = Clock::now();
  Heard heard = answer(bytes, now);
  record_reply(heard, now);
  return heard;
}

void Medium::record_reply(const Heard& heard, Clock::time_point last_bit) {
  if (capture_ && !heard.bytes.empty() && heard.late_ms == 0)
    capture_->outgoing(heard.bytes, last_bit);
}

Heard Medium::answer(std::span<const uint8_t> bytes, Clock::time_point last_bit) {
  if (capture_) capture_->incoming(bytes, last_bit);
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
  Clock::time_point start;
  {
    std::lock_guard lock(guard_);
    if (stopping_) return {};
    start = request_start(Clock::now());
  }
  // The stations hear the request once its last bit is on the wire.
  if (times_wire() && !wait_until(request_end(start, request.size()))) return {};
  Heard heard;
  Due due;
  {
    std::lock_guard lock(guard_);
    if (stopping_) return {};
    // From when they heard it, which a busy machine may make later than the wire's time.
    const Clock::time_point end = std::max(request_end(start, request.size()), Clock::now());
    heard = answer(request, end);
    idle();
    due = schedule(end, heard);
    record_reply(heard, due.last);
  }
  if (heard.bytes.empty()) return {};
  // A reply later than the slot time is none; the master waits the slot time for it.
  if (heard.late_ms >= slot_ms) {
    pause_ms(slot_ms);
    return {};
  }
  if (!wait_until(due.last)) return {};
  if (heard.late_ms != 0) {
    std::lock_guard lock(guard_);
    late_reply(heard.bytes);
  }
  return std::move(heard.bytes);
}

bool Medium::pause_ms(uint32_t ms) {
  return wait_until(Clock::now() + std::chrono::milliseconds(ms));
}

bool Medium::wait_until(Clock::time_point until) {
  std::unique_lock lock(guard_);
  return !wake_.wait_until(lock, until, [this] { return stopping_; });
}

bool Medium::times_wire() const {
  return setting_.timed && setting_.kind != LineSetting::Kind::device;
}

Medium::Clock::time_point Medium::request_start(Clock::time_point heard_at) const {
  if (!times_wire()) return heard_at;
  return std::max(heard_at, busy_until_ + std::chrono::duration_cast<Clock::duration>(
                                              bit_times(kTsynBits, setting_.baud)));
}

Medium::Clock::time_point Medium::request_end(Clock::time_point start, size_t size) const {
  if (!times_wire()) return start;
  return start + std::chrono::duration_cast<Clock::duration>(wire_time(size, setting_.baud));
}

Medium::Due Medium::schedule(Clock::time_point request_end, const Heard& heard) {
  const auto at = [](Duration d) { return std::chrono::duration_cast<Clock::duration>(d); };
  const uint32_t baud = setting_.baud;
  const bool timed = times_wire();
  if (heard.bytes.empty()) {
    if (timed) busy_until_ = request_end;
    return {request_end, request_end};
  }
  const Clock::time_point leaves =
      request_end + at(bit_times(heard.min_tsdr, baud)) + std::chrono::milliseconds(heard.late_ms);
  if (!timed) return {leaves, leaves};
  const Due due{leaves + at(wire_time(1, baud)), leaves + at(wire_time(heard.bytes.size(), baud))};
  busy_until_ = due.last;
  return due;
}

void Medium::begin_stop() {
  stopping_ = true;
  wake_.notify_all();
  std::lock_guard lock(queue_);
  sender_stopping_ = true;
  queued_.notify_all();
}

void Medium::join() {
  if (reader_.joinable()) reader_.join();
  if (sender_.joinable()) sender_.join();
}

void Medium::close() {
  transport_.reset();
  capture_.reset();  // closes the file
  setting_ = LineSetting{};
  stopping_ = false;
  std::lock_guard lock(queue_);
  outgoing_.clear();
  sender_stopping_ = false;
}

// A write never waits for room: a reply that finds the line's buffer full is dropped, and the
// first one dropped is reported, so the reader goes on hearing the line and stops when told.
void Medium::write_telegram(std::span<const uint8_t> bytes) {
  if (transport_->write(bytes) || told_full_) return;
  told_full_ = true;
  std::fprintf(stderr,
               "%s: nobody takes the line's replies (its buffer is full); replies that do not "
               "fit are dropped\n",
               who_.c_str());
}

// A reply waits for the sender, in the order the replies fall due, while the reader goes on
// hearing the line. Under the guard.
void Medium::hold(std::vector<uint8_t> bytes, Clock::time_point due, bool late) {
  std::lock_guard lock(queue_);
  if (outgoing_.size() >= kMostHeld) return;
  const auto later = std::find_if(outgoing_.begin(), outgoing_.end(),
                                  [due](const Outgoing& held) { return held.due > due; });
  outgoing_.insert(later, Outgoing{due, std::move(bytes), late});
  queued_.notify_one();
}

// A reply whose times the medium keeps leaves in two writes: all but its last character when
// the first is whole at the master, so its reader is awake when the last one comes when the
// wire would have carried it; a device's own UART paces one write, and a late reply leaves
// whole, as the capture records it then.
void Medium::hold_reply(Heard& heard, const Due& due) {
  if (heard.late_ms != 0 || !times_wire() || heard.bytes.size() < 2) {
    hold(std::move(heard.bytes), due.last, heard.late_ms != 0);
    return;
  }
  const uint8_t last = heard.bytes.back();
  heard.bytes.pop_back();
  hold(std::move(heard.bytes), due.first, false);
  hold({last}, due.last, false);
}

// The sender sleeps on its queue until shortly before a reply is due and spins the rest
// (bus/precise_wait.h), without the guard.
void Medium::send_replies() {
  make_this_thread_punctual();
  std::unique_lock lock(queue_);
  while (!sender_stopping_) {
    const Clock::time_point now = Clock::now();
    if (outgoing_.empty()) {
      queued_.wait(lock);
    } else if (now + kSpin < outgoing_.front().due) {
      queued_.wait_until(lock, outgoing_.front().due - kSpin);
    } else if (now < outgoing_.front().due) {
      const Clock::time_point due = outgoing_.front().due;
      lock.unlock();
      while (Clock::now() < due) {
      }
      lock.lock();
    } else {
      const Outgoing next = std::move(outgoing_.front());
      outgoing_.pop_front();
      lock.unlock();
      if (next.late) {
        std::lock_guard capture(guard_);
        late_reply(next.bytes);
      }
      write_telegram(next.bytes);
      lock.lock();
    }
  }
}

void Medium::read_line() {
  make_this_thread_punctual();
  const int gap = idle_gap_ms(setting_.baud);
  int wait_ms = gap;
  uint8_t bytes[256];
  Arriving arriving;
  for (;;) {
    const Chunk chunk = transport_->read(bytes, sizeof bytes, wait_ms);
    const Clock::time_point heard_at = Clock::now();
    Heard heard;
    {
      std::lock_guard lock(guard_);
      if (stopping_) return;
      const Clock::time_point fresh = request_start(heard_at);
      const Clock::time_point end =
          request_end(arriving.start(fresh), arriving.size_with(chunk.size));
      if (chunk.size != 0) heard = answer({bytes, chunk.size}, end);
      arriving.take({bytes, chunk.size}, fresh);
      if (chunk.size == 0 || chunk.damaged) {
        idle();
        arriving.drop();
      }
      wait_ms = heard.bytes.empty() ? gap : kAnsweredWaitMs;
      if (heard.bytes.empty()) continue;
      const Due due = schedule(end, heard);
      record_reply(heard, due.last);
      hold_reply(heard, due);
    }
  }
}

}  // namespace bus
