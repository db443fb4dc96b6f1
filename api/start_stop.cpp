// SPDX-License-Identifier: Apache-2.0
// DPS_start and DPS_stop: ask the board to start or stop the DP slave. The library keeps no
// state of its own for either; the board's verdict is the outcome.
#include <cstdint>

#include "api/instance_request.h"
#include "api/status.h"
#include "channel/opcodes.h"
#include "dpslave.h"
#include "instance/api_lock.h"
#include "instance/instance_table.h"
#include "trace/trace_records.h"

namespace dps {
namespace {

using TraceWriter = void (*)(uint32_t user_handle, const dps_error* error);

uint32_t request_under_lock(uint32_t opcode, TraceWriter trace, uint32_t user_handle,
                            dps_error* error) {
  ApiLock lock;
  const uint32_t slot = slot_of(user_handle);
  if (error != nullptr && instance_check(slot, error)) header_only_request(opcode, slot, error);
  trace(user_handle, error);
  return status_result(error);
}

}  // namespace
}  // namespace dps

extern "C" uint32_t DPS_CALL DPS_start(uint32_t user_handle, dps_error* error) {
  return dps::request_under_lock(dps::OPC_START, dps::trace_start, user_handle, error);
}

extern "C" uint32_t DPS_CALL DPS_stop(uint32_t user_handle, dps_error* error) {
  return dps::request_under_lock(dps::OPC_STOP, dps::trace_stop, user_handle, error);
}
