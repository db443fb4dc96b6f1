// SPDX-License-Identifier: Apache-2.0
// The master driving several slaves on one line: start-up of each, one cycle polling them all,
// a summary per slave, and what it reports when one leaves the bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dpmaster/engine_line.h"
#include "dpmaster/scenario.h"
#include "fdl/dp_codes.h"
#include "fdl/parser.h"

namespace {

using dpmaster::MasterConfig;
using dpmaster::MasterLine;
using dpmaster::MasterResult;
using dpmaster_test::Bytes;
using dpmaster_test::DemoBehaviour;
using dpmaster_test::EnginePlantLine;

const char kThree[] =
    "cycles = 4\n"
    "[slave press]\n"
    "station = 5\n"
    "[slave conveyor]\n"
    "station = 6\n"
    "[slave oven]\n"
    "station = 7\n";

struct Plant {
  std::vector<MasterConfig> slaves;
  std::vector<MasterResult> results;
  std::vector<std::string> lines;
};

DemoBehaviour at(uint8_t station) {
  DemoBehaviour behaviour;
  behaviour.station = station;
  return behaviour;
}

Plant run(MasterLine& line, const char* text) {
  Plant plant;
  std::string error;
  EXPECT_TRUE(dpmaster::parse_master_plan(text, plant.slaves, error)) << error;
  plant.results = dpmaster::run_plant(
      plant.slaves, line, [&](const std::string& text) { plant.lines.push_back(text); });
  return plant;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each slave's watchdog (1 s) is shorter than the others' steps take together: only a cycle
// that polls every slave keeps all three in Data_Exch until the master falls silent.
TEST(Plant, TakesEverySlaveThroughTheScenarioInOneCycle) {
  EnginePlantLine line({at(5), at(6), at(7)});
  const Plant plant = run(line, kThree);
  ASSERT_EQ(plant.results.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const MasterResult& result = plant.results[i];
    EXPECT_TRUE(result.completed) << i << ": " << result.failed_step << ": " << result.failure;
    EXPECT_EQ(result.states, (std::vector<std::string>{"Wait_Prm", "Data_Exch", "Wait_Prm"}));
    EXPECT_EQ(result.cycles.size(), 4u);
    EXPECT_TRUE(result.dpv1_read.answered);
    EXPECT_TRUE(result.watchdog_stop);
    EXPECT_EQ(result.retries, 0u);
    EXPECT_EQ(line.app(i).user_prm_, MasterConfig{}.user_prm);
  }
  EXPECT_TRUE(
      has(plant.lines, "conveyor: Set_Prm: watchdog 1000 ms, user parameters 80 00 00 AB CD"));
  EXPECT_TRUE(has(plant.lines,
                  "oven: Slave_Diag until ready: new diagnosis blocks 42 01 07 01 00 01 C0 FF EE"));
  const std::vector<std::string> summary = dpmaster::summary_lines(plant.slaves, plant.results);
  EXPECT_TRUE(has(summary, "summary: press: scenario completed"));
  EXPECT_TRUE(has(summary, "summary: oven: Data_Exch reached: yes, 4 of 4 cycles echoed"));
  EXPECT_EQ(summary.back(), "summary: scenario completed by all 3 slaves");
}

// Thirty-two slaves, as many as one line takes: one cycle polls them all, and each completes.
TEST(Plant, ThirtyTwoSlavesOnOneLine) {
  std::vector<DemoBehaviour> behaviours;
  std::string text = "cycles = 2\nhold_cycles = 1\n";
  for (uint8_t i = 0; i < 32; ++i) {
    behaviours.push_back(at(static_cast<uint8_t>(2 + i)));
    text += "[slave s" + std::to_string(i) + "]\nstation = " + std::to_string(2 + i) + "\n";
  }
  EnginePlantLine line(behaviours);
  const Plant plant = run(line, text.c_str());
  ASSERT_EQ(plant.results.size(), 32u);
  for (size_t i = 0; i < 32; ++i)
    EXPECT_TRUE(plant.results[i].completed)
        << i << ": " << plant.results[i].failed_step << ": " << plant.results[i].failure;
  EXPECT_EQ(dpmaster::summary_lines(plant.slaves, plant.results).back(),
            "summary: scenario completed by all 32 slaves");
}

// The requests the master sends: how many, and each broadcast's data (a global control's
// command and group).
class RequestLog final : public MasterLine {
 public:
  explicit RequestLog(MasterLine& line) : line_(line) {}
  std::vector<uint8_t> transfer(std::span<const uint8_t> request) override {
    ++requests;
    fdl::Parser parser;  // takes telegrams for every station, broadcasts too
    for (uint8_t byte : request)
      if (parser.push(byte) && parser.telegram().da == fdl::kBroadcast)
        broadcasts.emplace_back(parser.telegram().data().begin(), parser.telegram().data().end());
    return line_.transfer(request);
  }
  uint64_t now_ms() override { return line_.now_ms(); }
  bool pause_ms(uint32_t ms) override { return line_.pause_ms(ms); }

  unsigned requests = 0;
  std::vector<Bytes> broadcasts;

 private:
  MasterLine& line_;
};

// COUNT slaves at stations 2 on, each completing the scenario; the requests the master sent.
unsigned plant_requests(size_t count) {
  std::vector<DemoBehaviour> behaviours;
  std::string text = "cycles = 2\nhold_cycles = 1\n";
  for (size_t i = 0; i < count; ++i) {
    behaviours.push_back(at(static_cast<uint8_t>(2 + i)));
    text += "[slave s" + std::to_string(i) + "]\nstation = " + std::to_string(2 + i) + "\n";
  }
  EnginePlantLine engine(behaviours);
  RequestLog line(engine);
  std::vector<MasterConfig> slaves;
  std::string error;
  EXPECT_TRUE(dpmaster::parse_master_plan(text, slaves, error)) << error;
  const std::vector<MasterResult> results =
      dpmaster::run_plant(slaves, line, [](const std::string&) {});
  for (const MasterResult& result : results)
    EXPECT_TRUE(result.completed) << count << " slaves: " << result.failure;
  return line.requests;
}

// The steps of all slaves advance in one cycle: each slave costs about what it costs alone,
// however many share the line (polling every other slave at every wait of each step made 32
// slaves cost 13,664 requests, 18 times 24 each).
TEST(Plant, EachSlaveCostsAboutWhatItCostsAlone) {
  const unsigned alone = plant_requests(1);
  for (size_t count : {8u, 32u})
    EXPECT_LE(plant_requests(count), 2 * alone * count)
        << count << " slaves, " << alone << " requests for one alone";
}

// A global control goes out once for each group, while every slave of the group holds: two
// slaves of group 1 and one of group 2 hear one Sync, one Unsync, ... of their group each.
TEST(Plant, AGlobalControlGoesOutOnceForEachGroup) {
  EnginePlantLine engine({at(5), at(6), at(7)});
  RequestLog line(engine);
  const Plant plant = run(line,
                          "cycles = 2\n[slave press]\nstation = 5\n[slave conveyor]\nstation = "
                          "6\n[slave oven]\nstation = 7\ngroup = 0x02\n");
  for (const MasterResult& result : plant.results) {
    EXPECT_TRUE(result.completed) << result.failed_step << ": " << result.failure;
    EXPECT_TRUE(result.sync_held && result.freeze_held && result.cleared);
  }
  namespace dp = fdl::dp;
  std::vector<Bytes> expected;
  for (uint8_t command :
       {dp::kGcSync, dp::kGcUnsync, dp::kGcFreeze, dp::kGcUnfreeze, dp::kGcClearData})
    for (uint8_t group : {0x01, 0x02}) expected.push_back({command, group});
  EXPECT_EQ(line.broadcasts, expected);
  EXPECT_TRUE(has(plant.lines, "conveyor: Sync: Global_Control Sync"));
}

// A slave that leaves the bus while the cycle polls it with the others: the master says each try
// it missed and which slave failed; the others finish.
TEST(Plant, NamesTheSlaveThatStoppedAnswering) {
  EnginePlantLine line({at(5), at(6), at(7)});
  line.deaf_from(1, 1100);  // conveyor, in the middle of the three's Data_Exchange step
  const Plant plant = run(line, kThree);
  EXPECT_TRUE(plant.results[0].completed) << plant.results[0].failure;
  EXPECT_TRUE(plant.results[2].completed) << plant.results[2].failure;
  const MasterResult& conveyor = plant.results[1];
  EXPECT_FALSE(conveyor.completed);
  EXPECT_EQ(conveyor.retries, 3u);
  EXPECT_NE(conveyor.failure.find("no reply from station 6 after 3 tries"), std::string::npos)
      << conveyor.failure;
  EXPECT_TRUE(has(plant.lines,
                  "conveyor: Data_Exchange: no reply from station 6, sending again (try 2 of 3)"));
  EXPECT_TRUE(has(plant.lines,
                  "conveyor: Data_Exchange: no reply from station 6, sending again (try 3 of 3)"));
  const std::vector<std::string> summary = dpmaster::summary_lines(plant.slaves, plant.results);
  EXPECT_TRUE(has(summary, "summary: conveyor: requests without a reply: 3"));
  EXPECT_EQ(summary.back(), "summary: scenario FAILED for 1 of 3 slaves: conveyor");
}

TEST(Plant, ReadsSectionsOverTheSharedKeys) {
  std::vector<MasterConfig> slaves;
  std::string error;
  ASSERT_TRUE(
      dpmaster::parse_master_plan("master = 2\ncycles = 3\n[slave a]\nstation = 9\n"
                                  "[slave b]\nstation = 10\ncycles = 5\n",
                                  slaves, error))
      << error;
  ASSERT_EQ(slaves.size(), 2u);
  EXPECT_EQ(slaves[0].name, "a");
  EXPECT_EQ(slaves[0].master, 2);
  EXPECT_EQ(slaves[0].station, 9);
  EXPECT_EQ(slaves[0].cycles, 3u);
  EXPECT_EQ(slaves[1].station, 10);
  EXPECT_EQ(slaves[1].cycles, 5u);

  // Without sections: one unnamed slave, as before.
  ASSERT_TRUE(dpmaster::parse_master_plan("station = 7\n", slaves, error)) << error;
  ASSERT_EQ(slaves.size(), 1u);
  EXPECT_EQ(slaves[0].name, "");
  EXPECT_EQ(slaves[0].station, 7);
}

TEST(Plant, RefusesSlavesItCannotTellApart) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"[slave a]\nstation = 6\n[slave b]\nstation = 6\n",
       "line 3: slave b has station 6, as slave a has"},
      {"[slave a]\n[slave b]\n", "line 2: slave b has station 5, as slave a has"},
      {"[slave a]\nstation = 6\n[slave a]\n", "line 3: a second slave named a"},
      {"[slave a]\nmaster = 3\n",
       "line 2: master belongs before the first [slave NAME]: one master polls them all"},
      {"[slave a]\nttr = 20000\n",
       "line 2: ttr belongs before the first [slave NAME]: one master polls them all"},
      {"[slave a]\nhsa = 4\n",
       "line 2: hsa belongs before the first [slave NAME]: one master polls them all"},
      {"[slave]\n", "line 1: \"[slave]\" is no \"[slave NAME]\""},
      {"[slave a]\nstation = x\n",
       "line 2: station: \"x\" is not a number (station wants an address 0 to 126)"},
  };
  for (const Case& c : cases) {
    std::vector<MasterConfig> slaves;
    std::string error;
    EXPECT_FALSE(dpmaster::parse_master_plan(c.text, slaves, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
