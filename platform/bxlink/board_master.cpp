// SPDX-License-Identifier: Apache-2.0
#include "bxlink/board_master.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bus/precise_wait.h"
#include "bxlink/line.h"
#include "dpmaster/class2_master.h"
#include "dpmaster/scenario.h"

namespace bxsim {
namespace {

constexpr uint32_t kSlotMs = 100;  // the master's slot time: a reply later than this is lost

// The in-memory line as the master's line: the master attaches to the board's medium and hands
// it each request; a pause ends early when the medium stops.
class BoardLine final : public dpmaster::MasterLine {
 public:
  explicit BoardLine(bus::Medium& medium) : medium_(medium) {}

  std::vector<uint8_t> transfer(std::span<const uint8_t> request) override {
    return medium_.carry(request, kSlotMs);
  }
  uint64_t now_ms() override { return bus::now_ms(); }
  bool pause_ms(uint32_t ms) override { return medium_.pause_ms(ms); }

 private:
  bus::Medium& medium_;
};

// Each line is written whole with one call and flushed, so that the application's own lines,
// printed from its threads to the same stdout, never land in the middle of it.
void print(const std::string& line) {
  const std::string text = "master  " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void run_master(bus::Medium& medium, std::vector<dpmaster::MasterConfig> slaves) {
  bus::make_this_thread_punctual();  // it waits for the wire's moments in Medium::carry
  BoardLine line(medium);
  if (dpmaster::is_class2(slaves)) {
    const std::vector<dpmaster::Class2Result> results =
        dpmaster::run_class2_plant(slaves, line, print);
    for (const std::string& summary : dpmaster::class2_summary_lines(slaves, results))
      print(summary);
    return;
  }
  const std::vector<dpmaster::MasterResult> results = dpmaster::run_plant(slaves, line, print);
  for (const std::string& summary : dpmaster::summary_lines(slaves, results)) print(summary);
}

}  // namespace

void start_board_master(Sim& sim, LineThreads& threads, size_t board) {
  const char* setting = std::getenv("BXLINK_MASTER");
  if (setting == nullptr || *setting == '\0') return;
  std::vector<dpmaster::MasterConfig> slaves{dpmaster::MasterConfig{}};
  std::string error;
  if (std::string(setting) != "default" && !dpmaster::load_master_plan(setting, slaves, error)) {
    // The file's error first, FILE:LINE: as a compiler's, so that editors jump to it.
    std::fprintf(stderr, "%s (bxlink: BXLINK_MASTER=%s; no master runs)\n", error.c_str(), setting);
    return;
  }
  std::string stations;
  for (const dpmaster::MasterConfig& slave : slaves)
    stations += (stations.empty() ? "" : ", ") + std::to_string(slave.station);
  print("on board " + sim.boards[board].name + "'s in-memory link as master " +
        std::to_string(slaves.front().master) + ", station" + (slaves.size() > 1 ? "s " : " ") +
        stations + ", " + (dpmaster::is_class2(slaves) ? "class 2, " : "") +
        (std::string(setting) == "default" ? "default configuration" : setting));
  bus::Medium& medium = *sim.boards[board].medium;
  threads.masters.emplace_back([&medium, slaves] { run_master(medium, slaves); });
}

}  // namespace bxsim
