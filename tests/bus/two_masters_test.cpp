// SPDX-License-Identifier: Apache-2.0
// Two class-1 masters and one slave on the board's line. Master 1 takes the slave to Data_Exch
// and keeps exchanging; master 2, the simulated master's scenario at another address, finds it
// locked: its Set_Prm is acknowledged and ignored, the diagnosis names master 1, and master 2
// says "station N is locked by master M" and gives up after its start_timeout_ms. On POSIX
// hosts master 2 is also the dpmaster program itself on the board's pseudo-terminal, while
// master 1 stays on the in-memory link beside it: two programs cannot share one
// pseudo-terminal line.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bus/bus_harness.h"
#include "dpmaster/scenario.h"
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bus/spawn_posix.h"
#endif

namespace bus_test {
namespace {

constexpr uint8_t kSecondMaster = 2;

// Master 1: to Data_Exch (no watchdog), then one exchange of its own pattern per call, each
// checked against the inputs the application set and the outputs it reads. A request that
// found the line busy with master 2's telegram is sent again, as a master does.
class FirstMaster {
 public:
  FirstMaster(Line& line, App& app, uint8_t station) : master_(line, station), app_(app) {}

  void take() {
    parameterise(master_, app_);
    EXPECT_EQ(master_.diag().master_add, kMaster);
  }
  void exchange() {
    ++exchanges;
    const uint8_t n = static_cast<uint8_t>(exchanges);
    const Bytes inputs{n, 0x11, 0x22, static_cast<uint8_t>(~n)};
    const Bytes outputs{0x70, n, 0x07, static_cast<uint8_t>(n ^ 0x5A)};
    app_.write_inputs(inputs);
    fdl::SlaveReply reply = master_.exchange(outputs);
    for (int again = 0; again < 2 && !reply.present; ++again) {
      ++retries;
      reply = master_.ask(master_.dp().repeat(master_.slave()));
    }
    if (reply.present && reply.code == fdl::ResponseCode::dl && reply.data == inputs &&
        app_.outputs(4) == outputs)
      ++answered;
  }
  Master& master() { return master_; }

  unsigned exchanges = 0;
  unsigned answered = 0;  // in Data_Exch, with the application's inputs, its outputs taken
  unsigned retries = 0;

 private:
  Master master_;
  App& app_;
};

// Master 2's line: the board's in-memory link, with a clock that moves only while master 2
// waits; master 1 has its turn on the line whenever master 2 waits.
class SecondMastersLine final : public dpmaster::MasterLine {
 public:
  SecondMastersLine(const char* board, FirstMaster& first) : board_(board), first_(first) {}
  std::vector<uint8_t> transfer(std::span<const uint8_t> request) override {
    uint8_t reply[255];
    uint16_t len = 0;
    EXPECT_EQ(bxc_line_transfer(board_, request.data(), static_cast<uint16_t>(request.size()),
                                reply, sizeof reply, &len),
              0u);
    ++now_;
    return std::vector<uint8_t>(reply, reply + len);
  }
  uint64_t now_ms() override { return now_; }
  bool pause_ms(uint32_t ms) override {
    now_ += ms;
    first_.exchange();
    return true;
  }

 private:
  const char* board_;
  FirstMaster& first_;
  uint64_t now_ = 0;
};

// What holds after master 2 gave up: master 1 still owns the slave in Data_Exch and kept
// exchanging throughout, and the application heard nothing of master 2.
void expect_master_1_kept_it(FirstMaster& first, App& app) {
  EXPECT_GT(first.exchanges, 3u);
  first.exchange();
  EXPECT_EQ(first.answered, first.exchanges) << "master 1 lost its slave";
  EXPECT_EQ(first.master().diag().master_add, kMaster);
  EXPECT_EQ(app.image(BX_IMAGE_DPS_STATE), BX_DPS_DATA_EXCH);
  EXPECT_TRUE(app.quiet()) << "master 2's Set_Prm or Chk_Cfg reached the application";
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class TwoMasters : public board_test::Board {};

TEST_F(TwoMasters, OnTheInMemoryLinkTheSecondFindsTheSlaveLockedByTheFirst) {
  constexpr uint8_t kStation = 5;
  App app("SIM1", kStation);
  app.start();
  MemoryLine line("SIM1");
  FirstMaster first(line, app, kStation);
  first.take();
  first.exchange();

  dpmaster::MasterConfig config;
  config.master = kSecondMaster;
  config.station = kStation;
  config.start_timeout_ms = 1000;
  SecondMastersLine second("SIM1", first);
  std::vector<std::string> lines;
  const dpmaster::MasterResult result = dpmaster::run_scenario(
      config, second, [&](const std::string& text) { lines.push_back(text); });

  EXPECT_FALSE(result.completed);
  EXPECT_EQ(result.locked_by, kMaster);
  EXPECT_EQ(result.failed_step, "Slave_Diag until ready") << result.failure;
  EXPECT_TRUE(has(lines, "Slave_Diag: station 5 is locked by master 1"));
  EXPECT_EQ(result.failure.rfind("station 5 is locked by master 1: it acknowledged this "
                                 "master's Set_Prm and ignored it for 1000 ms",
                                 0),
            0u)
      << result.failure;
  EXPECT_EQ(dpmaster::summary_lines(config, result).front(),
            "summary: scenario FAILED at Slave_Diag until ready: " + result.failure);
  expect_master_1_kept_it(first, app);
}

#ifndef _WIN32

// The board's pseudo-terminal (BXLINK_LINE_SIM2), which the dpmaster program opens.
class TwoMastersPty : public board_test::Board {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "two-masters-" + std::to_string(::getpid());
    link_ = dir_ + "-line";
    ::setenv("BXLINK_LINE_SIM2", ("pty," + link_ + ",19200").c_str(), 1);
    board_test::Board::SetUp();
  }
  void TearDown() override {
    board_test::Board::TearDown();
    ::unsetenv("BXLINK_LINE_SIM2");
    std::remove((dir_ + ".cfg").c_str());
    std::remove((dir_ + ".out").c_str());
  }

  // Starts dpmaster with the configuration on the link, its output into a file.
  pid_t spawn_dpmaster(const std::string& config_text) {
    std::ofstream(dir_ + ".cfg") << config_text;
    output_ = dir_ + ".out";
    return spawn_program({DPMASTER_PROGRAM, "--config", dir_ + ".cfg", link_, "19200"}, output_);
  }
  std::vector<std::string> output() const {
    std::ifstream in(output_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string dir_;
  std::string link_;
  std::string output_;
};

TEST_F(TwoMastersPty, TheDpmasterProgramFindsTheSlaveLockedByTheFirstMaster) {
  constexpr uint8_t kStation = 7;
  App app("SIM2", kStation);
  app.start();  // the board opens its pseudo-terminal now
  MemoryLine line("SIM2");
  FirstMaster first(line, app, kStation);
  first.take();

  const pid_t dpmaster = spawn_dpmaster("master = 2\nstation = 7\nstart_timeout_ms = 500\n");
  ASSERT_GT(dpmaster, 0);
  // Master 1 polls every 10 ms while the program runs (its own limit is its timeouts).
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (::waitpid(dpmaster, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(dpmaster, SIGKILL);
      ::waitpid(dpmaster, &status, 0);
      FAIL() << "dpmaster did not end";
    }
    first.exchange();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  const std::vector<std::string> lines = output();
  std::string all;
  for (const std::string& text : lines) all += text + "\n";
  ASSERT_TRUE(WIFEXITED(status)) << all;
  EXPECT_EQ(WEXITSTATUS(status), 3) << "exit status of a slave locked by another master\n" << all;
  EXPECT_TRUE(has(lines, "master  on " + link_ + " at 19200 Bd as master 2, station 7")) << all;
  EXPECT_TRUE(has(lines, "master  Slave_Diag: station 7 is locked by master 1")) << all;
  const std::string failed =
      "station 7 is locked by master 1: it acknowledged this master's Set_Prm and ignored it for "
      "500 ms; only master 1's Unlock_Req or its watchdog frees it (`start_timeout_ms` in the "
      "master's configuration file sets how long this master waits)";
  EXPECT_TRUE(has(lines, "master  Slave_Diag until ready: FAILED: " + failed)) << all;
  EXPECT_TRUE(has(lines, "master  summary: scenario FAILED at Slave_Diag until ready: " + failed))
      << all;
  EXPECT_TRUE(has(lines, "master  summary: states locked by master 1")) << all;
  expect_master_1_kept_it(first, app);
}

#endif

}  // namespace
}  // namespace bus_test
