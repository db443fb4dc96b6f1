// SPDX-License-Identifier: Apache-2.0
// The two mappings of a channel result into the status record.
#include <gtest/gtest.h>

#include <cstdint>

#include "channel/exchange.h"
#include "channel/request_block.h"
#include "dpslave.h"

namespace {

using namespace dps;

struct MapCase {
  uint32_t result;
  uint32_t first_class, first_code;    // after map_first
  uint32_t second_class, second_code;  // after map_second
  bool details;                        // the block's detail bytes copied
};

// The block holds a board answer of class 9, code 0x1234, details 1, 2, 3.
const MapCase kMapCases[] = {
    {1, 9, 0x1234, 9, 0x1234, true},  {0, 5, 0, 1, 0, false},
    {0x5000, 5, 0x5000, 1, 0, false}, {7, 5, 7, 5, 7, false},
    {2, 5, 2, 5, 2, false},           {0xFFFFFFFF, 5, 0xFFFFFFFF, 5, 0xFFFFFFFF, false},
};

void expect_record(const dps_error& error, uint32_t error_class, uint32_t error_code,
                   bool details) {
  EXPECT_EQ(error.error_class, error_class);
  EXPECT_EQ(error.error_code, error_code);
  EXPECT_EQ(error.detail_1, details ? 1 : 0);
  EXPECT_EQ(error.detail_2, details ? 2 : 0);
  EXPECT_EQ(error.detail_3, details ? 3 : 0);
}

TEST(Mapping, FirstAndSecondWriteAllFiveFields) {
  RequestBlock block;
  block.clear();
  block.put_u32(kRbClass, 9);
  block.put_u32(kRbCode, 0x1234);
  block.bytes[kRbDetail1] = 1;
  block.bytes[kRbDetail2] = 2;
  block.bytes[kRbDetail3] = 3;
  for (const MapCase& c : kMapCases) {
    SCOPED_TRACE(testing::Message() << std::hex << "result 0x" << c.result);
    dps_error error{0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    map_first(c.result, block, &error);
    expect_record(error, c.first_class, c.first_code, c.details);
    error = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    map_second(c.result, block, &error);
    expect_record(error, c.second_class, c.second_code, c.details);
  }
}

}  // namespace
