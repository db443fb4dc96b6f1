// SPDX-License-Identifier: Apache-2.0
// The class-2 master against the board's DP slave engine with the demo application: no class-1
// master on the line, the slave in Wait_Prm throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dpmaster/class2_master.h"
#include "dpmaster/engine_line.h"
#include "fdl/dp_master.h"

namespace {

using dpmaster::Class2Result;
using dpmaster::MasterConfig;
using dpmaster_test::Bytes;
using dpmaster_test::DemoBehaviour;
using dpmaster_test::EngineLine;

MasterConfig class2_config() {
  MasterConfig config;
  config.master = 2;
  config.master_class = 2;
  config.dpv1_write = {1, 2, 2, {0x0A, 0x0B}};
  config.c2_transport = {3, 4, 2, {0x55, 0xAA}};
  return config;
}

Class2Result run(EngineLine& line, const MasterConfig& config,
                 std::vector<std::string>* lines = nullptr) {
  return dpmaster::run_class2(config, line, [&](const std::string& text) {
    if (lines) lines->push_back(text);
  });
}

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST(Class2Master, ReadsWritesTransportsIdlesSeesTheTimeoutAndAborts) {
  EngineLine line;
  const MasterConfig config = class2_config();
  const Class2Result result = run(line, config);
  ASSERT_TRUE(result.completed) << result.failed_step << ": " << result.failure;
  EXPECT_EQ(result.sap, 48);
  EXPECT_EQ(result.max_len_data_unit, 240);
  EXPECT_TRUE(result.read.answered);
  EXPECT_EQ(result.read.data, dpmaster_test::kReadAnswer);
  EXPECT_TRUE(result.write.answered);
  EXPECT_EQ(result.write.data, (Bytes{1, 2, 2}));
  EXPECT_TRUE(result.read_back.refused) << "the demo application reads slot 1 index 1 only";
  EXPECT_EQ(result.read_back.error_code_1, 0xB6);
  EXPECT_TRUE(result.transport.answered);
  EXPECT_EQ(result.transport.data, (Bytes{0x55, 0xAA}));
  EXPECT_EQ(result.idles_answered, config.c2_idles);
  EXPECT_TRUE(result.timeout_checked);
  EXPECT_TRUE(result.timeout_seen);
  EXPECT_TRUE(result.aborted);
  EXPECT_EQ(result.retries, 0u);

  // The application heard two connections open, and closed: the second by its send timeout,
  // the first by the master's Abort.
  EXPECT_EQ(line.app().c2_opened_, (std::vector<uint8_t>{1, 2}));
  ASSERT_EQ(line.app().c2_aborts_.size(), 2u);
  EXPECT_EQ(line.app().c2_aborts_[0].connection, 2);
  EXPECT_EQ(line.app().c2_aborts_[0].instance_reason, fdl::c2::kInstanceMsac2 | fdl::c2::kAbtTo);
  EXPECT_EQ(line.app().c2_aborts_[1].connection, 1);
  EXPECT_TRUE(line.app().c2_aborts_[1].by_master);

  const std::vector<std::string> summary = dpmaster::class2_summary_lines(config, result);
  const std::vector<std::string> expected = {
      "summary: class-2 run completed",
      "summary: connection on SAP 48, Send_Timeout 3000 ms, the slave takes 240 bytes",
      "summary: read slot 1 index 1: answered 44 45 4D 4F 00 01",
      "summary: write slot 1 index 2: answered 01 02 02",
      "summary: read back slot 1 index 2: refused 80 B6 00",
      "summary: data transport slot 3 index 4: answered 55 AA",
      "summary: Idle answered: 3 of 3",
      "summary: send timeout seen: yes",
      "summary: abort: connection closed",
  };
  EXPECT_EQ(summary, expected);
}

TEST(Class2Master, ASlaveWithOneConnectionLeavesTheTimeoutUnchecked) {
  DemoBehaviour one;
  one.c2_connections = 1;
  EngineLine line(one);
  std::vector<std::string> lines;
  const Class2Result result = run(line, class2_config(), &lines);
  ASSERT_TRUE(result.completed) << result.failed_step << ": " << result.failure;
  EXPECT_FALSE(result.timeout_checked);
  EXPECT_TRUE(has_line(lines,
                       "Send timeout: not checked: the slave's resource manager (SAP 49) is not "
                       "available: no free class-2 connection, or the slave offers none"));
  EXPECT_TRUE(has_line(dpmaster::class2_summary_lines(class2_config(), result),
                       "summary: send timeout seen: not checked"));
}

TEST(Class2Master, FailsWithTheReasonWhenTheSlaveIsAbsentOrHasNoConnectionFree) {
  struct Case {
    const char* what;
    bool started;
    unsigned connections_taken;  // by other masters before the run
    std::string failed_step;
    std::string failure_starts;
  };
  const Case cases[] = {
      {"no slave", false, 0, "FDL status", "station 5 never answered within 300 ms"},
      {"both connections taken", true, 2, "Initiate",
       "the slave's resource manager (SAP 49) is not available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineLine line({}, c.started);
    MasterConfig config = class2_config();
    config.start_timeout_ms = 300;
    for (unsigned i = 0; i < c.connections_taken; ++i) {
      fdl::DpMaster other(static_cast<uint8_t>(10 + i));
      line.transfer(other.srd(5, fdl::c2::kSapResourceManager, 40, {}));
    }
    const Class2Result result = run(line, config);
    EXPECT_FALSE(result.completed);
    EXPECT_EQ(result.failed_step, c.failed_step);
    EXPECT_EQ(result.failure.rfind(c.failure_starts, 0), 0u) << result.failure;
    EXPECT_EQ(dpmaster::class2_summary_lines(config, result).front(),
              "summary: class-2 run FAILED at " + c.failed_step + ": " + result.failure);
  }
}

TEST(Class2Master, AnAbortOfTheSlaveEndsTheRunWithItsReason) {
  DemoBehaviour aborting;
  aborting.c2_abort_after_transport = true;
  EngineLine line(aborting);
  const Class2Result result = run(line, class2_config());
  EXPECT_FALSE(result.completed);
  EXPECT_TRUE(result.transport.answered);
  EXPECT_EQ(result.failed_step, "Idle");
  EXPECT_EQ(result.failure, "the slave aborted the connection: user reason 5 (0x25)");
  ASSERT_EQ(line.app().c2_aborts_.size(), 1u);
  EXPECT_FALSE(line.app().c2_aborts_[0].by_master);
}

TEST(Class2Master, SeveralSlavesAreTakenOneAfterTheOther) {
  EngineLine line;
  MasterConfig first = class2_config();
  first.name = "first";
  MasterConfig again = first;
  again.name = "again";
  again.c2_timeout_check = false;
  std::vector<std::string> lines;
  const std::vector<MasterConfig> slaves{first, again};
  const std::vector<Class2Result> results =
      dpmaster::run_class2_plant(slaves, line, [&](const std::string& l) { lines.push_back(l); });
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].completed && results[1].completed);
  EXPECT_TRUE(has_line(lines, "again: Send timeout: not checked (`c2_timeout_check = no`)"));
  const std::vector<std::string> summary = dpmaster::class2_summary_lines(slaves, results);
  EXPECT_EQ(summary.front(), "summary: first: class-2 run completed");
  EXPECT_EQ(summary.back(), "summary: class-2 run completed by all 2 slaves");
}

TEST(Class2Master, TheClass2KeysAreReadAndChecked) {
  MasterConfig config;
  std::string error;
  ASSERT_TRUE(
      dpmaster::parse_master_config("class = 2\n"
                                    "c2_send_timeout = 0x7FFF\n"
                                    "c2_transport = 7 8 01 02\n"
                                    "c2_idles = 0\n"
                                    "c2_timeout_check = no\n",
                                    config, error))
      << error;
  EXPECT_EQ(config.master_class, 2u);
  EXPECT_EQ(config.c2_send_timeout, 0x7FFF);
  EXPECT_EQ(config.c2_transport.slot, 7);
  EXPECT_EQ(config.c2_transport.index, 8);
  EXPECT_EQ(config.c2_transport.data, (Bytes{1, 2}));
  EXPECT_EQ(config.c2_idles, 0u);
  EXPECT_FALSE(config.c2_timeout_check);
  EXPECT_TRUE(dpmaster::is_class2({config}));
  EXPECT_FALSE(dpmaster::is_class2({MasterConfig{}}));

  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"class = 3\n", "line 1: class wants 1 or 2"},
      {"class = two\n", "line 1: class: \"two\" is not a number (class wants 1 or 2)"},
      {"c2_send_timeout = 9\n", "line 1: c2_send_timeout wants 10 to 32767 (10 ms units)"},
      {"c2_send_timeout = 0x8000\n", "line 1: c2_send_timeout wants 10 to 32767 (10 ms units)"},
      {"c2_transport = 1 1\n", "line 1: c2_transport wants slot index and 1 to 240 hex bytes"},
      {"c2_idles = 101\n", "line 1: c2_idles wants 0 to 100"},
      {"c2_timeout_check = 1\n", "line 1: c2_timeout_check wants yes or no"},
  };
  for (const Case& c : cases) {
    MasterConfig refused;
    EXPECT_FALSE(dpmaster::parse_master_config(c.text, refused, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
