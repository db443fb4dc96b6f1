// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "dpmaster/engine_line.h"
#include "dpmaster/scenario.h"

namespace {

using dpmaster::MasterConfig;
using dpmaster::MasterResult;
using dpmaster_test::Bytes;
using dpmaster_test::DemoBehaviour;
using dpmaster_test::EngineLine;

MasterResult run(EngineLine& line, const MasterConfig& config = {},
                 std::vector<std::string>* lines = nullptr) {
  return dpmaster::run_scenario(config, line, [&](const std::string& text) {
    if (lines) lines->push_back(text);
  });
}

TEST(Scenario, TakesTheDemoSlaveThroughEveryStep) {
  EngineLine line;
  const MasterResult result = run(line);
  ASSERT_TRUE(result.completed) << result.failed_step << ": " << result.failure;

  EXPECT_EQ(result.states, (std::vector<std::string>{"Wait_Prm", "Data_Exch", "Wait_Prm"}));
  EXPECT_TRUE(result.data_exch);
  ASSERT_EQ(result.cycles.size(), MasterConfig{}.cycles);
  for (const dpmaster::CycleRecord& cycle : result.cycles) {
    ASSERT_EQ(cycle.inputs.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(cycle.inputs[i], cycle.outputs[i] ^ 0xFF);
  }
  EXPECT_NE(result.cycles.front().outputs, result.cycles.back().outputs);
  EXPECT_TRUE(result.sync_held);
  EXPECT_TRUE(result.freeze_held);
  EXPECT_TRUE(result.cleared);

  ASSERT_EQ(result.diag_blocks.size(), 2u);
  EXPECT_FALSE(result.diag_blocks[0].alarm);
  EXPECT_EQ(result.diag_blocks[0].bytes, dpmaster_test::kOrdinaryBlock);
  EXPECT_TRUE(result.diag_blocks[1].alarm);
  EXPECT_EQ(result.diag_blocks[1].bytes, dpmaster_test::kAlarmBlock);

  EXPECT_TRUE(result.dpv1_read.answered);
  EXPECT_EQ(result.dpv1_read.data, dpmaster_test::kReadAnswer);
  EXPECT_TRUE(result.dpv1_write.refused);
  EXPECT_EQ(result.dpv1_write.error_decode, 0x80);
  EXPECT_EQ(result.dpv1_write.error_code_1, 0xB6);
  EXPECT_EQ(result.dpv1_write.error_code_2, 0x00);
  EXPECT_TRUE(result.watchdog_stop);

  // What the application heard: the configured user parameters and the three commands.
  EXPECT_EQ(line.app().user_prm_, MasterConfig{}.user_prm);
  const std::vector<uint8_t> commands{0x20, 0x10, 0x08, 0x04, 0x02};
  EXPECT_EQ(line.app().gc_, commands);
}

TEST(Scenario, RepeatsRequestsWhoseReplyWasLost) {
  EngineLine line;
  line.lose_every = 3;
  const MasterResult result = run(line);
  EXPECT_TRUE(result.completed) << result.failed_step << ": " << result.failure;
  EXPECT_TRUE(result.dpv1_read.answered);
}

// Station 5's FDL status reply, come too late for the request it answered, is heard after
// every request to station 6: the master looks for 6, so it is no answer from there.
TEST(Scenario, TakesOnlyTheAskedStationsReply) {
  EngineLine line({}, false);
  line.stray = {0x10, 0x01, 0x05, 0x00, 0x06, 0x16};
  MasterConfig config;
  config.station = 6;
  const MasterResult result = run(line, config);
  EXPECT_EQ(result.failed_step, "FDL status");
  EXPECT_NE(result.failure.find("station 6 never answered, station 5 does"), std::string::npos)
      << result.failure;
}

TEST(Scenario, StopsAtTheFirstStepTheSlaveFails) {
  struct Case {
    const char* name;
    DemoBehaviour behaviour;
    bool started;
    uint16_t ident;
    const char* step;
    const char* failure;
  };
  const Case cases[] = {
      {"no slave", {}, false, 0x1234, "FDL status", "never answered"},
      {"other ident", {}, true, 0x4321, "Slave_Diag", "ident number 0x1234, not 0x4321"},
      {"prm refused", {false, true, true}, true, 0x1234, "Slave_Diag until ready", "Prm_Fault"},
      {"no echo", {true, false, true}, true, 0x1234, "Data_Exchange", "never echoed"},
      {"no DP-V1 answer", {true, true, false}, true, 0x1234, "DP-V1 read", "no DP-V1 response"},
  };
  for (const Case& c : cases) {
    EngineLine line(c.behaviour, c.started);
    MasterConfig config;
    config.ident = c.ident;
    std::vector<std::string> lines;
    const MasterResult result = run(line, config, &lines);
    EXPECT_FALSE(result.completed) << c.name;
    EXPECT_EQ(result.failed_step, c.step) << c.name;
    EXPECT_NE(result.failure.find(c.failure), std::string::npos)
        << c.name << ": " << result.failure;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string(c.step) + ": FAILED: " + result.failure) << c.name;
  }
}

// What the master wanted, what it found, and the line of its configuration file that fits.
TEST(Scenario, FailuresNameTheSettingThatChangesThem) {
  struct Case {
    const char* name;
    DemoBehaviour behaviour;
    const char* config;
    const char* step;
    const char* failure;
  };
  DemoBehaviour at_7;
  at_7.station = 7;
  DemoBehaviour other_cfg;
  other_cfg.accept_cfg = false;
  DemoBehaviour plain_echo;
  plain_echo.echo_xor = 0x00;
  DemoBehaviour no_echo;
  no_echo.echo = false;
  const Case cases[] = {
      {"slave at 7", at_7, "", "FDL status",
       "station 5 never answered, station 7 does: set `station = 7` in the master's "
       "configuration file"},
      {"other ident",
       {},
       "ident = 0x4321\n",
       "Slave_Diag",
       "the slave's ident number 0x1234, not 0x4321 as the master expects: set `ident = "
       "0x1234` in the master's configuration file"},
      {"other configuration", other_cfg, "cfg = 13 13\n", "Slave_Diag until ready",
       "the slave reports Cfg_Fault for the configuration 13 13; its own is 13 23: set `cfg = "
       "13 23` in the master's configuration file"},
      {"echo not inverted", plain_echo, "", "Data_Exchange",
       "the inputs never echoed outputs 11 12 13 14: they are 11 12 13 14, the master expects "
       "each output byte XOR 0xFF; set `echo_xor = 0x00` in the master's configuration file"},
      {"no echo", no_echo, "", "Data_Exchange",
       "they are 00 00 00 00, the master expects each output byte XOR 0xFF; `echo_xor` in the "
       "master's configuration file sets it"},
  };
  for (const Case& c : cases) {
    EngineLine line(c.behaviour);
    MasterConfig config;
    std::string error;
    ASSERT_TRUE(dpmaster::parse_master_config(c.config, config, error)) << error;
    const MasterResult result = run(line, config);
    EXPECT_EQ(result.failed_step, c.step) << c.name;
    EXPECT_NE(result.failure.find(c.failure), std::string::npos)
        << c.name << ": " << result.failure;
  }
}

TEST(Scenario, SummaryNamesWhatTheMasterSaw) {
  EngineLine line;
  const MasterConfig config;
  const std::vector<std::string> summary = dpmaster::summary_lines(config, run(line, config));
  const std::vector<std::string> expected{
      "summary: scenario completed",
      "summary: states Wait_Prm > Data_Exch > Wait_Prm",
      "summary: Data_Exch reached: yes, 8 of 8 cycles echoed",
      "summary: Sync held: yes, Freeze held: yes, Clear echoed: yes",
      "summary: diagnosis blocks: 42 01 | alarm 07 01 00 01 C0 FF EE",
      "summary: DP-V1 read slot 1 index 1: answered 44 45 4D 4F 00 01",
      "summary: DP-V1 write slot 1 index 2: refused 80 B6 00",
      "summary: watchdog stop seen: yes",
  };
  EXPECT_EQ(summary, expected);
}

}  // namespace
