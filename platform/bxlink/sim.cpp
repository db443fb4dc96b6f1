// SPDX-License-Identifier: Apache-2.0
#include "bxlink/sim.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bxlink/board_threads.h"
#include "bxlink/boards.h"
#include "bxlink/bxlink_control.h"
#include "bxlink/slave_port.h"

namespace bxsim {

// Keeps the open channels and the instances behind them, and decides which slave a board's image
// shows. A handle leads through find() to its channel and on to the instance the pair shares.
// close() takes that apart and stops the slave once both channels are gone; reset() closes every
// channel before it clears the rest. Apart from sim(), which builds the boards on first use, the
// methods of Sim expect the caller to hold its mutex, as none of them locks it.
Instance::Instance(size_t on_board) : board(on_board) {}
Instance::~Instance() = default;

void Channel::deliver(const Answer& answer) {
  if (!indication) ready.clear();
  ready.push_back(answer);
  arrived.notify_one();
}

int32_t handle_of(uint32_t number) {
  return static_cast<int32_t>(BX_HANDLE_TAG | number);
}

std::optional<size_t> Sim::board_named(const char* name) const {
  for (size_t i = 0; i < boards.size(); ++i)
    if (names_board(name, boards[i].name)) return i;
  return std::nullopt;
}

Channel* Sim::find(int32_t handle) const {
  const uint32_t value = static_cast<uint32_t>(handle);
  const uint32_t tag = value & 0xFF000000u;
  if (tag != 0 && tag != BX_HANDLE_TAG) return nullptr;
  auto found = channels.find(value & 0xFFFFFFu);
  return found == channels.end() ? nullptr : found->second.get();
}

std::shared_ptr<Instance> Sim::instance_of(int32_t handle) const {
  if (handle == 0) return instances.empty() ? nullptr : instances.back();
  Channel* channel = find(handle);
  return channel ? channel->instance : nullptr;
}

std::shared_ptr<Channel> Sim::indication_channel(const Instance& instance) const {
  auto found = channels.find(instance.ind);
  return found == channels.end() ? nullptr : found->second;
}

std::vector<SlavePort*> Sim::running_on(size_t board) const {
  std::vector<SlavePort*> running;
  for (const auto& instance : instances)
    if (instance->board == board && instance->dp && instance->dp->running())
      running.push_back(instance->dp.get());
  // Instances stand in the order they were opened, which need not be the order their slaves
  // started.
  std::sort(running.begin(), running.end(), [](const SlavePort* a, const SlavePort* b) {
    return a->start_order() < b->start_order();
  });
  return running;
}

SlavePort* Sim::image_shower(size_t board) const {
  std::vector<SlavePort*> running = running_on(board);
  return running.empty() ? nullptr : running.front();
}

void Sim::stop_slave(Instance& instance) {
  if (!instance.dp || !instance.dp->running()) return;
  // Asked before stop(), because image_shower() considers running slaves only.
  const bool shown = image_shower(instance.board) == instance.dp.get();
  instance.dp->stop();
  if (!shown) return;
  // The next slave's updates skipped the image while another was shown, so show() writes all its
  // values at once.
  if (SlavePort* next = image_shower(instance.board)) next->show();
}

// The pointer is taken by value: erasing the table's entry could otherwise destroy the channel
// while it is still used below.
void Sim::close(std::shared_ptr<Channel> channel) {
  channel->open = false;
  channel->ready.clear();
  channels.erase(channel->number);
  Board& board = boards[channel->board];
  if (board.unpaired == channel->number) board.unpaired = 0;
  Instance& instance = *channel->instance;
  (channel->indication ? instance.ind : instance.req) = 0;
  if (instance.req == 0 && instance.ind == 0) {
    // This must precede the erase, since running_on() searches instances and would no longer find
    // this slave as the one shown.
    stop_slave(instance);  // a slave whose channels are gone leaves the line
    // The channel's own pointer keeps the instance alive past this, so the reference stays valid.
    std::erase_if(instances, [&](const auto& kept) { return kept.get() == &instance; });
  }
  channel->arrived.notify_all();  // a waiting receive returns BX_E_CLOSED
}

void Sim::reset() {
  while (!channels.empty()) close(channels.begin()->second);
  instances.clear();
  // Numbers start at 1 because 0 stands for no channel in req, ind and unpaired.
  next_number = 1;
  for (Board& board : boards) {
    std::memset(board.image.get(), 0, BX_IMAGE_SIZE);
    board.unpaired = 0;
    board.memory_rate = fdl::BaudRate::b12m;
    board.line_chosen = false;
    board.line_problem.clear();
    board.moved_addresses.clear();
  }
  script.clear();
  log.clear();
}

Sim& sim() {
  // Made once and never destroyed, so a thread still inside a call at process exit finds it.
  static Sim* const made = [] {
    Sim* s = new Sim;
    for (const std::string& name : board_names(std::getenv("BXLINK_BOARDS"))) {
      // The reference is good for this round only, as the next emplace_back may move the boards.
      Board& board = s->boards.emplace_back();
      board.name = name;
      board.image = std::make_unique<uint8_t[]>(BX_IMAGE_SIZE);
      board.medium = std::make_unique<bus::Medium>(s->mutex, "bxlink: board " + name);
    }
    return s;
  }();
  return *made;
}

}  // namespace bxsim
