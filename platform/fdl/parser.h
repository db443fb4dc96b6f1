/* SPDX-License-Identifier: Apache-2.0 */
// The receiving side of the line: a byte stream in, whole telegrams for this station out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "fdl/telegram.h"

namespace fdl {

// A station address that takes every telegram (a bus monitor, the fuzzing entry point).
inline constexpr uint8_t kAnyStation = 0xFF;

// Collects bytes until they form a telegram. Garbage, a wrong FCS, LE different from LEr, a bad
// end delimiter or a missing SAP byte make it drop one byte and look again from the next one,
// so a telegram that follows (or hides inside) a damaged one is still found. Telegrams for other
// stations (SD1, SD2, SD3, SD4) are passed over whole. The short acknowledge carries no address
// and is always handed out. Broadcast telegrams (DA 127) are handed out too.
class Parser {
 public:
  explicit Parser(uint8_t station = kAnyStation) : station_(station) {}

  void set_station(uint8_t station) { station_ = station; }
  uint8_t station() const { return station_; }

  // Takes one byte; true when it completed a telegram for this station (see telegram()).
  bool push(uint8_t byte);

  // The telegram that the last push returning true completed.
  const Telegram& telegram() const { return telegram_; }

  // The line fell idle, or a character arrived damaged: a partial telegram is dropped.
  void discard_partial() { pending_ = 0; }

  // True once any valid telegram (for any station) has been seen: the line's rate is right.
  bool in_sync() const { return in_sync_; }

 private:
  bool addressed_to_us(const Telegram& t) const;
  void drop(size_t count);

  uint8_t station_;
  bool in_sync_ = false;
  size_t pending_ = 0;
  std::array<uint8_t, kMaxTelegram> buffer_{};
  Telegram telegram_{};
};

// Entry point for fuzzing: runs a parser that takes every station over size bytes at data and
// returns the number of telegrams it found.
size_t parse_bytes(const uint8_t* data, size_t size);

}  // namespace fdl
