// SPDX-License-Identifier: Apache-2.0
// The master at scale, on the pseudo-terminal line of simulated boards (plant_slaves, beside
// this program): the steady Data_Exchange cycle of 8 and 32 slaves at 19.2 and 187.5 kBd
// against the wire time its telegrams need at the least, and the scenario of 32 slaves against
// that of 8. Fails when a target is missed.
//
// The wire time of one request and its reply, in bit times: TSYN (33) before the request, 11
// a character of the request, min TSDR (the Set_Prm's, 11) before the reply, 11 a character
// of the reply; a cycle's bound is the sum over its requests, divided by the baud rate.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bus/wire.h"
#include "dpmaster/bus_line.h"
#include "dpmaster/scenario.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kCycleTarget = 1.2;     // the steady cycle against its wire-time bound
constexpr double kScenarioTarget = 5.0;  // 32 slaves' scenario against 8 slaves'

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The line as the master uses it, adding up the wire time of what it carries while measuring.
class MeasuredLine final : public dpmaster::MasterLine {
 public:
  MeasuredLine(dpmaster::MasterLine& line, uint8_t min_tsdr) : line_(line), min_tsdr_(min_tsdr) {}

  std::vector<uint8_t> transfer(std::span<const uint8_t> request) override {
    std::vector<uint8_t> reply = line_.transfer(request);
    if (measuring) {
      ++requests;
      bits += bus::kTsynBits + bus::kBitsPerCharacter * request.size();
      if (!reply.empty()) bits += min_tsdr_ + bus::kBitsPerCharacter * reply.size();
    }
    return reply;
  }
  uint64_t now_ms() override { return line_.now_ms(); }
  bool pause_ms(uint32_t ms) override { return line_.pause_ms(ms); }

  bool measuring = false;
  uint64_t requests = 0;
  uint64_t bits = 0;

 private:
  dpmaster::MasterLine& line_;
  uint8_t min_tsdr_;
};

// "B7": board i, also the name of its slave (gcc 12 warns wrongly of "B" + to_string).
std::string board(size_t i) {
  std::string name = std::to_string(i);
  name.insert(name.begin(), 'B');
  return name;
}

// COUNT slaves of plant_slaves on boards B1 to BCOUNT, all on B1's pseudo-terminal at LINK.
class Plant {
 public:
  Plant(const std::string& program, const std::string& link, size_t count, uint32_t baud) {
    std::vector<std::string> env = {"BXLINK_LINE_B1=pty," + link + "," + std::to_string(baud)};
    std::string boards = "BXLINK_BOARDS=B1";
    std::vector<std::string> args = {program};
    for (size_t i = 1; i <= count; ++i) {
      args.push_back(board(i) + ":" + std::to_string(i + 1));
      if (i == 1) continue;
      boards += ',';
      boards += board(i);
      env.push_back("BXLINK_LINE_" + board(i) + "=shared:B1");
    }
    env.push_back(boards);
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 100 && pid_ > 0 && access(link.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The slaves end by themselves once the master is gone and their watchdogs let them go.
  ~Plant() {
    if (pid_ <= 0) return;
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

std::vector<dpmaster::MasterConfig> slaves(size_t count, unsigned cycle_ms) {
  std::vector<dpmaster::MasterConfig> configs;
  for (size_t i = 1; i <= count; ++i) {
    dpmaster::MasterConfig config;
    config.name = board(i);
    config.station = static_cast<uint8_t>(i + 1);
    config.cycle_ms = cycle_ms;
    configs.push_back(config);
  }
  return configs;
}

// The steady cycle: every slave in Data_Exch, one Data_Exchange each per cycle, back to back,
// measured over a few seconds (at least ten cycles of the bound).
bool steady_cycle(const std::string& plant_program, const std::string& dir, size_t count,
                  uint32_t baud) {
  const std::string link = dir + "/cycle-" + std::to_string(count) + "-" + std::to_string(baud);
  Plant plant(plant_program, link, count, baud);
  std::string error;
  std::unique_ptr<dpmaster::MasterLine> serial =
      plant.started() ? dpmaster::open_bus_line(link, baud, error) : nullptr;
  if (!serial) {
    std::printf("master cycle, %zu slaves at %u Bd: no line (%s)\n", count, baud, error.c_str());
    return false;
  }
  const std::vector<dpmaster::MasterConfig> configs = slaves(count, 0);
  MeasuredLine line(*serial, configs.front().min_tsdr);
  size_t exchanging = 0;
  const dpmaster::Report report = [&](const std::string& text) {
    const std::string state = ": Data_Exch";
    if (text.find("Slave_Diag until ready: diagnosis") != std::string::npos &&
        text.size() >= state.size() &&
        text.compare(text.size() - state.size(), state.size(), state) == 0)
      ++exchanging;
  };
  Clock::time_point started{};
  double window = 2.0;
  dpmaster::CycleOptions options;
  options.status_every_ms = UINT32_MAX;
  options.stop = [&] {
    if (!line.measuring && exchanging == count) {
      line.measuring = true;
      started = Clock::now();
    }
    if (!line.measuring) return seconds_since(started) > 60;  // never all there
    const double bound_s = static_cast<double>(line.bits) / baud;
    const double cycles = static_cast<double>(line.requests) / static_cast<double>(count);
    window = std::max(2.0, cycles > 0 ? 10 * bound_s / cycles : 2.0);
    return seconds_since(started) >= window;
  };
  started = Clock::now();
  const std::vector<dpmaster::MasterResult> results =
      dpmaster::run_until_stopped(configs, line, report, options);
  const double elapsed = seconds_since(started);
  const bool all = std::all_of(results.begin(), results.end(),
                               [](const dpmaster::MasterResult& r) { return r.completed; });
  const double cycles = static_cast<double>(line.requests) / static_cast<double>(count);
  const double bound_ms = 1000.0 * static_cast<double>(line.bits) / baud / cycles;
  const double measured_ms = 1000.0 * elapsed / cycles;
  const double ratio = measured_ms / bound_ms;
  const bool met = all && line.requests > 0 && ratio <= kCycleTarget;
  std::printf(
      "master cycle, %2zu slaves at %6u Bd: %8.3f ms a cycle, wire bound %8.3f ms, ratio %.3f "
      "(target <= %.1f)%s%s\n",
      count, baud, measured_ms, bound_ms, ratio, kCycleTarget,
      ratio < 1 ? ", faster than a wire: the line is untimed" : "",
      met   ? ""
      : all ? "  MISSED"
            : "  MISSED: a slave failed");
  return met;
}

// The whole scenario of COUNT slaves at BAUD, in seconds; negative when a slave failed.
double scenario_seconds(const std::string& plant_program, const std::string& dir, size_t count,
                        uint32_t baud) {
  const std::string link = dir + "/scenario-" + std::to_string(count);
  Plant plant(plant_program, link, count, baud);
  std::string error;
  std::unique_ptr<dpmaster::MasterLine> line =
      plant.started() ? dpmaster::open_bus_line(link, baud, error) : nullptr;
  if (!line) return -1;
  const Clock::time_point started = Clock::now();
  const std::vector<dpmaster::MasterResult> results =
      dpmaster::run_plant(slaves(count, 20), *line, [](const std::string&) {});
  const double elapsed = seconds_since(started);
  const bool all = std::all_of(results.begin(), results.end(),
                               [](const dpmaster::MasterResult& r) { return r.completed; });
  return all ? elapsed : -1;
}

}  // namespace

int main(int, char** argv) {
  std::string self = argv[0];
  const std::string bin = self.substr(0, self.find_last_of('/') + 1);
  const std::string plant_program = bin + "plant_slaves";
  char dir_template[] = "/tmp/dps-master-bench-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) return 1;
  bool ok = true;
  for (uint32_t baud : {19200u, 187500u})
    for (size_t count : {8u, 32u}) ok = steady_cycle(plant_program, dir, count, baud) && ok;
  const double eight = scenario_seconds(plant_program, dir, 8, 187500);
  const double thirty_two = scenario_seconds(plant_program, dir, 32, 187500);
  const double ratio = eight > 0 && thirty_two > 0 ? thirty_two / eight : -1;
  const bool met = ratio > 0 && ratio <= kScenarioTarget;
  std::printf(
      "master scenario at 187500 Bd: 32 slaves %.2f s, 8 slaves %.2f s, ratio %.2f (target <= "
      "%.1f)%s\n",
      thirty_two, eight, ratio, kScenarioTarget, met ? "" : "  MISSED");
  std::string remove = std::string("rm -rf ") + dir;
  if (std::system(remove.c_str()) != 0) std::printf("could not remove %s\n", dir);
  return ok && met ? 0 : 1;
}
