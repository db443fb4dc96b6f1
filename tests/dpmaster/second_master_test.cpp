// SPDX-License-Identifier: Apache-2.0
// The master at the address its configuration gives, on a line where another master may own a
// slave: every request carries that address, and a slave the other master has locked is told
// as such, waited for, given up after start_timeout_ms, or taken once it comes free.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dpmaster/engine_line.h"
#include "dpmaster/scenario.h"
#include "fdl/dp_master.h"
#include "fdl/parser.h"

namespace {

using dpmaster::MasterConfig;
using dpmaster::MasterLine;
using dpmaster::MasterResult;
using dpmaster_test::Bytes;
using dpmaster_test::DemoBehaviour;
using dpmaster_test::EnginePlantLine;
namespace dp = fdl::dp;

constexpr uint8_t kOwner = 1;
const Bytes kOwnersPrm{0x00, 0x00, 0x00, 0x11};  // what the application hears from the owner

// Master 1 beside the master under test, on the same line: it takes a demo slave to Data_Exch
// (without a watchdog, so that its polls are only what the test makes them), exchanges with it
// and may let it go.
class OwnerMaster {
 public:
  OwnerMaster(MasterLine& line, uint8_t station) : line_(line), station_(station) {}

  void take() {
    fdl::PrmHeader header;
    header.ident_number = 0x1234;
    header.group_ident = 0x01;
    acknowledged(dp_.set_prm(station_, header, kOwnersPrm));
    acknowledged(dp_.chk_cfg(station_, Bytes{0x13, 0x23}));
  }
  void exchange() {
    ++exchanges;
    const fdl::SlaveReply reply =
        dp_.decode_reply(line_.transfer(dp_.data_exchange(station_, Bytes{1, 2, 3, 4})));
    const bool data = reply.code == fdl::ResponseCode::dl || reply.code == fdl::ResponseCode::dh;
    if (reply.present && data && reply.data.size() == 4) ++answered;
  }
  // Takes the slave when its diagnosis shows it free.
  void take_if_free() {
    if (taken) return;
    const fdl::SlaveReply reply = dp_.decode_reply(line_.transfer(dp_.slave_diag(station_)));
    fdl::SlaveDiag diag;
    if (!reply.present || !fdl::parse_diag(reply.data, diag)) return;
    if (diag.master_add != dp::kNoMaster) return;
    take();
    taken = true;
  }
  void unlock() {
    fdl::PrmHeader header;
    header.station_status = dp::kPrmUnlockReq;
    acknowledged(dp_.set_prm(station_, header));
  }

  unsigned exchanges = 0;
  unsigned answered = 0;  // with the inputs, in Data_Exch
  bool taken = false;     // by take_if_free

 private:
  void acknowledged(const Bytes& request) {
    const fdl::SlaveReply reply = dp_.decode_reply(line_.transfer(request));
    EXPECT_TRUE(reply.present && reply.short_ack);
  }

  MasterLine& line_;
  uint8_t station_;
  fdl::DpMaster dp_{kOwner};
};

// The source address of every telegram the master under test sends; a transfer that is not
// exactly one telegram counts as a stray.
class SourceCheck final : public MasterLine {
 public:
  explicit SourceCheck(MasterLine& line) : line_(line) {}
  std::vector<uint8_t> transfer(std::span<const uint8_t> request) override {
    fdl::Parser parser;  // takes telegrams for every station, broadcasts too
    unsigned telegrams = 0;
    for (uint8_t byte : request) {
      if (!parser.push(byte)) continue;
      ++telegrams;
      sources.push_back(parser.telegram().sa);
    }
    if (telegrams != 1) ++strays;
    return line_.transfer(request);
  }
  uint64_t now_ms() override { return line_.now_ms(); }
  bool pause_ms(uint32_t ms) override { return line_.pause_ms(ms); }

  std::vector<uint8_t> sources;
  unsigned strays = 0;

 private:
  MasterLine& line_;
};

DemoBehaviour at(uint8_t station) {
  DemoBehaviour behaviour;
  behaviour.station = station;
  return behaviour;
}

std::vector<MasterConfig> plan(const char* text) {
  std::vector<MasterConfig> slaves;
  std::string error;
  EXPECT_TRUE(dpmaster::parse_master_plan(text, slaves, error)) << error;
  return slaves;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each path of the scenario that sends something of its own: the steps, the polls of a cycle
// over several slaves, the scan of every other address, the Get_Cfg after a Cfg_Fault, the
// wait for a slave that another master holds.
TEST(SecondMaster, EveryRequestCarriesTheConfiguredAddress) {
  DemoBehaviour other_cfg = at(5);
  other_cfg.accept_cfg = false;
  struct Case {
    const char* name;
    std::vector<DemoBehaviour> slaves;
    const char* plan;
    bool owned;             // master 1 holds station 5 first
    const char* failed_at;  // empty: the scenario completes
  };
  const Case cases[] = {
      {"the whole scenario", {at(5)}, "master = 3\n", false, ""},
      {"two slaves in one cycle",
       {at(5), at(6)},
       "master = 0\ncycles = 2\n[slave a]\nstation = 5\n[slave b]\nstation = 6\n",
       false,
       ""},
      {"the scan of the other addresses", {at(7)}, "master = 126\n", false, "FDL status"},
      {"Get_Cfg after Cfg_Fault",
       {other_cfg},
       "master = 3\ncfg = 13 13\n",
       false,
       "Slave_Diag until ready"},
      {"the wait for a locked slave",
       {at(5)},
       "master = 3\nstart_timeout_ms = 500\n",
       true,
       "Slave_Diag until ready"},
  };
  for (const Case& c : cases) {
    EnginePlantLine line(c.slaves);
    if (c.owned) OwnerMaster(line, 5).take();
    SourceCheck check(line);
    const std::vector<MasterConfig> slaves = plan(c.plan);
    const std::vector<MasterResult> results =
        dpmaster::run_plant(slaves, check, [](const std::string&) {});
    EXPECT_EQ(results.front().failed_step, c.failed_at) << c.name;
    ASSERT_FALSE(check.sources.empty()) << c.name;
    const uint8_t own = slaves.front().master;
    EXPECT_EQ(std::count(check.sources.begin(), check.sources.end(), own),
              static_cast<std::ptrdiff_t>(check.sources.size()))
        << c.name << ": a request from another address than " << int{own};
    EXPECT_EQ(check.strays, 0u) << c.name;
  }
}

// Master 1 holds station 5 and polls it whenever the master under test (master 2) waits; master
// 2's Set_Prm is acknowledged and ignored, its diagnosis shows master 1, and it waits
// start_timeout_ms for the slave to come free: in vain, or until master 1 unlocks it.
TEST(SecondMaster, ASlaveLockedByAnotherMasterIsWaitedForThenGivenUpOrTaken) {
  struct Case {
    const char* name;
    uint64_t unlock_after_ms;  // of the line's time; UINT64_MAX: master 1 never lets go
    bool completed;
  };
  const Case cases[] = {
      {"master 1 keeps it", UINT64_MAX, false},
      {"master 1 lets it go after a second", 1000, true},
  };
  for (const Case& c : cases) {
    EnginePlantLine line({at(5)});
    OwnerMaster owner(line, 5);
    owner.take();
    const uint64_t unlock_at =
        c.unlock_after_ms == UINT64_MAX ? UINT64_MAX : line.now() + c.unlock_after_ms;
    bool unlocked = false;
    line.on_pause = [&] {
      if (unlocked) return;
      if (line.now() >= unlock_at) {
        owner.unlock();
        unlocked = true;
        return;
      }
      owner.exchange();
    };
    const std::vector<MasterConfig> slaves = plan("master = 2\nstart_timeout_ms = 2000\n");
    std::vector<std::string> lines;
    const dpmaster::Report report = [&](const std::string& text) { lines.push_back(text); };
    const MasterResult result = dpmaster::run_plant(slaves, line, report).front();

    EXPECT_TRUE(has(lines, "Slave_Diag: station 5 is locked by master 1")) << c.name;
    EXPECT_TRUE(has(lines,
                    "Slave_Diag until ready: Set_Prm acknowledged and ignored: waiting up "
                    "to 2000 ms for the slave to come free"))
        << c.name;
    ASSERT_FALSE(result.states.empty());
    EXPECT_EQ(result.states.front(), "locked by master 1") << c.name;
    EXPECT_GT(owner.exchanges, 5u) << c.name;
    EXPECT_EQ(owner.answered, owner.exchanges) << c.name << ": master 1 lost its slave";
    const std::vector<std::string> summary = dpmaster::summary_lines(slaves.front(), result);
    if (!c.completed) {
      EXPECT_FALSE(result.completed) << c.name;
      EXPECT_EQ(result.locked_by, kOwner) << c.name;
      EXPECT_EQ(result.failed_step, "Slave_Diag until ready") << c.name;
      EXPECT_EQ(result.failure,
                "station 5 is locked by master 1: it acknowledged this master's Set_Prm and "
                "ignored it for 2000 ms; only master 1's Unlock_Req or its watchdog frees it "
                "(`start_timeout_ms` in the master's configuration file sets how long this "
                "master waits)")
          << c.name;
      EXPECT_EQ(lines.back(), "Slave_Diag until ready: FAILED: " + result.failure) << c.name;
      EXPECT_EQ(summary[0],
                "summary: scenario FAILED at Slave_Diag until ready: " + result.failure);
      EXPECT_EQ(summary[1], "summary: states locked by master 1");
      EXPECT_EQ(line.app(0).user_prm_, kOwnersPrm) << "the application heard master 2's Set_Prm";
    } else {
      EXPECT_TRUE(result.completed) << c.name << ": " << result.failure;
      EXPECT_EQ(result.locked_by, MasterResult::kNotLocked) << c.name;
      EXPECT_TRUE(has(lines, "Slave_Diag until ready: station 5 is free: parameterising it again"))
          << c.name;
      EXPECT_EQ(line.app(0).user_prm_, MasterConfig{}.user_prm) << c.name;
      EXPECT_EQ(summary[0], "summary: scenario completed") << c.name;
    }
  }
}

// Master 1 takes the slave as soon as master 2, once in Data_Exch, has let it go: when master 2's
// watchdog (10 ms) ran out between two exchanges, the refused exchange is explained by the
// diagnosis; when master 2 fell silent on purpose, the slave let it go all the same.
TEST(SecondMaster, ASlaveTheOtherMasterTookOnceThisOneLetItGoIsNamed) {
  struct Case {
    const char* name;
    const char* plan;
    const char* failed_at;  // empty: the scenario completes
  };
  const Case cases[] = {
      {"its watchdog ran out", "master = 2\nwatchdog = 1 1\n", "Data_Exchange"},
      {"the watchdog stop", "master = 2\n", ""},
  };
  for (const Case& c : cases) {
    EnginePlantLine line({at(5)});
    OwnerMaster owner(line, 5);
    bool exchanging = false;  // master 2 has had the slave in Data_Exch
    line.on_pause = [&] {
      if (exchanging) owner.take_if_free();
    };
    std::vector<std::string> lines;
    const dpmaster::Report report = [&](const std::string& text) {
      lines.push_back(text);
      exchanging = exchanging || text.rfind("Data_Exchange: ", 0) == 0;
    };
    const MasterResult result = dpmaster::run_plant(plan(c.plan), line, report).front();
    EXPECT_TRUE(owner.taken) << c.name;
    EXPECT_EQ(result.failed_step, c.failed_at) << c.name;
    EXPECT_TRUE(has(lines, std::string(c.failed_at[0] ? c.failed_at : "Watchdog stop") +
                               ": station 5 is locked by master 1"))
        << c.name;
    if (c.failed_at[0] != '\0') {
      EXPECT_EQ(result.locked_by, kOwner) << c.name;
      EXPECT_EQ(result.failure,
                "station 5 is locked by master 1: master 1 took it once this master's watchdog "
                "had let it go")
          << c.name;
    } else {
      EXPECT_TRUE(result.watchdog_stop) << c.name << ": " << result.failure;
      EXPECT_EQ(result.locked_by, MasterResult::kNotLocked) << c.name;
    }
  }
}

// While one slave waits for another master to let it go, the cycle keeps polling the others.
TEST(SecondMaster, APlantGoesOnWithTheSlavesThatAreFree) {
  EnginePlantLine line({at(5), at(6)});
  OwnerMaster owner(line, 6);
  owner.take();
  line.on_pause = [&] { owner.exchange(); };
  const std::vector<MasterConfig> slaves = plan(
      "master = 2\nstart_timeout_ms = 1000\ncycles = 2\n"
      "[slave press]\nstation = 5\n[slave conveyor]\nstation = 6\n");
  const std::vector<MasterResult> results =
      dpmaster::run_plant(slaves, line, [](const std::string&) {});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].completed) << results[0].failed_step << ": " << results[0].failure;
  EXPECT_EQ(results[1].locked_by, kOwner);
  EXPECT_EQ(owner.answered, owner.exchanges);
  EXPECT_EQ(dpmaster::summary_lines(slaves, results).back(),
            "summary: scenario FAILED for 1 of 2 slaves: conveyor (locked by master 1)");
}

}  // namespace
