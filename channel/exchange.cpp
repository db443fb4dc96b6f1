// SPDX-License-Identifier: Apache-2.0
#include "channel/exchange.h"

#include "api/status.h"
#include "channel/bxlink.h"
#include "channel/opcodes.h"

namespace dps {

void request_setup(RequestBlock& block, uint32_t opcode, int32_t channel) {
  const uint16_t length = request_length(opcode);
  block.put_u32(kRbHandle, static_cast<uint32_t>(channel));
  block.put_u32(kRbService, opcode | 0x60000);
  block.put_u32(kRbTimeout, kRequestTimeout);
  block.put_u32(kRbOpcode, opcode);
  block.put_u16(kRbBufLen, length);
  block.put_u16(kRbDataLen, length);
}

uint32_t exchange(RequestBlock& block) {
  const uint32_t sent = bx_send(block.bytes);
  if (sent != 0) return sent;
  return bx_receive(block.bytes);
}

uint32_t send_only(RequestBlock& block) {
  return bx_send(block.bytes);
}

uint32_t receive_with_timeout(RequestBlock& block, int32_t channel, uint32_t timeout) {
  block.put_u32(kRbHandle, static_cast<uint32_t>(channel) & kChannelMask);
  block.put_u32(kRbTimeout, timeout);
  block.put_u16(kRbBufLen, kIndicationRoom);
  return bx_receive(block.bytes);
}

void map_first(uint32_t result, const RequestBlock& block, dps_error* error) {
  if (result == kBxAnswered) {
    status_set(error, block.get_u32(kRbClass), block.get_u32(kRbCode), block.bytes[kRbDetail1],
               block.bytes[kRbDetail2], block.bytes[kRbDetail3]);
    return;
  }
  status_set(error, DPS_CLASS_CHANNEL, result);
}

void map_second(uint32_t result, const RequestBlock& block, dps_error* error) {
  if (result == 0 || result == kBxNoIndication) {
    status_set(error, kClassSent, 0);
    return;
  }
  map_first(result, block, error);
}

}  // namespace dps
