// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "dpmaster/master_config.h"

namespace {

using dpmaster::MasterConfig;

TEST(MasterConfig, ReadsEveryKeyOverTheDefaults) {
  MasterConfig config;
  std::string error;
  const char* text =
      "# the lab's slave\n"
      "master = 2\n"
      "ttr = 20000\n"
      "hsa = 4\n"
      "station = 0x10   # hex works too\n"
      "ident = 0xBEEF\n"
      "user_prm = 80 00 00 01\n"
      "cfg = 31\n"
      "watchdog = 20 5\n"
      "min_tsdr = 22\n"
      "group = 0x80\n"
      "cycles = 3\n"
      "hold_cycles = 2\n"
      "cycle_ms = 5\n"
      "echo_xor = 0\n"
      "start_timeout_ms = 100\n"
      "answer_timeout_ms = 200\n"
      "dpv1_read = 2 3 16\n"
      "dpv1_write = 4 5 AA bb\n"
      "alarms = process diagnostic\n"
      "alarm_mode = 3\n"
      "\n";
  ASSERT_TRUE(dpmaster::parse_master_config(text, config, error)) << error;
  EXPECT_EQ(config.master, 2);
  EXPECT_EQ(config.ttr, 20000u);
  EXPECT_EQ(config.hsa, 4);
  EXPECT_EQ(config.station, 0x10);
  EXPECT_EQ(config.ident, 0xBEEF);
  EXPECT_EQ(config.user_prm, (dpmaster::Bytes{0x80, 0, 0, 1}));
  EXPECT_EQ(config.cfg, (dpmaster::Bytes{0x31}));
  EXPECT_EQ(config.watchdog_ms(), 1000u);
  EXPECT_EQ(config.min_tsdr, 22);
  EXPECT_EQ(config.group, 0x80);
  EXPECT_EQ(config.cycles, 3u);
  EXPECT_EQ(config.hold_cycles, 2u);
  EXPECT_EQ(config.cycle_ms, 5u);
  EXPECT_EQ(config.echo_xor, 0);
  EXPECT_EQ(config.start_timeout_ms, 100u);
  EXPECT_EQ(config.answer_timeout_ms, 200u);
  EXPECT_EQ(config.dpv1_read.slot, 2);
  EXPECT_EQ(config.dpv1_read.index, 3);
  EXPECT_EQ(config.dpv1_read.length, 16);
  EXPECT_EQ(config.dpv1_write.data, (dpmaster::Bytes{0xAA, 0xBB}));
  EXPECT_EQ(config.dpv1_write.length, 2);
  // The alarm settings go into DPV1_Status_2 and 3 of the Set_Prm, whatever user_prm says.
  EXPECT_EQ(config.set_prm_user_bytes(), (dpmaster::Bytes{0x80, 0x60, 0x03, 0x01}));
}

TEST(MasterConfig, RefusesWhatItCannotUseAndSaysWhere) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"speed = 3\n", "line 1: \"speed = 3\" is no known \"key = value\""},
      {"# fine\nstation 5\n", "line 2: \"station 5\" is no known \"key = value\""},
      {"station = 127\n", "line 1: station wants an address 0 to 126"},
      {"station = -1\n", "line 1: station wants an address 0 to 126"},
      {"station = abc\n",
       "line 1: station: \"abc\" is not a number (station wants an address 0 to 126)"},
      {"station = 5x\n",
       "line 1: station: \"5x\" is not a number (station wants an address 0 to 126)"},
      {"station = 0x\n",
       "line 1: station: \"0x\" is not a number (station wants an address 0 to 126)"},
      {"cycles = +3\n", "line 1: cycles: \"+3\" is not a number (cycles wants 1 to 1000)"},
      {"watchdog = 10 ten\n",
       "line 1: watchdog: \"ten\" is not a number (watchdog wants two factors 1 to 255)"},
      {"dpv1_write = one 2 AA\n",
       "line 1: dpv1_write: \"one\" is not a number (dpv1_write "
       "wants slot index and 1 to 240 hex bytes)"},
      {"station = 99999999999999999999999\n", "line 1: station wants an address 0 to 126"},
      {"ident = 0x10000\n", "line 1: ident wants a number 0 to 0xFFFF"},
      {"cfg =\n", "line 1: cfg wants 1 to 244 hex bytes"},
      {"cfg = 1G\n", "line 1: cfg wants 1 to 244 hex bytes"},
      {"cfg = 123\n", "line 1: cfg wants 1 to 244 hex bytes"},
      {"watchdog = 0 10\n", "line 1: watchdog wants two factors 1 to 255"},
      {"watchdog = 10\n", "line 1: watchdog wants two factors 1 to 255"},
      {"cycles = 0\n", "line 1: cycles wants 1 to 1000"},
      {"dpv1_read = 1 1\n", "line 1: dpv1_read wants slot index length (1 to 240)"},
      {"dpv1_read = 1 1 241\n", "line 1: dpv1_read wants slot index length (1 to 240)"},
      {"dpv1_write = 1 1\n", "line 1: dpv1_write wants slot index and 1 to 240 hex bytes"},
      {"alarms = process sirens\n",
       "line 1: alarms wants alarm types: pull_plug process diagnostic manufacturer status update"},
      {"alarms =\n",
       "line 1: alarms wants alarm types: pull_plug process diagnostic manufacturer status update"},
      {"alarm_mode = 8\n", "line 1: alarm_mode wants 0 to 7"},
      // A rotation too short for one token pass, and a GAP ending at no station.
      {"ttr = 255\n", "line 1: ttr wants 0 (alone on the bus) or 256 to 16777215 bit times"},
      {"hsa = 0\n", "line 1: hsa wants an address 1 to 126"},
  };
  for (const Case& c : cases) {
    MasterConfig config;
    std::string error;
    EXPECT_FALSE(dpmaster::parse_master_config(c.text, config, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(MasterConfig, MissingFileIsReported) {
  MasterConfig config;
  std::string error;
  EXPECT_FALSE(dpmaster::load_master_config("no/such/master.conf", config, error));
  EXPECT_EQ(error, "no/such/master.conf: cannot be read");
}

}  // namespace
