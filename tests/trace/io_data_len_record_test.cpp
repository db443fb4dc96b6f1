// SPDX-License-Identifier: Apache-2.0
// The record DPS_calc_io_data_len leaves in the trace: its texts, level, category and dump.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dpslave.h"
#include "trace/trace_capture.h"

namespace {

using trace_test::expect_lines;
using trace_test::Line;

constexpr uint32_t kCategory = 0x4000000;

struct RecordCase {
  const char* name;
  uint16_t cfg_len;
  std::vector<uint8_t> cfg;  // empty: a null cfg_data
  bool in_null;
  bool error_null;
  Line line;
};

std::vector<uint8_t> filled(size_t n) {
  return std::vector<uint8_t>(n, 0x11);
}

const RecordCase kCases[] = {
    {"accepted",
     2,
     {0x13, 0x23},
     false,
     false,
     {2, kCategory,
      "<>DPS_calc_io_data_len: error(0,0,0,0,0) in_data_len: 4 out_data_len: 4 cfg_len: 2 "
      "cfg_data: ",
      std::vector<uint8_t>{0x13, 0x23}}},
    // A refused check leaves both outputs as the caller had them: the record shows those.
    {"cfg_len refused, lower-case hex",
     245,
     filled(245),
     false,
     false,
     {1, kCategory,
      "<>DPS_calc_io_data_len: error(4,3000c,0,0,0) in_data_len: 1 out_data_len: abcd "
      "cfg_len: f5 cfg_data: ",
      filled(244)}},  // no more than the call accepts
    {"malformed",
     1,
     {0x0F},
     false,
     false,
     {1, kCategory,
      "<>DPS_calc_io_data_len: error(4,3000d,0,0,0) in_data_len: 0 out_data_len: 0 cfg_len: 1 "
      "cfg_data: ",
      std::vector<uint8_t>{0x0F}}},
    {"null cfg_data: nothing dumped",
     1,
     {},
     false,
     false,
     {1, kCategory,
      "<>DPS_calc_io_data_len: error(4,3000d,0,0,0) in_data_len: 1 out_data_len: abcd cfg_len: 1 "
      "cfg_data: "}},
    {"null in_data_len",
     1,
     {0x13},
     true,
     false,
     {1, kCategory,
      "<>DPS_calc_io_data_len: error(4,3000e,0,0,0) in_data_len: 0  (Null-Pointer)"
      "out_data_len: abcd cfg_len: 1 cfg_data: ",
      std::vector<uint8_t>{0x13}}},
    {"null error: no status part, level 1",
     2,
     {0x13, 0x23},
     false,
     true,
     {1, kCategory,
      "<>DPS_calc_io_data_len: in_data_len: 1 out_data_len: abcd cfg_len: 2 cfg_data: ",
      std::vector<uint8_t>{0x13, 0x23}}},
};

class IoDataLenRecord : public trace_test::TracingOn {
 protected:
  static uint32_t call(const RecordCase& c) {
    uint16_t in = 1, out = 0xABCD;
    dps_error error{7, 7, 7, 7, 7};
    return DPS_calc_io_data_len(c.cfg_len, c.cfg.empty() ? nullptr : c.cfg.data(),
                                c.in_null ? nullptr : &in, &out, c.error_null ? nullptr : &error);
  }
};

TEST_F(IoDataLenRecord, OneLinePerCall) {
  for (const RecordCase& c : kCases) {
    SCOPED_TRACE(c.name);
    quillog_capture_start();
    call(c);
    expect_lines({c.line}, handle_);
  }
}

TEST_F(IoDataLenRecord, NoTraceLibraryCallWhileTracingIsOff) {
  switch_off();
  for (const RecordCase& c : kCases) call(c);
  EXPECT_EQ(trace_test::write_calls(), 0u);
}

}  // namespace
