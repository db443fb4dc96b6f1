// SPDX-License-Identifier: Apache-2.0
// What a simulated slave gives its master as inputs, from the outputs it last got.
#pragma once

#include <cstdint>

#include "plant.h"

// Fills inputs[0..in_len) from the rule; COUNTER is the slave's own count of calls.
void compute_inputs(const PlantSlave& slave, const uint8_t* outputs, uint16_t out_len,
                    uint32_t counter, uint8_t* inputs, uint16_t in_len);
