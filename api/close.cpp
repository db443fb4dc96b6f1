// SPDX-License-Identifier: Apache-2.0
// DPS_close: ends the instance on the board, then closes its channels and frees its slot.
#include <cstdint>

#include "api/instance_request.h"
#include "api/status.h"
#include "channel/bxlink.h"
#include "channel/opcodes.h"
#include "dpslave.h"
#include "instance/api_lock.h"
#include "instance/instance_table.h"
#include "trace/trace_records.h"

namespace dps {
namespace {

// The record ends with the first failure in this order: the close request, the request channel,
// the indication channel; else it keeps the board's answer to the close request.
void close_instance(uint32_t slot, dps_error* error) {
  header_only_request(OPC_CLOSE, slot, error);
  if (!status_ok(error)) return;  // the instance stays open, its handle valid

  const dps_instance& instance = instance_at(slot);
  uint32_t result = bx_close(instance.req_ci_hdl);
  if (result != 0) return status_set(error, DPS_CLASS_CHANNEL, result);  // slot stays taken
  result = bx_close(instance.ind_ci_hdl);
  if (result != 0) status_set(error, DPS_CLASS_CHANNEL, result);  // the slot goes all the same
  instance_free(slot);
}

}  // namespace
}  // namespace dps

extern "C" uint32_t DPS_CALL DPS_close(uint32_t user_handle, dps_error* error) {
  using namespace dps;
  ApiLock lock;
  const uint32_t slot = slot_of(user_handle);
  if (error != nullptr && instance_check(slot, error)) close_instance(slot, error);
  trace_close(user_handle, error);
  return status_result(error);
}
