/* SPDX-License-Identifier: Apache-2.0 */
// The List of Active Stations (LAS): the masters of the logical token ring, in address order.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>

namespace fdl {

inline constexpr uint8_t kStationCount = 127;  // addresses 0 to 126

class ActiveStations {
 public:
  void clear() { bits_.reset(); }
  void insert(uint8_t address);
  void remove(uint8_t address);
  bool contains(uint8_t address) const { return address < kStationCount && bits_.test(address); }
  size_t size() const { return bits_.count(); }
  bool operator==(const ActiveStations&) const = default;

  // The next station above `from` in ring order (after 126 comes 0), or `from` when there is no
  // other: the successor a station passes the token to.
  uint8_t next(uint8_t from) const;
  // The next station below `from` in ring order, or `from` when there is no other.
  uint8_t previous(uint8_t from) const;

  // A token from sa to da was heard: both are in the ring, and every address it passed over on
  // the way up from sa to da is not (a token to itself passes over all others).
  void token_heard(uint8_t sa, uint8_t da);

 private:
  std::bitset<kStationCount> bits_;
};

// Ring order: the address after `address`, 126 followed by 0.
inline constexpr uint8_t ring_after(uint8_t address) {
  return static_cast<uint8_t>((address + 1) % kStationCount);
}

}  // namespace fdl
