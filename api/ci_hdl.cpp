// SPDX-License-Identifier: Apache-2.0
// DPS_get_ci_hdl: the instance's two channel handles, for direct use of the channel library.
// Takes no lock and writes no trace record: the slot is read whole or not at all, so an open
// or close meanwhile gives the pair of one instance or the handle error.
#include <cstdint>

#include "api/status.h"
#include "dpslave.h"
#include "instance/instance_table.h"

namespace dps {
namespace {

// The output pointers are tested before the handle. The handle test reads the slot whole, and
// what it read is what goes out.
void get_channels(uint32_t slot, int32_t* req_hdl, int32_t* ind_hdl, dps_error* error) {
  ArgCheck check(error);
  int32_t req = 0, ind = 0;
  if (check.require(req_hdl != nullptr, DPS_E_REQ_HDL) &&
      check.require(ind_hdl != nullptr, DPS_E_IND_HDL) &&
      check.require(instance_channels(slot, &req, &ind), DPS_E_USER_HANDLE)) {
    *req_hdl = req;
    *ind_hdl = ind;
  }
}

}  // namespace
}  // namespace dps

extern "C" uint32_t DPS_CALL DPS_get_ci_hdl(uint32_t user_handle, int32_t* req_hdl,
                                            int32_t* ind_hdl, dps_error* error) {
  using namespace dps;
  if (error != nullptr) get_channels(slot_of(user_handle), req_hdl, ind_hdl, error);
  return status_result(error);
}
