/* SPDX-License-Identifier: Apache-2.0 */
// One RS-485 segment as a schedule of characters on the wire: what an endpoint sends occupies
// the wire for 11 bits a character at the segment's rate and reaches every other endpoint when
// its last bit is on the wire; characters of two senders that overlap garble each other. A run
// (a sender's characters one after the other, without a pause) arrives whole when its last
// character has, so a delivery that a busy machine makes late never puts a pause inside a
// telegram, which a reader would take for the line falling idle.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace fdlbus {

using Clock = std::chrono::steady_clock;

// A receiver reads a collision as a break: 0x00 (its framing error is what a pseudo-terminal
// cannot carry), which no telegram check passes.
inline constexpr uint8_t kGarbled = 0x00;
// A run arrives in pieces of at most this many characters (the longest telegram), so that a
// flood goes on arriving.
inline constexpr size_t kRunPiece = 255;

struct Character {
  Clock::time_point start;
  size_t from = 0;
  uint8_t byte = 0;
  bool garbled = false;  // every endpoint reads it, the senders too
};

class Segment {
 public:
  Segment(uint32_t baud, size_t endpoints);

  // Puts the bytes an endpoint sent on the wire, each after its previous character, from now
  // at the earliest.
  void send(size_t from, std::span<const uint8_t> bytes, Clock::time_point now);
  // Takes the characters whose last bit is on the wire by now, in the wire's order, each run
  // (or piece of one) once its last character's is.
  std::vector<Character> take_due(Clock::time_point now);
  // When the first run's (or piece's) last bit is on the wire; none while the wire is idle.
  std::optional<Clock::time_point> next_due() const;
  // How far an endpoint's characters reach beyond now: its sending is held while this is long,
  // as a UART's transmit buffer holds up a writer.
  Clock::duration backlog(size_t from, Clock::time_point now) const;
  // The characters garbled so far.
  uint64_t garbled() const { return garbled_; }
  Clock::duration character_time() const { return character_; }

 private:
  void place(size_t from, uint8_t byte, Clock::time_point start);
  // The characters of the first run on the wire, at most kRunPiece.
  size_t first_run() const;

  Clock::duration character_;
  std::vector<Clock::time_point> free_at_;  // per endpoint: when its last character ends
  std::deque<Character> wire_;              // by start
  uint64_t garbled_ = 0;
};

}  // namespace fdlbus
