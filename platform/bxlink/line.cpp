// SPDX-License-Identifier: Apache-2.0
#include "bxlink/line.h"

#include <algorithm>
#include <chrono>

#include "bxlink/capture.h"
#include "bxlink/slave_port.h"

namespace bxsim {
namespace {

// The running slaves of every board on the owner's line, in the order they started.
std::vector<SlavePort*> running_on_line(const Sim& sim, size_t owner) {
  std::vector<SlavePort*> running;
  for (const auto& instance : sim.instances)
    if (line_owner(sim, instance->board) == owner && instance->dp && instance->dp->running())
      running.push_back(instance->dp.get());
  std::sort(running.begin(), running.end(), [](const SlavePort* a, const SlavePort* b) {
    return a->start_order() < b->start_order();
  });
  return running;
}

}  // namespace

uint64_t now_ms() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

size_t line_owner(const Sim& sim, size_t board) {
  const Board& on = sim.boards[board];
  return on.line_chosen ? on.line : board;
}

LineReply line_receive(Sim& sim, size_t board, std::span<const uint8_t> bytes) {
  const size_t owner = line_owner(sim, board);
  Capture* capture = sim.boards[owner].capture.get();
  if (capture != nullptr) capture->incoming(bytes);
  const uint64_t now = now_ms();
  LineReply heard;
  for (SlavePort* slave : running_on_line(sim, owner)) {
    const std::span<const uint8_t> reply = slave->engine().receive(bytes, now);
    if (reply.empty() || !heard.bytes.empty()) continue;
    heard.bytes.assign(reply.begin(), reply.end());
    heard.min_tsdr = slave->engine().min_tsdr();
    heard.late_ms = slave->faults.late_ms;
    slave->faults.spoil(heard.bytes);
  }
  if (capture != nullptr && !heard.bytes.empty() && heard.late_ms == 0)
    capture->outgoing(heard.bytes);
  return heard;
}

void line_late_reply(Sim& sim, size_t board, std::span<const uint8_t> bytes) {
  if (Capture* capture = sim.boards[line_owner(sim, board)].capture.get()) capture->outgoing(bytes);
}

void line_idle(Sim& sim, size_t board) {
  const size_t owner = line_owner(sim, board);
  if (Capture* capture = sim.boards[owner].capture.get()) capture->idle();
  for (SlavePort* slave : running_on_line(sim, owner)) slave->engine().discard_partial();
}

}  // namespace bxsim
