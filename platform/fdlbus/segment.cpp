// SPDX-License-Identifier: Apache-2.0
#include "fdlbus/segment.h"

#include <algorithm>

#include "bus/wire.h"

namespace fdlbus {

// Keeps the characters on the wire in a queue ordered by start time. Sending lays each byte after
// the sender's previous one and either inserts it or garbles what it overlaps; taking removes
// whole runs from the front once their last character has ended. There is no lock here, so callers
// must keep calls from different threads apart.
Segment::Segment(uint32_t baud, size_t endpoints)
    : character_(std::chrono::duration_cast<Clock::duration>(bus::wire_time(1, baud))),
      free_at_(endpoints) {}

void Segment::send(size_t from, std::span<const uint8_t> bytes, Clock::time_point now) {
  Clock::time_point start = std::max(now, free_at_[from]);
  for (const uint8_t byte : bytes) {
    place(from, byte, start);
    start += character_;
  }
  free_at_[from] = start;
}

// A character that overlaps another sender's garbles it and is lost in it; one that overlaps
// two (the senders' characters do not line up) garbles both.
void Segment::place(size_t from, uint8_t byte, Clock::time_point start) {
  bool overlapped = false;
  for (Character& other : wire_) {
    // The queue is sorted by start, so no later character can overlap either. Touching is no
    // overlap: with a length of 10 and a start of 20, others at 10 and 30 are clear, one at 11
    // collides.
    if (other.start >= start + character_) break;
    if (other.start + character_ <= start || other.from == from) continue;
    if (!other.garbled) ++garbled_;
    other.garbled = true;
    other.byte = kGarbled;
    overlapped = true;
  }
  if (overlapped) {
    // The lost character counts too: hitting one good character adds 2 in all, hitting an already
    // garbled one adds 1.
    ++garbled_;
    return;
  }
  const auto later =
      std::upper_bound(wire_.begin(), wire_.end(), start,
                       [](Clock::time_point at, const Character& c) { return at < c.start; });
  wire_.insert(later, Character{start, from, byte, false});
}

size_t Segment::first_run() const {
  size_t n = 1;
  while (n < wire_.size() && n < kRunPiece && wire_[n].from == wire_[n - 1].from &&
         wire_[n].start == wire_[n - 1].start + character_)
    ++n;
  return n;
}

std::vector<Character> Segment::take_due(Clock::time_point now) {
  std::vector<Character> due;
  while (!wire_.empty()) {
    const size_t run = first_run();
    // Three characters of length 10 from 0 on come out together at 30, none before.
    if (wire_[run - 1].start + character_ > now) break;
    for (size_t i = 0; i < run; ++i) {
      due.push_back(wire_.front());
      wire_.pop_front();
    }
  }
  return due;
}

std::optional<Clock::time_point> Segment::next_due() const {
  if (wire_.empty()) return std::nullopt;
  return wire_[first_run() - 1].start + character_;
}

Clock::duration Segment::backlog(size_t from, Clock::time_point now) const {
  return free_at_[from] > now ? free_at_[from] - now : Clock::duration::zero();
}

}  // namespace fdlbus
