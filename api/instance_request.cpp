// SPDX-License-Identifier: Apache-2.0
#include "api/instance_request.h"

#include "api/status.h"
#include "channel/exchange.h"
#include "channel/request_block.h"
#include "instance/instance_table.h"

namespace dps {

bool instance_check(uint32_t slot, dps_error* error) {
  ArgCheck check(error);
  return check.require(instance_handle_ok(slot), DPS_E_USER_HANDLE);
}

void header_only_request(uint32_t opcode, uint32_t slot, dps_error* error) {
  RequestBlock block;
  block.clear();
  request_setup(block, opcode, instance_at(slot).req_ci_hdl);
  map_first(exchange(block), block, error);
}

}  // namespace dps
