// SPDX-License-Identifier: Apache-2.0
// The five operations of the channel library, as the simulated board answers them. Each call
// is recorded as it arrives, then a scripted result replaces it if one is due.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "bxlink/board_block.h"
#include "bxlink/bxlink_control.h"
#include "bxlink/bxlink_io.h"
#include "bxlink/firmware.h"
#include "bxlink/sim.h"

namespace bxsim {
namespace {


// The block's rb_handle; 0 for a null pointer. The board reads the caller's block where it
// lies: the log's copy is the only one a call makes.
int32_t handle_in(const RequestBlock* block) {
  return block != nullptr ? static_cast<int32_t>(block->get_u32(kRbHandle)) : 0;
}

uint32_t next_number(Sim& sim) {
  uint32_t number;
  do {
    number = sim.next_number;
    sim.next_number = number == 0xFFFFFF ? 1 : number + 1;
  } while (sim.channels.count(number) != 0);
  return number;
}

// A new channel either completes the pair of the board's latest channel or starts a new
// instance with itself as the request channel.
uint32_t open_channel(Sim& sim, int32_t* handle, const char* name) {
  if (handle == nullptr || name == nullptr) return BX_E_ARGUMENT;
  std::optional<size_t> board = sim.board_named(name);
  if (!board) return BX_E_NO_BOARD;
  if (sim.channels.size() >= BX_MAX_CHANNELS) return BX_E_NO_CHANNEL;
  auto channel = std::make_shared<Channel>();
  channel->number = next_number(sim);
  channel->board = *board;
  Board& owner = sim.boards[*board];
  if (owner.unpaired != 0) {
    channel->indication = true;
    channel->instance = sim.channels.at(owner.unpaired)->instance;
    channel->instance->ind = channel->number;
    owner.unpaired = 0;
  } else {
    channel->instance = std::make_shared<Instance>(*board);
    channel->instance->req = channel->number;
    sim.instances.push_back(channel->instance);
    owner.unpaired = channel->number;
  }
  sim.channels[channel->number] = channel;
  *handle = handle_of(channel->number);
  return 0;
}

// Waits for what the channel has ready, up to the block's time-out in milliseconds, and writes
// it from rb_class on, never more than rb_buf_len bytes nor past the block.
// Only the channel's own condition wakes it. While it waits it holds the channel, so a close
// that wakes it and erases the channel from the board's table leaves the condition alive.
uint32_t receive_answer(std::unique_lock<std::mutex>& lock, Channel& channel, RequestBlock& block) {
  auto done = [&] { return !channel.open || !channel.ready.empty(); };
  std::shared_ptr<Channel> held;  // to the end of the call: a close may erase the channel
  if (!done()) {
    held = channel.shared_from_this();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(block.get_u32(kRbTimeout));
    channel.arrived.wait_until(lock, deadline, done);
  }
  if (!channel.open) return BX_E_CLOSED;
  if (channel.ready.empty()) return channel.indication ? BX_NO_INDICATION : 0;
  const Answer& answer = channel.ready.front();
  const size_t room = std::min<size_t>(block.get_u16(kRbBufLen), kMaxAnswer);
  std::memcpy(block.bytes + kRbClass, answer.bytes.data(), std::min(room, answer.bytes.size()));
  if (answer.indication) channel.instance->outstanding.enter(answer.ind_ref, answer.kind);
  channel.ready.pop_front();
  return 1;
}

}  // namespace
}  // namespace bxsim

using namespace bxsim;

extern "C" uint32_t bx_open(int32_t* handle, const char* name) {
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  std::optional<uint32_t> scripted = sim.script.take_result(BXC_OPEN, BXC_ANY_OPCODE);
  const uint32_t result = scripted ? *scripted : open_channel(sim, handle, name);
  const size_t name_len = name != nullptr ? strnlen(name, sizeof(RequestBlock) - 1) : 0;
  sim.log.record(BXC_OPEN, BXC_ANY_OPCODE, !scripted && result == 0 ? *handle : 0, name, name_len);
  return result;
}

extern "C" uint32_t bx_close(int32_t handle) {
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  sim.log.record(BXC_CLOSE, BXC_ANY_OPCODE, handle, nullptr, 0);
  if (std::optional<uint32_t> scripted = sim.script.take_result(BXC_CLOSE, BXC_ANY_OPCODE))
    return *scripted;
  Channel* channel = sim.find(handle);
  if (!channel) return BX_E_HANDLE;
  sim.close(channel->shared_from_this());
  return 0;
}

extern "C" uint32_t bx_send(void* block) {
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  const RequestBlock* request = static_cast<const RequestBlock*>(block);
  const int32_t handle = handle_in(request);
  const uint32_t opcode = request != nullptr ? request->get_u32(kRbOpcode) : BXC_ANY_OPCODE;
  sim.log.record(BXC_SEND, opcode, handle, request, sizeof(RequestBlock));
  if (std::optional<uint32_t> scripted = sim.script.take_result(BXC_SEND, opcode)) return *scripted;
  if (request == nullptr) return BX_E_ARGUMENT;
  Channel* channel = sim.find(handle);
  if (!channel) return BX_E_HANDLE;
  take_request(sim, *channel, *request);
  return 0;
}

extern "C" uint32_t bx_receive(void* block) {
  Sim& sim = bxsim::sim();
  std::unique_lock lock(sim.mutex);
  RequestBlock* request = static_cast<RequestBlock*>(block);
  const int32_t handle = handle_in(request);
  Channel* channel = request != nullptr ? sim.find(handle) : nullptr;
  const uint32_t opcode = request == nullptr               ? BXC_ANY_OPCODE
                          : channel && channel->indication ? OPC_IND_BUFFER
                                                           : request->get_u32(kRbOpcode);
  sim.log.record(BXC_RECEIVE, opcode, handle, request, sizeof(RequestBlock));
  if (std::optional<uint32_t> scripted = sim.script.take_result(BXC_RECEIVE, opcode))
    return *scripted;
  if (request == nullptr) return BX_E_ARGUMENT;
  if (!channel) return BX_E_HANDLE;
  return receive_answer(lock, *channel, *request);
}

extern "C" uint32_t bx_get_image(int32_t handle, void** image) {
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  sim.log.record(BXC_GET_IMAGE, BXC_ANY_OPCODE, handle, nullptr, 0);
  if (std::optional<uint32_t> scripted = sim.script.take_result(BXC_GET_IMAGE, BXC_ANY_OPCODE))
    return *scripted;
  if (image == nullptr) return BX_E_ARGUMENT;
  Channel* channel = sim.find(handle);
  if (!channel) return BX_E_HANDLE;
  *image = sim.boards[channel->board].image.get();
  return 0;
}
