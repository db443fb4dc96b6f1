// SPDX-License-Identifier: Apache-2.0
// The I/O lengths the slave takes from its configuration.
#include "fdl/io_lengths.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(IoLengths, TotalsBothFormatsAndRefusesMalformedConfigurations) {
  struct Case {
    std::vector<uint8_t> cfg;
    bool ok;
    uint16_t in, out;
  };
  const Case cases[] = {
      {{0x11, 0x21}, true, 2, 2},
      {{0xF1}, true, 4, 4},                    // both directions, two words
      {{0xC0, 0x41, 0x03}, true, 4, 4},        // special: output length byte, then input
      {{0x42, 0x05, 0xAA, 0xBB}, true, 6, 0},  // special with two manufacturer bytes
      {{0x0F}, false, 0, 0},
      {{0x82}, false, 0, 0},                          // its length byte is missing
      {{0x13, 0x02, 0x00}, false, 0, 0},              // a manufacturer byte is missing
      {std::vector<uint8_t>(16, 0x5F), false, 0, 0},  // 256 input bytes
  };
  for (const Case& c : cases) {
    fdl::IoLengths lengths{9, 9};
    EXPECT_EQ(fdl::io_lengths(c.cfg, lengths), c.ok);
    EXPECT_EQ(lengths.in, c.in);
    EXPECT_EQ(lengths.out, c.out);
  }
}

}  // namespace
