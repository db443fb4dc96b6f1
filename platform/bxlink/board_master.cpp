// SPDX-License-Identifier: Apache-2.0
#include "bxlink/board_master.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bxlink/line.h"
#include "dpmaster/class2_master.h"
#include "dpmaster/scenario.h"

namespace bxsim {
namespace {

constexpr uint32_t kSlotMs = 100;  // the master's slot time: a reply later than this is lost

// The in-memory link as the master's line: each request goes to the board's slaves under the
// board's lock, and a pause ends early when the board's threads are told to stop.
class BoardLine final : public dpmaster::MasterLine {
 public:
  BoardLine(Sim& sim, LineThreads& threads, size_t board)
      : sim_(sim), threads_(threads), board_(board) {}

  // A reply a test made late comes after that wait; one later than the slot time is none.
  std::vector<uint8_t> transfer(std::span<const uint8_t> request) override {
    LineReply heard;
    {
      std::lock_guard lock(sim_.mutex);
      if (threads_.stopping) return {};
      heard = line_receive(sim_, board_, request);
      line_idle(sim_, board_);
    }
    if (heard.late_ms == 0 || heard.bytes.empty()) return std::move(heard.bytes);
    if (!pause_ms(std::min(heard.late_ms, kSlotMs)) || heard.late_ms >= kSlotMs) return {};
    std::lock_guard lock(sim_.mutex);
    line_late_reply(sim_, board_, heard.bytes);
    return std::move(heard.bytes);
  }

  uint64_t now_ms() override { return bxsim::now_ms(); }

  bool pause_ms(uint32_t ms) override {
    std::unique_lock lock(sim_.mutex);
    return !threads_.wake.wait_for(lock, std::chrono::milliseconds(ms),
                                   [this] { return threads_.stopping; });
  }

 private:
  Sim& sim_;
  LineThreads& threads_;
  size_t board_;
};

// Each line is written whole with one call and flushed, so that the application's own lines,
// printed from its threads to the same stdout, never land in the middle of it.
void print(const std::string& line) {
  const std::string text = "master  " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void run_master(Sim& sim, LineThreads& threads, size_t board,
                std::vector<dpmaster::MasterConfig> slaves) {
  BoardLine line(sim, threads, board);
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
    std::fprintf(stderr, "bxlink: BXLINK_MASTER: %s; no master runs\n", error.c_str());
    return;
  }
  std::string stations;
  for (const dpmaster::MasterConfig& slave : slaves)
    stations += (stations.empty() ? "" : ", ") + std::to_string(slave.station);
  print("on board " + sim.boards[board].name + "'s in-memory link as master " +
        std::to_string(slaves.front().master) + ", station" + (slaves.size() > 1 ? "s " : " ") +
        stations + ", " + (dpmaster::is_class2(slaves) ? "class 2, " : "") +
        (std::string(setting) == "default" ? "default configuration" : setting));
  threads.masters.emplace_back(
      [&sim, &threads, board, slaves] { run_master(sim, threads, board, slaves); });
}

}  // namespace bxsim
