// SPDX-License-Identifier: Apache-2.0
// The trace DPS_open leaves: the configuration check's record first, then the open's three or
// four lines with the caller's board name and the values the call ended with.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bxlink/bxlink_control.h"
#include "hollin/registry_writer.h"
#include "open/open_call.h"
#include "support/traced_slave.h"
#include "trace/trace_capture.h"

namespace open_test {
namespace {

using trace_test::expect_lines;
using trace_test::Line;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kOpenClose = 0x100000;
constexpr uint32_t kCalcIo = 0x4000000;
const std::string kLogNames = "SOFTWARE\\BRAVELT\\TORLUX\\LogNames\\";

using OpenTrace = dps_test::TracedSlaveTest;

TEST_F(OpenTrace, AnOpenThroughARegistryEntryShowsTheCallersName) {
  registry_writer::set_string(kLogNames + "TRACED", "LogDevice", "SIM1");
  OpenCall call;
  call.cp_name = "TRACED/PORT1";
  call.limits({0x10, 0x20, 0x130, 0x40, 0x50, 0x60});  // ssa shown although not sent
  const uint32_t result = call.run();
  registry_writer::remove_key(kLogNames + "TRACED");
  ASSERT_EQ(result, 0u);

  expect_lines(
      {{2, kCalcIo,
        "<>DPS_calc_io_data_len: error(0,0,0,0,0) in_data_len: 4 out_data_len: 4 cfg_len: 2 "
        "cfg_data: ",
        Bytes{0x13, 0x23}},
       {2, kOpenClose,
        "<>DPS_open: error(0,0,0,0,0) cp_name: TRACED/PORT1, usr_handle: 80000001 "
        "slave_mode: 1 station_addr: 5 addr_change: 0 pno_ident_nr: 809c "},
       {2, kOpenClose, " ...user_prm_data_len: 2 user_prm_data: ", Bytes{0xAB, 0xCD}},
       {2, kOpenClose, " ...cfg_data_len: 2 cfg_data: ", Bytes{0x13, 0x23}},
       {2, kOpenClose,
        " ...max_input_data_len: 10 max_output_data_len: 20 max_user_diag_len: 130 "
        "max_user_prm_data_len: 40 max_cfg_data_len: 50 max_user_ssa_data_len: 60 "}},
      trace_);
}

TEST_F(OpenTrace, AMalformedConfigurationIsTracedByItsCheckFirst) {
  OpenCall call;
  call.default_configuration();
  call.init.def_cfg_data[1] = 0x0F;  // 0x13 0x0F: manufacturer-specific length 15
  call.addr_change = 0x1F;
  EXPECT_EQ(call.run(), DPS_CLASS_ARGUMENT);
  EXPECT_EQ(bxc_log_count(), 0u);

  expect_lines(
      {{1, kCalcIo,
        "<>DPS_calc_io_data_len: error(4,3000d,0,0,0) in_data_len: 0 out_data_len: 0 cfg_len: 2 "
        "cfg_data: ",
        Bytes{0x13, 0x0F}},
       {1, kOpenClose,
        "<>DPS_open: error(4,3000d,0,0,0) cp_name: SIM1, usr_handle: deadbeef "
        "slave_mode: 0 station_addr: 5 addr_change: 1f pno_ident_nr: 809c "},
       {1, kOpenClose, " ...def_cfg_data_len: 2 def_cfg_data: ", Bytes{0x13, 0x0F}},
       {1, kOpenClose, ""}},
      trace_);
}

TEST_F(OpenTrace, ARefusalBeforeTheConfigurationCheckWritesOnlyTheOpensLines) {
  OpenCall call;
  call.station_addr = 127;
  call.init_null = true;
  EXPECT_EQ(call.run(), DPS_CLASS_ARGUMENT);
  expect_lines({{1, kOpenClose,
                 "<>DPS_open: error(4,30000,0,0,0) cp_name: SIM1, usr_handle: deadbeef "
                 "slave_mode: 1 station_addr: 7f addr_change: 0 pno_ident_nr: 809c "},
                {1, kOpenClose, " ...user_prm_data_len: 0  (Null-Pointer)"},
                {1, kOpenClose, ""}},
               trace_);
}

TEST_F(OpenTrace, WithoutARecordTheLinesHaveNoStatus) {
  OpenCall call;
  call.default_configuration();
  EXPECT_EQ(call.run(nullptr), DPS_CLASS_ARGUMENT);
  expect_lines({{1, kOpenClose,
                 "<>DPS_open: cp_name: SIM1, usr_handle: deadbeef slave_mode: 0 station_addr: 5 "
                 "addr_change: 0 pno_ident_nr: 809c "},
                {1, kOpenClose, " ...def_cfg_data_len: 2 def_cfg_data: ", Bytes{0x13, 0x23}},
                {1, kOpenClose, ""}},
               trace_);
}

}  // namespace
}  // namespace open_test
