/* SPDX-License-Identifier: Apache-2.0 */
// What DPS_close, DPS_start and DPS_stop share: the check of their one argument, the user handle,
// and the request without data that each sends on the instance's request channel.
#pragma once

#include <cstdint>

#include "dpslave.h"

namespace dps {

// Clears the record and checks that slot names an open instance (class 4, DPS_E_USER_HANDLE).
bool instance_check(uint32_t slot, dps_error* error);

// Exchanges a request of opcode, header only, on the slot's request channel. The record then
// holds the board's answer, or a class-5 channel failure.
void header_only_request(uint32_t opcode, uint32_t slot, dps_error* error);

}  // namespace dps
