// SPDX-License-Identifier: Apache-2.0
#include "bxlink/firmware.h"

#include <algorithm>
#include <iterator>

#include "bxlink/board_block.h"
#include "bxlink/board_threads.h"
#include "bxlink/bxlink_control.h"
#include "bxlink/image_access.h"
#include "bxlink/line.h"
#include "bxlink/slave_port.h"

namespace bxsim {
namespace {

constexpr size_t kIndicationHead = 14;  // reference, 4 bytes, kind, length

void put_area_u32(uint8_t* bytes, size_t offset, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The image's dps_state when no running slave shows there.
void show_offline(Sim& sim, const Instance& instance) {
  if (sim.image_shower(instance.board) == nullptr)
    put_image_u16(sim.image_of(instance), BX_IMAGE_DPS_STATE, BX_DPS_OFFLINE);
}

// Each service answers 0 when done, or the code of the board's refusal.
uint32_t open_slave(Sim& sim, Instance& instance, const RequestBlock& block) {
  if (instance.open) return BX_BOARD_OPEN;
  instance.open = true;
  if (std::optional<fdl::SlaveParameters> params = parameters_of_open(block))
    instance.dp = std::make_unique<SlavePort>(sim, instance, *params);
  show_offline(sim, instance);
  return 0;
}

uint32_t close_slave(Sim& sim, Instance& instance, const RequestBlock&) {
  sim.stop_slave(instance);
  instance.dp.reset();
  instance.open = false;
  instance.pending.clear();
  instance.posted = 0;
  instance.outstanding.clear();
  if (std::shared_ptr<Channel> indications = sim.indication_channel(instance))
    indications->ready.clear();
  show_offline(sim, instance);
  return 0;
}

// A slave that runs already keeps its state. One whose station address no master can reach
// only shows as waiting.
uint32_t start_slave(Sim& sim, Instance& instance, const RequestBlock&) {
  if (!instance.dp) {
    uint8_t* image = sim.image_of(instance);
    if (image_u16(image, BX_IMAGE_DPS_STATE) == BX_DPS_OFFLINE)
      put_image_u16(image, BX_IMAGE_DPS_STATE, BX_DPS_WAIT_PRM);
    return 0;
  }
  if (instance.dp->running()) return 0;
  instance.dp->engine().set_baud_rate(prepare_line(sim, instance.board));
  instance.dp->start(medium_of(sim, instance.board), now_ms());
  return 0;
}

uint32_t stop_slave(Sim& sim, Instance& instance, const RequestBlock&) {
  sim.stop_slave(instance);
  show_offline(sim, instance);
  return 0;
}

uint32_t accept(Sim&, Instance&, const RequestBlock&) {
  return 0;
}

uint32_t take_response(Sim&, Instance& instance, const RequestBlock& block) {
  if (block.get_u16(0x4F) > 255) return BX_BOARD_DATA;  // answer bytes end at 0x14F
  if (!instance.outstanding.take(block.get_u32(kRbData))) return BX_BOARD_REFERENCE;
  if (instance.dp) instance.dp->take_response(block);
  return 0;
}

uint32_t set_mask(Sim& sim, Instance& instance, const RequestBlock& block) {
  instance.mask = block.get_u32(kRbData);
  fill_buffers(sim, instance);
  return 0;
}

uint32_t post_buffer(Sim& sim, Instance& instance, const RequestBlock&) {
  ++instance.posted;
  fill_buffers(sim, instance);
  return 0;
}

uint32_t keep_diagnosis(Sim&, Instance& instance, const RequestBlock& block) {
  if (block.get_u16(0x4A) > 255) return BX_BOARD_DATA;  // diagnosis bytes end at 0x14C
  return instance.dp ? instance.dp->take_diagnosis(block) : 0;
}

struct Service {
  uint32_t opcode;
  uint16_t length;          // rb_data_len the board expects
  bool indication_channel;  // the channel it belongs on
  bool needs_open;          // refused unless the instance is open
  uint32_t (*perform)(Sim&, Instance&, const RequestBlock&);
};

constexpr Service kServices[] = {
    {OPC_OPEN, 550, false, false, open_slave},    {OPC_CLOSE, 32, false, true, close_slave},
    {OPC_START, 32, false, true, start_slave},    {OPC_STOP, 32, false, true, stop_slave},
    {0x60006, 34, false, true, accept},           {OPC_RESPONSE, 296, false, true, take_response},
    {OPC_IND_MASK, 36, false, true, set_mask},    {OPC_IND_BUFFER, 296, true, false, post_buffer},
    {OPC_DIAG, 293, false, true, keep_diagnosis},
};

static_assert(std::size(kServices) <= LastRequests::kOpcodes, "each service's last area is kept");

const Service* service_of(uint32_t opcode) {
  for (const Service& service : kServices)
    if (service.opcode == opcode) return &service;
  return nullptr;
}

// The checks of the header and the instance, then the service itself.
uint32_t perform(Sim& sim, Channel& channel, const Service* service, const RequestBlock& block) {
  if (service == nullptr) return BX_BOARD_OPCODE;
  if (block.get_u16(kRbDataLen) != service->length) return BX_BOARD_LENGTH;
  if (channel.indication != service->indication_channel) return BX_BOARD_CHANNEL;
  Instance& instance = *channel.instance;
  if (service->needs_open && !instance.open) return BX_BOARD_NOT_OPEN;
  const uint32_t refusal = service->perform(sim, instance, block);
  if (refusal == 0) {
    const uint8_t* area = block.bytes + kRbData;
    instance.last.keep(service->opcode, {area, service->length - (kRbData - kRbClass)});
  }
  return refusal;
}

}  // namespace

void take_request(Sim& sim, Channel& channel, const RequestBlock& block) {
  const uint32_t opcode = block.get_u32(kRbOpcode);
  std::optional<Answer> scripted = sim.script.take_answer(opcode);
  if (scripted && (answer_class(*scripted) != 0 || opcode == OPC_IND_BUFFER)) {
    channel.deliver(*scripted);  // refused unperformed, or a scripted indication
    return;
  }
  const uint32_t refusal = perform(sim, channel, service_of(opcode), block);
  if (scripted)
    channel.deliver(*scripted);  // a scripted class 0 stands even over a refusal
  else if (refusal != 0)
    channel.deliver(make_answer(BX_CLASS_BOARD, refusal));
  else if (opcode != OPC_IND_BUFFER)  // a posted buffer is answered by the indication it gets
    channel.deliver(make_answer(0, 0));
}

Indication make_indication(uint32_t ind_ref, uint32_t kind, std::span<const uint8_t> data,
                           bool board_raised) {
  uint8_t head[kIndicationHead] = {};
  put_area_u32(head, 0, ind_ref);
  put_area_u32(head, 8, kind);
  head[12] = static_cast<uint8_t>(data.size());
  head[13] = static_cast<uint8_t>(data.size() >> 8);
  Indication made{ind_ref, kind, make_answer(0, 0, nullptr, head, sizeof head).bytes, board_raised};
  made.bytes.append(data.data(), data.size());
  return made;
}

bool kind_enabled(uint32_t kind, uint32_t mask) {
  // The kinds 0x40 to 0x2000 have no mask bit of their own (a caller's mask may not carry
  // them): BX_MASK_DPV1 lets them all through.
  return (kind & mask) != 0 || ((kind & BX_MASK_RESERVED) != 0 && (mask & BX_MASK_DPV1) != 0);
}

void fill_buffers(Sim& sim, Instance& instance) {
  std::shared_ptr<Channel> indications = sim.indication_channel(instance);
  if (!indications) return;
  size_t next = 0;
  while (instance.posted > 0 && next < instance.pending.size()) {
    const Indication& pending = instance.pending[next];
    if (!kind_enabled(pending.kind, instance.mask)) {
      ++next;
      continue;
    }
    indications->deliver({pending.bytes, true, pending.ind_ref, pending.kind});
    instance.pending.erase(next);
    --instance.posted;
  }
}

}  // namespace bxsim
