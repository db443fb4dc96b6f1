// SPDX-License-Identifier: Apache-2.0
#include "bxlink/board_threads.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "bus/wire.h"
#include "bxlink/board_master.h"
#include "bxlink/line.h"
#include "bxlink/slave_port.h"

namespace bxsim {
namespace {

constexpr auto kTick = std::chrono::milliseconds(5);

void tick(Sim& sim, LineThreads& threads) {
  std::unique_lock lock(sim.mutex);
  while (!threads.stopping) {
    threads.wake.wait_for(lock, kTick);
    const uint64_t now = now_ms();
    for (const auto& instance : sim.instances)
      if (instance->dp && instance->dp->running()) instance->dp->engine().poll(now);
  }
}

LineThreads& threads_of(Sim& sim) {
  if (!sim.threads) {
    sim.threads = std::make_unique<LineThreads>();
    LineThreads& made = *sim.threads;
    made.ticker = std::thread([&sim, &made] { tick(sim, made); });
  }
  return *sim.threads;
}

void open_device_line(Sim& sim, size_t board, const bus::LineSetting& setting) {
  std::string error;
  if (sim.boards[board].medium->open(setting, error)) return;
  std::fprintf(stderr, "bxlink: board %s keeps its in-memory link: %s\n",
               sim.boards[board].name.c_str(), error.c_str());
  sim.boards[board].line_problem = error;
}

// The board's BXLINK_CAPTURE_ variable, if set, records its line: the first board on a line
// that names a file opens it, and every board on the line records into that one.
void take_capture(Sim& sim, size_t board) {
  const std::string variable = capture_variable(sim.boards[board].name);
  const char* path = std::getenv(variable.c_str());
  if (path == nullptr || *path == '\0') return;
  bus::Medium& medium = medium_of(sim, board);
  if (const bus::Capture* capture = medium.capture()) {
    if (capture->path() != path)
      std::fprintf(stderr, "bxlink: %s: board %s's line is recorded in %s already\n",
                   variable.c_str(), sim.boards[board].name.c_str(), capture->path().c_str());
    return;
  }
  std::string error;
  medium.set_capture(bus::Capture::open(path, error));
  if (medium.capture()) return;
  std::fprintf(stderr, "bxlink: %s: %s\n", variable.c_str(), error.c_str());
  if (sim.boards[board].line_problem.empty())
    sim.boards[board].line_problem = variable + ": " + error;
}

// The board's setting, timed unless BXLINK_TIMING says free; a setting it cannot read is the
// board's line problem.
bus::LineSetting read_setting(Board& board) {
  const std::string variable = line_variable(board.name);
  std::string error;
  bus::LineSetting setting = bus::parse_line_setting(std::getenv(variable.c_str()), error);
  if (!error.empty()) {
    std::fprintf(stderr, "bxlink: %s: %s; the in-memory link serves\n", variable.c_str(),
                 error.c_str());
    board.line_problem = variable + ": " + error;
  }
  std::string timing_error;
  setting.timed = bus::timing_from_environment(timing_error) == bus::Timing::wire;
  if (!timing_error.empty()) std::fprintf(stderr, "bxlink: %s\n", timing_error.c_str());
  return setting;
}

// The board whose line a setting shares: the named board (its line chosen now if it was not),
// or a board whose open device line is the same. None for a name that is no other board, or
// one whose line leads back to this board.
std::optional<size_t> shared_owner(Sim& sim, LineThreads& threads, size_t board,
                                   const bus::LineSetting& setting);

void choose_line(Sim& sim, LineThreads& threads, size_t board) {
  Board& self = sim.boards[board];
  self.line_chosen = true;
  self.line = board;  // so a setting that leads back here finds this board's own line
  self.line_problem.clear();
  const bus::LineSetting setting = read_setting(self);
  if (const std::optional<size_t> owner = shared_owner(sim, threads, board, setting))
    self.line = *owner;
  else if (setting.kind == bus::LineSetting::Kind::device ||
           setting.kind == bus::LineSetting::Kind::pty)
    open_device_line(sim, board, setting);
  else {
    self.medium->set_memory_line(bus::baud_of(self.memory_rate), setting.timed);
    start_board_master(sim, threads, board);
  }
  take_capture(sim, board);
}

std::optional<size_t> shared_owner(Sim& sim, LineThreads& threads, size_t board,
                                   const bus::LineSetting& setting) {
  for (size_t other = 0; other < sim.boards.size(); ++other) {
    const bus::Medium& medium = *sim.boards[other].medium;
    if (medium.opened() && bus::same_line(medium.setting(), setting)) return other;
  }
  if (setting.kind != bus::LineSetting::Kind::shared) return std::nullopt;
  const std::string& name = sim.boards[board].name;
  const std::optional<size_t> other = sim.board_named(setting.path.c_str());
  if (!other || *other == board) {
    std::fprintf(stderr, "bxlink: board %s shares no line: \"%s\" is no other board\n",
                 name.c_str(), setting.path.c_str());
    return std::nullopt;
  }
  if (!sim.boards[*other].line_chosen) choose_line(sim, threads, *other);
  const size_t owner = sim.boards[*other].line;
  if (owner != board) return owner;
  std::fprintf(stderr, "bxlink: board %s shares no line: board %s's line leads back to it\n",
               name.c_str(), sim.boards[*other].name.c_str());
  return std::nullopt;
}

}  // namespace

fdl::BaudRate prepare_line(Sim& sim, size_t board) {
  LineThreads& threads = threads_of(sim);
  if (!sim.boards[board].line_chosen) choose_line(sim, threads, board);
  const size_t owner = line_owner(sim, board);
  const bus::Medium& medium = *sim.boards[owner].medium;
  return medium.opened() ? medium.setting().rate : sim.boards[owner].memory_rate;
}

void stop_threads(Sim& sim, std::unique_lock<std::mutex>& lock) {
  std::unique_ptr<LineThreads> threads = std::move(sim.threads);
  if (!threads) return;
  threads->stopping = true;
  threads->wake.notify_all();
  for (Board& board : sim.boards) board.medium->begin_stop();
  lock.unlock();
  threads->ticker.join();
  for (std::thread& master : threads->masters) master.join();
  for (Board& board : sim.boards) board.medium->join();
  threads.reset();
  lock.lock();
  for (Board& board : sim.boards) {
    board.line_chosen = false;
    board.medium->close();  // closes the device and the capture's file
  }
}

}  // namespace bxsim
