/* SPDX-License-Identifier: Apache-2.0 */
// The board's side of each request: what it does with a block that bx_send handed over, and
// how indications fill the buffers posted on an indication channel.
#pragma once

#include <cstdint>
#include <span>

#include "bxlink/sim.h"

namespace bxsim {

// Carries out the request in block, sent on channel; its answer waits for the next receive on
// that channel (an indication buffer's answer is the indication that later fills it).
void take_request(Sim& sim, Channel& channel, const RequestBlock& block);

// Moves pending indications whose kind the mask enables into posted buffers, in order.
void fill_buffers(Sim& sim, Instance& instance);

// A filled buffer's content: status 0, then reference, 4 zero bytes, kind, length, data.
Indication make_indication(uint32_t ind_ref, uint32_t kind, std::span<const uint8_t> data,
                           bool board_raised);

// Whether the mask lets indications of the kind through.
bool kind_enabled(uint32_t kind, uint32_t mask);

}  // namespace bxsim
