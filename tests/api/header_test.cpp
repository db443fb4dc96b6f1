// SPDX-License-Identifier: Apache-2.0
// The public header from C and C++ alike.
#include <gtest/gtest.h>

#include "dpslave.h"

extern "C" int dps_header_compiles_as_c(void);

TEST(Header, SameLayoutFromC) { EXPECT_EQ(dps_header_compiles_as_c(), 13); }

TEST(Header, BothNamesOfTheFirstPairShareTheirBytes) {
  dps_init_data init{};
  init.def_cfg_data_len = 7;
  init.def_cfg_data[3] = 0x42;
  EXPECT_EQ(init.user_prm_data_len, 7);
  EXPECT_EQ(init.user_prm_data[3], 0x42);
}
