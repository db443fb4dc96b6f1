// SPDX-License-Identifier: Apache-2.0
// DPS_open's argument check: the checks in their order (each row has the failure under test and,
// where it matters, a later check's failure that must not win), the bounds that are accepted,
// and what a refused open leaves untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "bxlink/bxlink_control.h"
#include "open/open_call.h"
#include "support/slave_fixture.h"

namespace open_test {
namespace {

using dps_test::expect_status;
using dps_test::kHandleBit;

// A row describes one departure from an OpenCall that would otherwise succeed, and the outcome it
// must have.
struct ArgumentCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; whatever a row
  // needs must be set through the OpenCall it is given.
  void (*edit)(OpenCall&);
  uint32_t prior_opens;  // instances opened before the call
  uint32_t error_class;  // 0: the open goes through
  uint32_t error_code;
};

// A malformed configuration: manufacturer-specific length 15.
void malformed(uint8_t* area, uint16_t* length) {
  // Both the byte and the length are written, so the length checks pass and only the check of the
  // configuration's content can refuse it.
  area[0] = 0x0F;
  *length = 1;
}

// The rows follow the order of the checks: cp_name, user_handle, free slot, station_addr,
// init_data with its lengths, slave_mode, configuration. A row with two faults expects the code of
// the earlier check, so swapping two checks makes such a row fail.
const ArgumentCase kCases[] = {
    {"cp_name null, user_handle null",
     [](OpenCall& c) {
       // Both pointers are null and DPS_E_CP_NAME is expected, which puts the cp_name check before
       // the user_handle check.
       c.cp_name = nullptr;
       c.handle_null = true;
     },
     0, DPS_CLASS_ARGUMENT, DPS_E_CP_NAME},
    {"user_handle null, 32 open", [](OpenCall& c) { c.handle_null = true; }, 32, DPS_CLASS_ARGUMENT,
     DPS_E_USER_HANDLE},
    {"32 open, station_addr 127", [](OpenCall& c) { c.station_addr = 127; }, 32, DPS_CLASS_RESOURCE,
     DPS_E_TOO_MANY_OPEN},
    {"31 open: the 32nd goes through", [](OpenCall&) {}, 31, 0, 0},
    {"station_addr 127, init_data null",
     [](OpenCall& c) {
       // 127 is the first address refused; 126, two rows below, is the last accepted. The null
       // init_data must not be what gets reported.
       c.station_addr = 127;
       c.init_null = true;
     },
     0, DPS_CLASS_ARGUMENT, DPS_E_STATION_ADDR},
    {"station_addr 0xFFFF", [](OpenCall& c) { c.station_addr = 0xFFFF; }, 0, DPS_CLASS_ARGUMENT,
     DPS_E_STATION_ADDR},
    {"station_addr 126", [](OpenCall& c) { c.station_addr = 126; }, 0, 0, 0},
    {"init_data null, slave_mode 0x8",
     [](OpenCall& c) {
       c.init_null = true;
       c.slave_mode = 0x8;
     },
     0, DPS_CLASS_ARGUMENT, DPS_E_INIT_DATA},
    // With user parameterisation.
    {"user_prm_data_len 238, slave_mode 0x9",
     [](OpenCall& c) {
       // One above the limit of 237. Mode 0x9 keeps bit 0, so the user parameter length is still
       // checked, but adds the disallowed bit 3, whose error must come later.
       c.init.user_prm_data_len = 238;
       c.slave_mode = 0x9;
     },
     0, DPS_CLASS_ARGUMENT, DPS_E_INIT_DATA},
    {"user_prm_data_len 237", [](OpenCall& c) { c.init.user_prm_data_len = 237; }, 0, 0, 0},
    {"user_prm_data_len 0", [](OpenCall& c) { c.init.user_prm_data_len = 0; }, 0, 0, 0},
    {"cfg_data_len 0", [](OpenCall& c) { c.init.cfg_data_len = 0; }, 0, DPS_CLASS_ARGUMENT,
     DPS_E_INIT_DATA},
    {"cfg_data_len 245", [](OpenCall& c) { c.init.cfg_data_len = 245; }, 0, DPS_CLASS_ARGUMENT,
     DPS_E_INIT_DATA},
    {"cfg_data_len 244",
     [](OpenCall& c) {
       c.init.cfg_data_len = 244;
       // The length alone is not enough: the 244 bytes must also form a valid configuration, or
       // the later content check would refuse the row.
       put_configuration(c.init.cfg_data, 244, 1);
     },
     0, 0, 0},
    // With the default configuration only; bytes from offset 246 would be refused if read.
    {"def_cfg_data_len 0",
     [](OpenCall& c) {
       c.default_configuration();
       c.init.def_cfg_data_len = 0;
     },
     0, DPS_CLASS_ARGUMENT, DPS_E_INIT_DATA},
    {"def_cfg_data_len 245",
     [](OpenCall& c) {
       c.default_configuration();
       c.init.def_cfg_data_len = 245;
     },
     0, DPS_CLASS_ARGUMENT, DPS_E_INIT_DATA},
    {"def_cfg_data_len 1, a cfg_data_len of 0 and a malformed cfg_data not read",
     [](OpenCall& c) {
       c.default_configuration();
       c.init.def_cfg_data_len = 1;
       c.init.def_cfg_data[0] = 0x00;
       // The helper also sets a length to 1. That goes into this throwaway variable, because the
       // row needs cfg_data_len to be 0.
       uint16_t ignored = 0;
       malformed(c.init.cfg_data, &ignored);
       // Refused with user parameterisation, as the cfg_data_len 0 row above shows, yet accepted
       // here because only def_cfg_data and its length count.
       c.init.cfg_data_len = 0;
     },
     0, 0, 0},
    {"def_cfg_data_len 244, cfg_data_len 0xFFFF not read",
     [](OpenCall& c) {
       c.default_configuration();
       c.init.def_cfg_data_len = 244;
       put_configuration(c.init.def_cfg_data, 244, 2);
       // Far above the limit of 244, so the open could not succeed if this field were checked.
       c.init.cfg_data_len = 0xFFFF;
     },
     0, 0, 0},
    // slave_mode: the mask test comes before the bit 17 test.
    {"slave_mode 0x8", [](OpenCall& c) { c.default_configuration(0x8); }, 0, DPS_CLASS_ARGUMENT,
     DPS_E_SLAVE_MODE},
    {"slave_mode 0x20008", [](OpenCall& c) { c.default_configuration(0x20008); }, 0,
     DPS_CLASS_ARGUMENT, DPS_E_SLAVE_MODE},
    {"slave_mode 0x40000001", [](OpenCall& c) { c.slave_mode = 0x40000001; }, 0, DPS_CLASS_ARGUMENT,
     DPS_E_SLAVE_MODE},
    {"slave_mode 0x20000, malformed configuration",
     [](OpenCall& c) {
       // Bit 17 without bit 0 has an error code of its own, while 0x20001 in the next row has both
       // and goes through. The malformed configuration shows that slave_mode is judged first.
       c.default_configuration(0x20000);
       malformed(c.init.def_cfg_data, &c.init.def_cfg_data_len);
     },
     0, DPS_CLASS_ARGUMENT, DPS_E_SLAVE_MODE_DPV1},
    {"slave_mode 0x20001", [](OpenCall& c) { c.slave_mode = 0x20001; }, 0, 0, 0},
    {"slave_mode with all six allowed bits",
     [](OpenCall& c) { c.slave_mode = DPS_SLAVE_MODE_ALLOWED; }, 0, 0, 0},
    {"slave_mode 0x80010006 without user parameterisation",
     [](OpenCall& c) { c.default_configuration(0x80010006); }, 0, 0, 0},
    // The configuration check: the one that travels, cfg_data or def_cfg_data.
    {"cfg_data malformed", [](OpenCall& c) { malformed(c.init.cfg_data, &c.init.cfg_data_len); }, 0,
     DPS_CLASS_ARGUMENT, DPS_E_CFG_DATA},
    {"cfg_data of 245 input bytes",
     [](OpenCall& c) {
       // Nine bytes is a legal length, so the refusal comes from the amount of input data the
       // configuration describes, not from its size.
       const uint8_t cfg[] = {0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x14, 0x1F};
       std::memcpy(c.init.cfg_data, cfg, sizeof cfg);
       c.init.cfg_data_len = sizeof cfg;
     },
     0, DPS_CLASS_ARGUMENT, DPS_E_CFG_DATA},
    {"def_cfg_data malformed",
     [](OpenCall& c) {
       c.default_configuration();
       malformed(c.init.def_cfg_data, &c.init.def_cfg_data_len);
     },
     0, DPS_CLASS_ARGUMENT, DPS_E_CFG_DATA},
    {"bit 0 clear: the first area is the configuration checked",
     [](OpenCall& c) { c.slave_mode = 0; },  // 0xAB 0xCD: its length byte is missing
     0, DPS_CLASS_ARGUMENT, DPS_E_CFG_DATA},
};

class OpenArguments : public dps_test::SlaveTest {};

TEST_F(OpenArguments, ChecksRunInOrderAndARefusalOpensNothing) {
  for (const ArgumentCase& row : kCases) {
    SCOPED_TRACE(row.name);
    // Each row needs an exact number of open instances, and the expected handle below assumes that
    // slots are filled from 1 upwards.
    dps_test::close_all_instances();
    for (uint32_t i = 0; i < row.prior_opens; ++i) open_slave();
    // Both figures are taken after the prior opens, so the differences below belong to the call
    // under test alone.
    const uint32_t opens_before = bxc_count(BXC_OPEN, BXC_ANY_OPCODE);
    const uint32_t channels_before = bxc_open_channels();

    OpenCall call;
    row.edit(call);
    EXPECT_EQ(call.run(), row.error_class);
    expect_status(call.error, row.error_class, row.error_code);
    if (row.error_class == 0) {
      // The slot is the next one after those in use: with 31 open before, the handle is 32 with
      // bit 31 set, 0x80000020.
      EXPECT_EQ(call.handle, (row.prior_opens + 1) | kHandleBit);
      EXPECT_EQ(bxc_open_channels(), channels_before + 2);
    } else {
      // A refused open must not store anything through user_handle, and the unchanged counts below
      // show that the board was not asked to open a channel either.
      EXPECT_EQ(call.handle, kUntouched);
      EXPECT_EQ(bxc_count(BXC_OPEN, BXC_ANY_OPCODE), opens_before);
      EXPECT_EQ(bxc_open_channels(), channels_before);
    }
  }
}

TEST_F(OpenArguments, WithoutARecordNothingIsOpenedSentOrWritten) {
  OpenCall call;
  EXPECT_EQ(call.run(nullptr), DPS_CLASS_ARGUMENT);
  EXPECT_EQ(call.handle, kUntouched);
  // Compared with zero, not with an earlier count, so nothing may be opened in this test before
  // the call.
  EXPECT_EQ(bxc_log_count(), 0u);
}

}  // namespace
}  // namespace open_test
