// SPDX-License-Identifier: Apache-2.0
// The writer's GSD file of a plain slave, read back by the reader to the slave's values, and
// the slaves it cannot describe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gsd/modules.h"
#include "gsd/user_prm.h"
#include "gsd/writer.h"
#include "gsd_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

gsd::PlainSlave conveyor() {
  gsd::PlainSlave s;
  s.model_name = "conveyor";
  s.module_name = "conveyor I/O";
  s.ident_number = 0x0B0C;
  // 20 identifiers and 20 parameter bytes: both lists go on over a second line.
  s.config = {0x13, 0x23};
  for (uint8_t i = 0; i < 18; ++i) s.config.push_back(0x10);
  s.user_prm = {0x80, 0x20, 0x00};
  for (uint8_t i = 0; i < 17; ++i) s.user_prm.push_back(static_cast<uint8_t>(0xA0 + i));
  s.max_diag_data_len = 20;
  s.fail_safe = true;
  s.sync_mode_supp = true;
  s.dpv1.slave = true;
  s.dpv1.c1_read_write_supp = true;
  s.dpv1.c1_max_data_len = 240;
  s.dpv1.c1_response_timeout = 100;
  s.dpv1.wd_base_1ms_supp = true;
  s.alarms.diagnostic.supp = true;
  s.alarms.process.supp = true;
  s.alarms.alarm_sequence_mode_count = 4;
  s.baud_rates = {{9600, false, 100}, {19200, false, 200}, {187500, false, 2000}};
  return s;
}

TEST(GsdWriter, WritesAFileTheReaderReadsBackToTheSlave) {
  const gsd::PlainSlave s = conveyor();
  std::string text, error;
  ASSERT_TRUE(gsd::write_plain_gsd(s, text, error)) << error;
  const gsd::Gsd g = gsd_test::parsed(text, "conveyor.gsd");
  EXPECT_EQ(g.model_name, "conveyor");
  EXPECT_EQ(g.vendor_name, "dpslave");
  EXPECT_EQ(g.ident_number, 0x0B0C);
  EXPECT_EQ(g.station_type, 0);
  EXPECT_FALSE(g.modular_station);
  EXPECT_EQ(g.max_diag_data_len, 20);
  EXPECT_TRUE(g.fail_safe);
  EXPECT_TRUE(g.sync_mode_supp);
  EXPECT_FALSE(g.freeze_mode_supp);
  EXPECT_TRUE(g.dpv1.slave);
  EXPECT_TRUE(g.dpv1.c1_read_write_supp);
  EXPECT_EQ(g.dpv1.c1_max_data_len, 240);
  EXPECT_EQ(g.dpv1.c1_response_timeout, 100);
  EXPECT_TRUE(g.dpv1.wd_base_1ms_supp);
  EXPECT_TRUE(g.alarms.diagnostic.supp);
  EXPECT_TRUE(g.alarms.process.supp);
  EXPECT_FALSE(g.alarms.pull_plug.supp);
  EXPECT_EQ(g.alarms.alarm_sequence_mode_count, 4);
  std::vector<std::string> rates;
  for (const gsd::BaudRate& b : g.baud_rates)
    if (b.supported) rates.push_back(std::to_string(b.baud) + "/" + std::to_string(b.max_tsdr));
  EXPECT_EQ(rates, (std::vector<std::string>{"9600/100", "19200/200", "187500/2000"}));
  EXPECT_EQ(g.max_input_len, 4 + 18);
  EXPECT_EQ(g.max_output_len, 4);

  // A master configured from the file sends what the slave takes.
  gsd::ModuleList modules;
  ASSERT_TRUE(gsd::select_modules(g, {}, modules, error)) << error;
  EXPECT_EQ(g.modules[0].name, "conveyor I/O");
  EXPECT_EQ(gsd::module_config(g, modules), s.config);
  Bytes prm;
  ASSERT_TRUE(gsd::build_user_prm(g, modules, {}, prm, error)) << error;
  EXPECT_EQ(prm, s.user_prm);
  std::string why;
  EXPECT_TRUE(gsd::match_config(g, s.config, modules, why)) << why;
  Bytes other = s.user_prm;
  other[5] ^= 1;
  EXPECT_FALSE(gsd::check_user_prm(g, modules, other, why));
  EXPECT_EQ(why, "byte 5 = 0xA3, constant 0xA2");
}

TEST(GsdWriter, WritesASlaveWithoutParametersOrDpv1) {
  gsd::PlainSlave s;
  s.model_name = "plain";
  s.module_name = "4 in";
  s.ident_number = 0x0001;
  s.config = {0x13};
  s.baud_rates = {{9600, false, 60}};
  std::string text, error;
  ASSERT_TRUE(gsd::write_plain_gsd(s, text, error)) << error;
  const gsd::Gsd g = gsd_test::parsed(text, "plain.gsd");
  EXPECT_FALSE(g.dpv1.slave);
  EXPECT_EQ(g.user_prm.length, 0u);
  EXPECT_EQ(g.max_diag_data_len, 6);
}

TEST(GsdWriter, RefusesWhatNoGsdFileHoldsAPlaceFor) {
  struct Case {
    void (*spoil)(gsd::PlainSlave&);
    const char* error;
  };
  const Case cases[] = {
      {[](gsd::PlainSlave& s) {
         s.baud_rates.push_back({115200, false, 60});
       },
       "baud rate 115200 has no GSD keyword"},
      {[](gsd::PlainSlave& s) { s.baud_rates.clear(); }, "no baud rate"},
      {[](gsd::PlainSlave& s) {
         s.config = {0x13, 0x0F};
       },
       "the configuration check refuses 13 0F"},
      {[](gsd::PlainSlave& s) { s.config.clear(); }, "the configuration check refuses "},
      {[](gsd::PlainSlave& s) { s.model_name = "a \"b\""; },
       "Model_Name: 1 to 32 characters without '\"' or control characters"},
      {[](gsd::PlainSlave& s) { s.module_name = std::string(33, 'm'); },
       "Module: 1 to 32 characters without '\"' or control characters"},
      {[](gsd::PlainSlave& s) { s.user_prm.assign(238, 0); },
       "more than 237 bytes of user parameters"},
      {[](gsd::PlainSlave& s) { s.max_diag_data_len = 245; }, "Max_Diag_Data_Len: 6 to 244"},
      {[](gsd::PlainSlave& s) { s.dpv1.c1_max_data_len = 241; },
       "C1_Max_Data_Len and C2_Max_Data_Len: 0 to 240"},
  };
  for (const Case& c : cases) {
    gsd::PlainSlave s = conveyor();
    c.spoil(s);
    std::string text, error;
    EXPECT_FALSE(gsd::write_plain_gsd(s, text, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
