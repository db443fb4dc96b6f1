// SPDX-License-Identifier: Apache-2.0
#include "bxlink/board_threads.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

#include "bxlink/board_master.h"
#include "bxlink/capture.h"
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

using Clock = std::chrono::steady_clock;

// A write never waits for room: a reply that finds the line's buffer full is dropped, and the
// first one dropped is reported, so the reader goes on hearing the line and stops when told.
void write_telegram(DeviceLine& line, std::span<const uint8_t> bytes) {
  std::lock_guard hold(line.writing);
  if (line.device->write(bytes) || line.told_full) return;
  line.told_full = true;
  std::fprintf(stderr,
               "bxlink: board %s: nobody takes the line's replies (its buffer is full); replies "
               "that do not fit are dropped\n",
               line.name.c_str());
}

// The slave's min TSDR in bit times after the request's last character.
std::chrono::microseconds min_tsdr_wait(const DeviceLine& line, const LineReply& reply) {
  return std::chrono::microseconds(uint64_t{reply.min_tsdr} * 1000000 / line.setting.baud);
}

// A reply a test made late waits for the line's late sender, in the order the late replies fall
// due, while the reader goes on hearing the line. Under the board's lock. A line holds a few
// seconds' replies at most: one made later than that (a very large delay) is lost.
constexpr size_t kMostHeldLate = 256;

void hold_late(LineThreads& threads, DeviceLine& line, LineReply& reply) {
  if (line.late.size() >= kMostHeldLate) return;
  const Clock::time_point due =
      Clock::now() + min_tsdr_wait(line, reply) + std::chrono::milliseconds(reply.late_ms);
  const auto later = std::find_if(line.late.begin(), line.late.end(),
                                  [due](const LateReply& held) { return held.due > due; });
  line.late.insert(later, LateReply{due, std::move(reply.bytes)});
  threads.wake.notify_all();
}

void send_late(Sim& sim, LineThreads& threads, DeviceLine& line) {
  std::unique_lock lock(sim.mutex);
  while (!threads.stopping) {
    if (line.late.empty()) {
      threads.wake.wait(lock);
    } else if (Clock::now() < line.late.front().due) {
      threads.wake.wait_until(lock, line.late.front().due);
    } else {
      const std::vector<uint8_t> bytes = std::move(line.late.front().bytes);
      line.late.pop_front();
      line_late_reply(sim, line.board, bytes);
      lock.unlock();
      write_telegram(line, bytes);
      lock.lock();
    }
  }
}

void read_line(Sim& sim, LineThreads& threads, DeviceLine& line) {
  const int gap = idle_gap_ms(line.setting.baud);
  uint8_t bytes[256];
  for (;;) {
    const LineChunk chunk = line.device->read(bytes, sizeof bytes, gap);
    LineReply reply;
    {
      std::lock_guard lock(sim.mutex);
      if (threads.stopping) return;
      if (chunk.size != 0) reply = line_receive(sim, line.board, {bytes, chunk.size});
      if (chunk.size == 0 || chunk.damaged) line_idle(sim, line.board);
      if (!reply.bytes.empty() && reply.late_ms != 0) {
        hold_late(threads, line, reply);
        continue;
      }
    }
    if (reply.bytes.empty()) continue;
    std::this_thread::sleep_for(min_tsdr_wait(line, reply));
    write_telegram(line, reply.bytes);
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

void open_device_line(Sim& sim, LineThreads& threads, size_t board, const LineSetting& setting) {
  const std::string& name = sim.boards[board].name;
  std::string error;
  std::unique_ptr<LineDevice> device = open_line_device(setting, name, error);
  if (!device) {
    std::fprintf(stderr, "bxlink: board %s keeps its in-memory link: %s\n", name.c_str(),
                 error.c_str());
    return;
  }
  std::unique_ptr<DeviceLine> line(
      new DeviceLine{board, name, setting, std::move(device), {}, {}, {}, {}, false});
  DeviceLine& kept = *line;
  threads.lines.push_back(std::move(line));
  kept.reader = std::thread([&sim, &threads, &kept] { read_line(sim, threads, kept); });
  kept.late_sender = std::thread([&sim, &threads, &kept] { send_late(sim, threads, kept); });
}

// The board's BXLINK_CAPTURE_ variable, if set, records its line: the first board on a line
// that names a file opens it, and every board on the line records into that one.
void take_capture(Sim& sim, size_t board) {
  const std::string variable = capture_variable(sim.boards[board].name);
  const char* path = std::getenv(variable.c_str());
  if (path == nullptr || *path == '\0') return;
  Board& owner = sim.boards[line_owner(sim, board)];
  if (owner.capture) {
    if (owner.capture->path() != path)
      std::fprintf(stderr, "bxlink: %s: board %s's line is recorded in %s already\n",
                   variable.c_str(), sim.boards[board].name.c_str(), owner.capture->path().c_str());
    return;
  }
  std::string error;
  owner.capture = Capture::open(path, error);
  if (!owner.capture) std::fprintf(stderr, "bxlink: %s: %s\n", variable.c_str(), error.c_str());
}

LineSetting read_setting(const std::string& board) {
  const std::string variable = line_variable(board);
  std::string error;
  const LineSetting setting = parse_line_setting(std::getenv(variable.c_str()), error);
  if (!error.empty())
    std::fprintf(stderr, "bxlink: %s: %s; the in-memory link serves\n", variable.c_str(),
                 error.c_str());
  return setting;
}

// The board whose line a setting shares: the named board (its line chosen now if it was not),
// or a board whose open device line is the same. None for a name that is no other board, or
// one whose line leads back to this board.
std::optional<size_t> shared_owner(Sim& sim, LineThreads& threads, size_t board,
                                   const LineSetting& setting);

void choose_line(Sim& sim, LineThreads& threads, size_t board) {
  Board& self = sim.boards[board];
  self.line_chosen = true;
  self.line = board;  // so a setting that leads back here finds this board's own line
  const LineSetting setting = read_setting(self.name);
  if (const std::optional<size_t> owner = shared_owner(sim, threads, board, setting))
    self.line = *owner;
  else if (setting.kind == LineSetting::Kind::device || setting.kind == LineSetting::Kind::pty)
    open_device_line(sim, threads, board, setting);
  else
    start_board_master(sim, threads, board);
  take_capture(sim, board);
}

std::optional<size_t> shared_owner(Sim& sim, LineThreads& threads, size_t board,
                                   const LineSetting& setting) {
  for (const auto& line : threads.lines)
    if (same_line(line->setting, setting)) return line->board;
  if (setting.kind != LineSetting::Kind::shared) return std::nullopt;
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
  for (const auto& line : threads.lines)
    if (line->board == owner) return line->setting.rate;
  return sim.boards[owner].memory_rate;
}

void stop_threads(Sim& sim, std::unique_lock<std::mutex>& lock) {
  std::unique_ptr<LineThreads> threads = std::move(sim.threads);
  if (!threads) return;
  threads->stopping = true;
  threads->wake.notify_all();
  lock.unlock();
  threads->ticker.join();
  for (const auto& line : threads->lines) {
    line->reader.join();
    line->late_sender.join();
  }
  for (std::thread& master : threads->masters) master.join();
  threads.reset();  // closes the devices
  lock.lock();
  for (Board& board : sim.boards) {
    board.line_chosen = false;
    board.capture.reset();  // closes the file
  }
}

}  // namespace bxsim
