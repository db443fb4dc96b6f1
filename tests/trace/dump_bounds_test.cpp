// SPDX-License-Identifier: Apache-2.0
// The dump of a record never reads past the caller's data: it stops at the most the call accepts
// (244 configuration bytes; the instance's diagnosis limit, at most 255 bytes; 257 answer bytes,
// and in the structured form no more than the head and both parts), whatever length the caller
// passed, while the line shows that length unchanged. The caller's data ends at an inaccessible
// page, so a byte read past it faults on both targets; the dump's length is checked as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dpslave.h"
#include "support/guarded_block.h"
#include "support/traced_slave.h"
#include "trace/trace_capture.h"

namespace {

using dps_test::GuardedBlock;

using Call = uint32_t (*)(uint32_t user_handle, uint32_t ind_ref, uint16_t length,
                          const uint8_t* data, dps_error* error);

uint32_t calc_io_data_len(uint32_t, uint32_t, uint16_t cfg_len, const uint8_t* cfg,
                          dps_error* error) {
  uint16_t in = 0, out = 0;
  return DPS_calc_io_data_len(cfg_len, cfg, &in, &out, error);
}
uint32_t set_resp(uint32_t user_handle, uint32_t ind_ref, uint16_t data_len, const uint8_t* answer,
                  dps_error* error) {
  return DPS_set_resp(user_handle, ind_ref, data_len, answer, error);
}

constexpr uint32_t kPlainRef = 0x21;       // bit 6 clear: the plain form of an answer
constexpr uint32_t kStructuredRef = 0x40;  // with byte 0 not 0: the head and two parts

// The head of a structured answer: len1 at byte 10, len2 at byte 12 (byte 0 is 1 already).
struct Head {
  bool set;
  uint8_t len1;
  uint8_t len2;
};

struct DumpCase {
  const char* name;
  Call call;
  uint32_t ind_ref;
  uint16_t length;  // as passed, and as the line shows it
  const char* shown;
  size_t buffer;  // the caller's bytes, ending at the inaccessible page
  Head head;
  size_t dumped;
};

const DumpCase kCases[] = {
    {"configuration of 0xFFFF", calc_io_data_len, 0, 0xFFFF, "cfg_len: ffff ", 244, {}, 244},
    {"configuration of 245", calc_io_data_len, 0, 245, "cfg_len: f5 ", 244, {}, 244},
    {"configuration of 244", calc_io_data_len, 0, 244, "cfg_len: f4 ", 244, {}, 244},
    {"plain answer of 0xFFFF", set_resp, kPlainRef, 0xFFFF, "data_len: ffff ", 257, {}, 257},
    {"plain answer of 258", set_resp, kPlainRef, 258, "data_len: 102 ", 257, {}, 257},
    // The structured form reads the head and both parts, whatever data_len says.
    {"structured, parts 3 and 2",
     set_resp,
     kStructuredRef,
     0xFFFF,
     "data_len: ffff ",
     35,
     {true, 3, 2},
     35},
    {"structured, no second part",
     set_resp,
     kStructuredRef,
     0xFFFF,
     "data_len: ffff ",
     16,
     {true, 3, 0},
     16},
    // Shorter than the head and parts, data_len is dumped as it says.
    {"structured, a first part past byte 33",
     set_resp,
     kStructuredRef,
     20,
     "data_len: 14 ",
     43,
     {true, 30, 0},
     20},
    {"structured, data_len short of the parts' end",
     set_resp,
     kStructuredRef,
     40,
     "data_len: 28 ",
     43,
     {true, 30, 0},
     40},
    {"structured, data_len 20, parts reaching past 257",
     set_resp,
     kStructuredRef,
     20,
     "data_len: 14 ",
     277,
     {true, 0, 244},
     20},
    {"structured, reaching past 257",
     set_resp,
     kStructuredRef,
     0xFFFF,
     "data_len: ffff ",
     277,
     {true, 0, 244},
     257},
    // Too short to be looked at in either form: nothing past its one byte is read.
    {"one byte under a structured reference",
     set_resp,
     kStructuredRef,
     1,
     "data_len: 1 ",
     1,
     {},
     1},
};

using DumpBounds = dps_test::OpenTracedSlaveTest;

TEST_F(DumpBounds, StopsAtTheMostTheCallAccepts) {
  for (const DumpCase& c : kCases) {
    SCOPED_TRACE(c.name);
    GuardedBlock data(c.buffer);
    ASSERT_NE(data.data(), nullptr);
    if (c.head.set) {
      data.data()[10] = c.head.len1;
      data.data()[12] = c.head.len2;
    }
    forget_captured();
    dps_error e;
    c.call(handle_, c.ind_ref, c.length, data.data(), &e);

    const std::vector<trace_test::Captured> lines = trace_test::captured();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].line.text.find(c.shown), std::string::npos) << lines[0].line.text;
    EXPECT_EQ(lines[0].line.dump, data.first(c.dumped));
  }
}

// A diagnosis is dumped no further than the instance's limit (max_user_diag_len of its open),
// which no accepted diagnosis passes, and never past the request's 255 bytes.
TEST_F(DumpBounds, ADiagnosisStopsAtTheInstancesLimit) {
  const struct {
    const char* name;
    uint16_t limit;  // max_user_diag_len of the open
    uint16_t length;
    const char* shown;
    size_t buffer;
    size_t dumped;
  } cases[] = {
      {"4000 bytes, limit 255", 255, 4000, "user_diag_len: fa0 ", 255, 255},
      {"256 bytes, limit 255", 255, 256, "user_diag_len: 100 ", 255, 255},
      {"4000 bytes, the default limit 238", 238, 4000, "user_diag_len: fa0 ", 238, 238},
      {"17 bytes, limit 16", 16, 17, "user_diag_len: 11 ", 16, 16},
      {"16 bytes, limit 16", 16, 16, "user_diag_len: 10 ", 16, 16},
      {"5 bytes, limit 16", 16, 5, "user_diag_len: 5 ", 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dps_max_data limits{244, 244, c.limit, 237, 244, 244};
    const uint32_t handle = open_slave(DPS_SLAVE_MODE_USER_PRM, dps_test::kBoard, &limits);
    GuardedBlock data(c.buffer);
    ASSERT_NE(data.data(), nullptr);
    forget_captured();
    dps_error e;
    DPS_set_diag(handle, data.data(), c.length, 0, &e);

    const std::vector<trace_test::Captured> lines = trace_test::captured();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].line.text.find(c.shown), std::string::npos) << lines[0].line.text;
    EXPECT_EQ(lines[0].line.dump, data.first(c.dumped));
    DPS_close(handle, &e);
  }
}

}  // namespace
