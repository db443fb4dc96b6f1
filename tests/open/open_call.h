/* SPDX-License-Identifier: Apache-2.0 */
// One DPS_open call with every argument at hand, so a test changes only what it is about.
#pragma once

#include <cstdint>
#include <cstring>

#include "dpslave.h"
#include "support/slave_fixture.h"

namespace open_test {

// What user_handle holds before the call: a call that fails must leave it so.
inline constexpr uint32_t kUntouched = 0xDEADBEEF;

struct OpenCall {
  const char* cp_name = dps_test::kBoard;
  uint32_t handle = kUntouched;
  bool handle_null = false;
  uint32_t slave_mode = DPS_SLAVE_MODE_USER_PRM;
  uint16_t station_addr = 5;
  uint16_t addr_change = 0;
  uint16_t pno_ident_nr = 0x809C;
  uint16_t open_option = 0x0102;
  dps_init_data init = dps_test::default_init();
  bool init_null = false;
  dps_max_data max{};
  bool max_given = false;
  dps_error error = dps_test::poisoned_error();

  // Switches to a record without user parameterisation: the default configuration only.
  void default_configuration(uint32_t mode = 0) {
    slave_mode = mode;
    init = dps_test::default_init(mode);
  }

  void limits(const dps_max_data& m) {
    max = m;
    max_given = true;
  }

  uint32_t run(dps_error* record) {
    return DPS_open(cp_name, handle_null ? nullptr : &handle, slave_mode, station_addr, addr_change,
                    pno_ident_nr, open_option, init_null ? nullptr : &init,
                    max_given ? &max : nullptr, 0xFFFF, record);
  }
  uint32_t run() { return run(&error); }
};

// A configuration of length bytes that the configuration check accepts and whose bytes differ
// from each other: special identifiers 0x0E, each followed by 14 bytes of its own, then one that
// takes what is left (at most 14 bytes, so length is 1 or more).
inline void put_configuration(uint8_t* area, uint16_t length, uint8_t seed) {
  uint16_t at = 0;
  while (at < length) {
    const uint16_t rest = static_cast<uint16_t>(length - at - 1);
    const uint8_t extra = static_cast<uint8_t>(rest < 14 ? rest : 14);
    area[at] = extra;
    for (uint8_t i = 1; i <= extra; ++i) area[at + i] = static_cast<uint8_t>(seed + (at + i) * 7);
    at = static_cast<uint16_t>(at + extra + 1);
  }
}

// Fills a whole 244-byte area with a pattern, so bytes past a length show if they travel.
inline void fill_area(uint8_t* area, uint8_t seed) {
  for (int i = 0; i < 244; ++i) area[i] = static_cast<uint8_t>(seed + i * 3);
}

}  // namespace open_test
