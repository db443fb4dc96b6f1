// SPDX-License-Identifier: Apache-2.0
// The control interface of the simulated board (bxlink_control.h).
#include <algorithm>
#include <cstring>

#include "bxlink/board_threads.h"
#include "bxlink/bxlink_control.h"
#include "bxlink/firmware.h"
#include "bxlink/image_access.h"
#include "bxlink/line.h"
#include "bxlink/sim.h"
#include "bxlink/slave_port.h"

namespace bxsim {
namespace {

constexpr size_t kMaxArea = kMaxAnswer - kStatusBytes;  // a data area from 0x48 to the end
constexpr size_t kIndicationHead = 14;                  // reference, 4 bytes, kind, length

uint32_t queue_indication(int32_t channel, const Indication& indication) {
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  std::shared_ptr<Instance> instance = sim.instance_of(channel);
  if (!instance) return BX_E_HANDLE;
  instance->pending.push_back(indication);
  fill_buffers(sim, *instance);
  return 0;
}

// Runs body on the image of the instance's board when offset and len lie inside it.
template <typename Body>
uint32_t on_image(int32_t channel, uint32_t offset, const void* data, uint32_t len, Body body) {
  if (data == nullptr || offset > BX_IMAGE_SIZE || len > BX_IMAGE_SIZE - offset)
    return BX_E_ARGUMENT;
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  std::shared_ptr<Instance> instance = sim.instance_of(channel);
  if (!instance) return BX_E_HANDLE;
  body(sim.image_of(*instance));
  return 0;
}

}  // namespace
}  // namespace bxsim

using namespace bxsim;

extern "C" void bxc_reset(void) {
  Sim& sim = bxsim::sim();
  std::unique_lock lock(sim.mutex);
  stop_threads(sim, lock);
  sim.reset();
}

extern "C" void bxc_script_clear(void) {
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  sim.script.clear();
}

extern "C" uint32_t bxc_script_result(uint32_t operation, uint32_t opcode, uint32_t nth,
                                      uint32_t result) {
  if (operation >= BXC_OPERATIONS || nth == 0) return BX_E_ARGUMENT;
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  sim.script.add_result(operation, opcode, nth, result);
  return 0;
}

extern "C" uint32_t bxc_script_answer(uint32_t opcode, uint32_t count, uint32_t error_class,
                                      uint32_t error_code, uint8_t detail_1, uint8_t detail_2,
                                      uint8_t detail_3, const uint8_t* data, uint16_t data_len) {
  if (count == 0 || data_len > kMaxArea) return BX_E_ARGUMENT;
  const uint8_t detail[3] = {detail_1, detail_2, detail_3};
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  sim.script.add_answer(
      opcode, count,
      make_answer(error_class, error_code, detail, data, data != nullptr ? data_len : 0));
  return 0;
}

extern "C" uint32_t bxc_inject(int32_t channel, uint32_t ind_ref, uint32_t kind,
                               const uint8_t* data, uint16_t data_len) {
  if (kind == 0 || data_len > kMaxArea - kIndicationHead || (data == nullptr && data_len != 0))
    return BX_E_ARGUMENT;
  const std::span<const uint8_t> bytes{data, data != nullptr ? data_len : size_t{0}};
  return queue_indication(channel, make_indication(ind_ref, kind, bytes, false));
}

extern "C" uint32_t bxc_inject_raw(int32_t channel, uint32_t ind_ref, uint32_t kind,
                                   const uint8_t* bytes, uint16_t len) {
  if (kind == 0 || len > kMaxAnswer || (bytes == nullptr && len != 0)) return BX_E_ARGUMENT;
  Indication verbatim{ind_ref, kind, {}, false};
  verbatim.bytes.append(bytes, len);
  return queue_indication(channel, verbatim);
}

extern "C" uint32_t bxc_log_count(void) {
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  return sim.log.size();
}

extern "C" uint32_t bxc_log_read(uint32_t index, bxc_log_entry* entry) {
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  const bxc_log_entry* kept = sim.log.at(index);
  if (entry == nullptr || kept == nullptr) return BX_E_ARGUMENT;
  *entry = *kept;
  return 0;
}

extern "C" void bxc_log_clear(void) {
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  sim.log.clear_entries();
}

extern "C" uint32_t bxc_count(uint32_t operation, uint32_t opcode) {
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  return sim.log.count(operation, opcode);
}

extern "C" uint32_t bxc_open_channels(void) {
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  return static_cast<uint32_t>(sim.channels.size());
}

extern "C" uint32_t bxc_instance(int32_t channel, bxc_instance_info* info) {
  if (info == nullptr) return BX_E_ARGUMENT;
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  std::shared_ptr<Instance> instance = sim.instance_of(channel);
  if (!instance) return BX_E_HANDLE;
  std::shared_ptr<Channel> indications = sim.indication_channel(*instance);
  *info = {};
  info->req_handle = instance->req != 0 ? handle_of(instance->req) : 0;
  info->ind_handle = instance->ind != 0 ? handle_of(instance->ind) : 0;
  std::strncpy(info->board, sim.boards[instance->board].name.c_str(), sizeof info->board - 1);
  info->open = instance->open ? 1 : 0;
  info->mask = instance->mask;
  info->posted = instance->posted;
  info->pending = static_cast<uint32_t>(instance->pending.size());
  info->filled = indications ? static_cast<uint32_t>(indications->ready.size()) : 0;
  info->outstanding = static_cast<uint32_t>(instance->outstanding.size());
  return 0;
}

extern "C" uint32_t bxc_last_request(int32_t channel, uint32_t opcode, uint8_t* area, uint16_t size,
                                     uint16_t* len) {
  if (len == nullptr || (area == nullptr && size != 0)) return BX_E_ARGUMENT;
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  std::shared_ptr<Instance> instance = sim.instance_of(channel);
  if (!instance) return BX_E_HANDLE;
  std::span<const uint8_t> kept;
  if (!instance->last.find(opcode, kept)) return BX_E_ARGUMENT;
  if (!kept.empty() && size != 0)
    std::memcpy(area, kept.data(), std::min<size_t>(size, kept.size()));
  *len = static_cast<uint16_t>(kept.size());
  return 0;
}

extern "C" uint32_t bxc_image_read(int32_t channel, uint32_t offset, void* data, uint32_t len) {
  return on_image(channel, offset, data, len,
                  [&](const uint8_t* image) { std::memcpy(data, image + offset, len); });
}

extern "C" uint32_t bxc_image_write(int32_t channel, uint32_t offset, const void* data,
                                    uint32_t len) {
  return on_image(channel, offset, data, len, [&](uint8_t* image) {
    put_image_bytes(image, offset, {static_cast<const uint8_t*>(data), len});
  });
}

extern "C" uint32_t bxc_line_transfer(const char* board, const uint8_t* bytes, uint16_t len,
                                      uint8_t* reply, uint16_t size, uint16_t* reply_len) {
  if (board == nullptr || reply_len == nullptr || (bytes == nullptr && len != 0) ||
      (reply == nullptr && size != 0))
    return BX_E_ARGUMENT;
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  const std::optional<size_t> index = sim.board_named(board);
  if (!index) return BX_E_NO_BOARD;
  bus::Medium& medium = medium_of(sim, *index);
  const bus::Heard heard = medium.hear({bytes, len});
  if (heard.late_ms != 0) medium.late_reply(heard.bytes);  // it leaves at once here
  medium.idle();
  if (!heard.bytes.empty())  // no reply: nothing to copy, and data() may be null
    std::memcpy(reply, heard.bytes.data(), std::min<size_t>(size, heard.bytes.size()));
  *reply_len = static_cast<uint16_t>(heard.bytes.size());
  return 0;
}

extern "C" uint32_t bxc_line_baud(const char* board, uint16_t baud_rate) {
  if (board == nullptr || baud_rate > static_cast<uint16_t>(fdl::BaudRate::b12m))
    return BX_E_ARGUMENT;
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  const std::optional<size_t> index = sim.board_named(board);
  if (!index) return BX_E_NO_BOARD;
  sim.boards[*index].memory_rate = static_cast<fdl::BaudRate>(baud_rate);
  return 0;
}

extern "C" uint32_t bxc_capture_counts(const char* board, uint32_t* recorded, uint32_t* lost) {
  if (board == nullptr || recorded == nullptr || lost == nullptr) return BX_E_ARGUMENT;
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  const std::optional<size_t> index = sim.board_named(board);
  if (!index) return BX_E_NO_BOARD;
  const bus::Capture* capture = medium_of(sim, *index).capture();
  *recorded = capture != nullptr ? capture->recorded() : 0;
  *lost = capture != nullptr ? capture->lost() : 0;
  return 0;
}

extern "C" uint32_t bxc_line_problem(const char* board, char* text, uint32_t size) {
  if (board == nullptr || text == nullptr || size == 0) return BX_E_ARGUMENT;
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  const std::optional<size_t> index = sim.board_named(board);
  if (!index) return BX_E_NO_BOARD;
  const std::string& problem = sim.boards[*index].line_problem;
  const size_t length = std::min<size_t>(problem.size(), size - 1);
  std::memcpy(text, problem.data(), length);
  text[length] = '\0';
  return 0;
}

namespace {

uint32_t on_faults(int32_t channel, void (*change)(bus::ReplyFaults&, uint32_t), uint32_t value) {
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  std::shared_ptr<Instance> instance = sim.instance_of(channel);
  if (!instance) return BX_E_HANDLE;
  if (!instance->dp) return BX_E_NO_SLAVE;
  change(instance->dp->faults, value);
  return 0;
}

}  // namespace

extern "C" uint32_t bxc_reply_late(int32_t channel, uint32_t ms) {
  return on_faults(
      channel, [](bus::ReplyFaults& f, uint32_t v) { f.late_ms = v; }, ms);
}

extern "C" uint32_t bxc_reply_corrupt(int32_t channel, uint32_t count) {
  return on_faults(
      channel, [](bus::ReplyFaults& f, uint32_t v) { f.corrupt_left = v; }, count);
}
