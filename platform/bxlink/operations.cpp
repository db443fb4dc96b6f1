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

// The block as it arrived; zeros for a null pointer.
RequestBlock arrived(const void* block) {
  RequestBlock copy{};
  if (block != nullptr) std::memcpy(copy.bytes, block, sizeof copy.bytes);
  return copy;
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
uint32_t receive_answer(Sim& sim, std::unique_lock<std::mutex>& lock,
                        const std::shared_ptr<Channel>& channel, RequestBlock& block) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(block.get_u32(kRbTimeout));
  sim.changed.wait_until(lock, deadline, [&] { return !channel->open || !channel->ready.empty(); });
  if (!channel->open) return BX_E_CLOSED;
  if (channel->ready.empty()) return channel->indication ? BX_NO_INDICATION : 0;
  Answer answer = std::move(channel->ready.front());
  channel->ready.pop_front();
  const size_t room = std::min<size_t>(block.get_u16(kRbBufLen), kMaxAnswer);
  std::memcpy(block.bytes + kRbClass, answer.bytes.data(), std::min(room, answer.bytes.size()));
  if (answer.indication) channel->instance->outstanding.enter(answer.ind_ref, answer.kind);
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
  char logged[592] = {};
  if (name != nullptr) std::strncpy(logged, name, sizeof logged - 1);
  sim.log.record(BXC_OPEN, BXC_ANY_OPCODE, !scripted && result == 0 ? *handle : 0, logged,
                 sizeof logged);
  return result;
}

extern "C" uint32_t bx_close(int32_t handle) {
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  sim.log.record(BXC_CLOSE, BXC_ANY_OPCODE, handle, nullptr, 0);
  if (std::optional<uint32_t> scripted = sim.script.take_result(BXC_CLOSE, BXC_ANY_OPCODE))
    return *scripted;
  std::shared_ptr<Channel> channel = sim.find(handle);
  if (!channel) return BX_E_HANDLE;
  sim.close(channel);
  return 0;
}

extern "C" uint32_t bx_send(void* block) {
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  const RequestBlock request = arrived(block);
  const int32_t handle = static_cast<int32_t>(request.get_u32(kRbHandle));
  const uint32_t opcode = block != nullptr ? request.get_u32(kRbOpcode) : BXC_ANY_OPCODE;
  sim.log.record(BXC_SEND, opcode, handle, block != nullptr ? request.bytes : nullptr,
                 sizeof request.bytes);
  if (std::optional<uint32_t> scripted = sim.script.take_result(BXC_SEND, opcode)) return *scripted;
  if (block == nullptr) return BX_E_ARGUMENT;
  std::shared_ptr<Channel> channel = sim.find(handle);
  if (!channel) return BX_E_HANDLE;
  take_request(sim, *channel, request);
  sim.changed.notify_all();
  return 0;
}

extern "C" uint32_t bx_receive(void* block) {
  Sim& sim = bxsim::sim();
  std::unique_lock lock(sim.mutex);
  const RequestBlock request = arrived(block);
  const int32_t handle = static_cast<int32_t>(request.get_u32(kRbHandle));
  std::shared_ptr<Channel> channel = block != nullptr ? sim.find(handle) : nullptr;
  const uint32_t opcode = block == nullptr                 ? BXC_ANY_OPCODE
                          : channel && channel->indication ? OPC_IND_BUFFER
                                                           : request.get_u32(kRbOpcode);
  sim.log.record(BXC_RECEIVE, opcode, handle, block != nullptr ? request.bytes : nullptr,
                 sizeof request.bytes);
  if (std::optional<uint32_t> scripted = sim.script.take_result(BXC_RECEIVE, opcode))
    return *scripted;
  if (block == nullptr) return BX_E_ARGUMENT;
  if (!channel) return BX_E_HANDLE;
  return receive_answer(sim, lock, channel, *static_cast<RequestBlock*>(block));
}

extern "C" uint32_t bx_get_image(int32_t handle, void** image) {
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  sim.log.record(BXC_GET_IMAGE, BXC_ANY_OPCODE, handle, nullptr, 0);
  if (std::optional<uint32_t> scripted = sim.script.take_result(BXC_GET_IMAGE, BXC_ANY_OPCODE))
    return *scripted;
  if (image == nullptr) return BX_E_ARGUMENT;
  std::shared_ptr<Channel> channel = sim.find(handle);
  if (!channel) return BX_E_HANDLE;
  *image = sim.boards[channel->board].image.get();
  return 0;
}
