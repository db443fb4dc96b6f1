// SPDX-License-Identifier: Apache-2.0
// The List of Active Stations: membership, successor and predecessor, and what a token tells.
#include "fdl/active_stations.h"

namespace fdl {

void ActiveStations::insert(uint8_t address) {
  if (address < kStationCount) bits_.set(address);
}

void ActiveStations::remove(uint8_t address) {
  if (address < kStationCount) bits_.reset(address);
}

uint8_t ActiveStations::next(uint8_t from) const {
  for (uint8_t a = ring_after(from); a != from % kStationCount; a = ring_after(a))
    if (bits_.test(a)) return a;
  return from;
}

uint8_t ActiveStations::previous(uint8_t from) const {
  const uint8_t start = from % kStationCount;
  for (uint8_t a = static_cast<uint8_t>((start + kStationCount - 1) % kStationCount); a != start;
       a = static_cast<uint8_t>((a + kStationCount - 1) % kStationCount))
    if (bits_.test(a)) return a;
  return from;
}

void ActiveStations::token_heard(uint8_t sa, uint8_t da) {
  if (sa >= kStationCount || da >= kStationCount) return;
  for (uint8_t a = ring_after(sa); a != da && a != sa; a = ring_after(a)) bits_.reset(a);
  bits_.set(sa);
  bits_.set(da);
}

}  // namespace fdl
