// SPDX-License-Identifier: Apache-2.0
// With slave_mode bit 0 clear, DPS_open reads only the first pair of dps_init_data (its first
// 246 bytes): the record handed over here ends there, at an inaccessible page, so a read of
// cfg_data_len or cfg_data faults. With tracing on as well, since the open's data line dumps the
// first area.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dpslave.h"
#include "open/open_call.h"
#include "support/guarded_block.h"
#include "support/traced_slave.h"
#include "trace/trace_capture.h"

namespace open_test {
namespace {

constexpr size_t kFirstPair = offsetof(dps_init_data, cfg_data_len);
static_assert(kFirstPair == 246);

struct ExtentCase {
  const char* name;
  uint32_t slave_mode;  // bit 0 clear in every row
  uint16_t def_cfg_data_len;
  uint32_t error_class;
  uint32_t error_code;
};

const ExtentCase kCases[] = {
    {"the longest default configuration", 0, 244, 0, 0},
    {"with the other bits that travel", 0x80010006, 244, 0, 0},
    {"a configuration of one byte", 0, 1, 0, 0},
    {"a length of 245, refused", 0, 245, DPS_CLASS_ARGUMENT, DPS_E_INIT_DATA},
    {"a length of 0xFFFF, refused", 0, 0xFFFF, DPS_CLASS_ARGUMENT, DPS_E_INIT_DATA},
};

// The bytes of the first area in use: a longer length is refused, and the area holds 244.
uint16_t area_length(const ExtentCase& c) {
  return c.def_cfg_data_len < 244 ? c.def_cfg_data_len : 244;
}

class InitDataExtent : public dps_test::TracedSlaveTest {
 protected:
  // Opens with the first pair alone, in a record that ends where it does.
  static void open_with_first_pair(const ExtentCase& c) {
    dps_test::GuardedBlock record(kFirstPair);
    ASSERT_NE(record.data(), nullptr);
    auto* init = reinterpret_cast<dps_init_data*>(record.data());
    init->def_cfg_data_len = c.def_cfg_data_len;
    put_configuration(init->def_cfg_data, area_length(c), 3);

    uint32_t handle = kUntouched;
    dps_error error = dps_test::poisoned_error();
    EXPECT_EQ(DPS_open(dps_test::kBoard, &handle, c.slave_mode, 5, 0, 0x809C, 0, init, nullptr, 0,
                       &error),
              c.error_class);
    dps_test::expect_status(error, c.error_class, c.error_code);
    dps_test::close_all_instances();
  }
};

TEST_F(InitDataExtent, WithTracingOn) {
  for (const ExtentCase& c : kCases) {
    SCOPED_TRACE(c.name);
    quillog_capture_start();
    open_with_first_pair(c);
    // The open's data line is its second, after the configuration check's record when the
    // lengths let the check run; a refused length still dumps the whole first area.
    const std::vector<trace_test::Captured> lines = trace_test::captured();
    const size_t data_line = c.error_class == 0 ? 2 : 1;
    ASSERT_GT(lines.size(), data_line);
    ASSERT_TRUE(lines[data_line].line.dump.has_value());
    EXPECT_EQ(lines[data_line].line.dump->size(), area_length(c));
  }
}

TEST_F(InitDataExtent, WithTracingOff) {
  switch_off();
  for (const ExtentCase& c : kCases) {
    SCOPED_TRACE(c.name);
    open_with_first_pair(c);
  }
  EXPECT_EQ(trace_test::write_calls(), 0u);
}

}  // namespace
}  // namespace open_test
