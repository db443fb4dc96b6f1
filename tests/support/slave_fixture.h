/* SPDX-License-Identifier: Apache-2.0 */
// The fixture of every test that opens instances: each test starts and ends with a reset board
// and no instance open in the library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "bxlink/bxlink_control.h"
#include "dpslave.h"

namespace dps_test {

inline constexpr const char* kBoard = "SIM1";
inline constexpr uint32_t kHandleBit = 0x80000000;

// A record that opens: with user parameterisation (slave_mode bit 0) two prm bytes and the
// configuration 0x13 0x23 (4 input and 4 output bytes); without, that configuration as default.
inline dps_init_data default_init(uint32_t slave_mode = DPS_SLAVE_MODE_USER_PRM) {
  dps_init_data init;
  std::memset(&init, 0, sizeof init);
  const uint8_t cfg[] = {0x13, 0x23};
  if (slave_mode & DPS_SLAVE_MODE_USER_PRM) {
    init.user_prm_data_len = 2;
    init.user_prm_data[0] = 0xAB;
    init.user_prm_data[1] = 0xCD;
    init.cfg_data_len = sizeof cfg;
    std::memcpy(init.cfg_data, cfg, sizeof cfg);
  } else {
    init.def_cfg_data_len = sizeof cfg;
    std::memcpy(init.def_cfg_data, cfg, sizeof cfg);
  }
  return init;
}

// A record filled with a pattern, so a test sees whether a call wrote it.
inline dps_error poisoned_error() {
  return dps_error{0xEEEEEEEE, 0xEEEEEEEE, 0xEE, 0xEE, 0xEE};
}

inline void expect_status(const dps_error& e, uint32_t error_class, uint32_t error_code,
                          uint8_t d1 = 0, uint8_t d2 = 0, uint8_t d3 = 0) {
  EXPECT_EQ(e.error_class, error_class);
  EXPECT_EQ(e.error_code, error_code);
  EXPECT_EQ(e.detail_1, d1);
  EXPECT_EQ(e.detail_2, d2);
  EXPECT_EQ(e.detail_3, d3);
}

// Closes every instance the library still has (scripts forgotten first, so the closes go
// through), then resets the board.
inline void close_all_instances() {
  bxc_script_clear();
  dps_error e;
  for (uint32_t slot = 1; slot <= 32; ++slot) DPS_close(slot | kHandleBit, &e);
  bxc_reset();
}

class SlaveTest : public ::testing::Test {
 protected:
  void SetUp() override { close_all_instances(); }
  void TearDown() override { close_all_instances(); }

  // Opens an instance that must open; returns its user handle.
  uint32_t open_slave(uint32_t slave_mode = DPS_SLAVE_MODE_USER_PRM, const char* board = kBoard,
                      const dps_max_data* max_data = nullptr) {
    const dps_init_data init = default_init(slave_mode);
    uint32_t handle = 0;
    dps_error e;
    EXPECT_EQ(DPS_open(board, &handle, slave_mode, 5, 0, 0x1234, 0, &init, max_data, 0, &e), 0u)
        << "class " << e.error_class << " code 0x" << std::hex << e.error_code;
    return handle;
  }

  // The board's view of the latest opened instance.
  static bxc_instance_info latest_instance() {
    bxc_instance_info info{};
    EXPECT_EQ(bxc_instance(0, &info), 0u);
    return info;
  }
};

}  // namespace dps_test
