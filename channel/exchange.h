/* SPDX-License-Identifier: Apache-2.0 */
// How a request block travels (exchange, send only, receive with time-out) and the two mappings
// of a channel result into the caller's status record. None of these takes a lock: the calling
// call decides whether it holds the api lock.
#pragma once

#include <cstdint>

#include "channel/request_block.h"
#include "dpslave.h"

namespace dps {

inline constexpr uint32_t kRequestTimeout = 10000;  // time-out of every request, channel units
inline constexpr uint16_t kIndicationRoom = 550;    // rb_buf_len of the indication wait
inline constexpr uint32_t kChannelMask = 0xFFFFFF;  // the indication wait clears bits 24..31

// Results of bx_receive besides the failure codes.
inline constexpr uint32_t kBxAnswered = 1;           // an answer is in the block
inline constexpr uint32_t kBxNoIndication = 0x5000;  // nothing came on an indication channel

// Sets the header of a request: channel, service, time-out, opcode and both lengths from the
// opcode table. Touches nothing else, so a block set up again keeps the bytes of its last request.
void request_setup(RequestBlock& block, uint32_t opcode, int32_t channel);

// bx_send, then bx_receive into the same block unless the send failed. Map with map_first.
uint32_t exchange(RequestBlock& block);

// bx_send alone; the answer is fetched later by a receive with time-out. Map with map_second.
uint32_t send_only(RequestBlock& block);

// Waits up to timeout for an answer on channel (bits 24..31 cleared), with room for an
// indication; every other header byte keeps its value.
uint32_t receive_with_timeout(RequestBlock& block, int32_t channel, uint32_t timeout);

// After an exchange or a receive: 1 copies the board's answer status, anything else is a
// class-5 channel failure with the result as code. Writes all five fields.
void map_first(uint32_t result, const RequestBlock& block, dps_error* error);

// After a send only: 0 and 0x5000 mean handed over (class 1, nothing awaited); otherwise as
// map_first. Writes all five fields.
void map_second(uint32_t result, const RequestBlock& block, dps_error* error);

}  // namespace dps
