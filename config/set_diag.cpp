// SPDX-License-Identifier: Apache-2.0
// DPS_set_diag: checks the user diagnosis against the instance's limit and the block rules, then
// hands it to the board, which keeps it for the DP master.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "api/status.h"
#include "channel/exchange.h"
#include "channel/opcodes.h"
#include "channel/request_block.h"
#include "config/diag_blocks.h"
#include "dpslave.h"
#include "instance/api_lock.h"
#include "instance/instance_table.h"
#include "trace/trace_records.h"

namespace dps {
namespace {

// Offsets of the diagnosis request's data area.
constexpr size_t kDiagState = 0x48;
constexpr size_t kDiagLen = 0x4A;
constexpr size_t kDiagAlarmOffset = 0x4C;
constexpr size_t kDiagData = 0x4E;

// The request has room for 255 diagnosis bytes, and the 8-bit limit of an instance never lets
// more through.
constexpr size_t kDiagDataRoom = kRbLengthBase + request_length(OPC_DIAG) - kDiagData;
static_assert(kDiagDataRoom == 255);
static_assert(std::numeric_limits<decltype(dps_instance::max_user_diag_len)>::max() <=
              kDiagDataRoom);

constexpr uint16_t kDiagStateEnd = 8;         // diag_state uses bits 0 to 2
constexpr uint16_t kDiagStateWithData = 0x5;  // extended diagnosis and its overflow need data

bool alarm_rule_of(const dps_instance& instance) {
  return (instance.slave_mode & DPS_SLAVE_MODE_DPV1_ALARM) != 0;
}

bool check_args(uint32_t slot, const uint8_t* user_diag_data, uint16_t user_diag_len,
                uint16_t diag_state, uint8_t* alarm_offset, dps_error* error) {
  ArgCheck check(error);
  return check.require(instance_handle_ok(slot), DPS_E_USER_HANDLE) &&
         check.require(user_diag_len <= instance_at(slot).max_user_diag_len, DPS_E_USER_DIAG_LEN) &&
         check.require(user_diag_data != nullptr, DPS_E_USER_DIAG_DATA) &&
         check.require(diag_state < kDiagStateEnd, DPS_E_DIAG_STATE) &&
         check.require(user_diag_len != 0 || (diag_state & kDiagStateWithData) == 0,
                       DPS_E_USER_DIAG_LEN) &&
         check.require(diag_blocks_valid(user_diag_data, user_diag_len,
                                         alarm_rule_of(instance_at(slot)), alarm_offset),
                       DPS_E_DIAG_BLOCKS);
}

// The trace dumps no more than the call accepts, the request's room and, on an open instance,
// its limit: a caller's buffer need not be larger.
uint16_t dumped_length(uint32_t slot, uint16_t user_diag_len) {
  const size_t limit =
      instance_handle_ok(slot) ? instance_at(slot).max_user_diag_len : kDiagDataRoom;
  return static_cast<uint16_t>(std::min<size_t>(user_diag_len, limit));
}

void send_diag(const dps_instance& instance, const uint8_t* user_diag_data, uint16_t user_diag_len,
               uint16_t diag_state, uint8_t alarm_offset, dps_error* error) {
  RequestBlock block;
  block.clear();
  request_setup(block, OPC_DIAG, instance.req_ci_hdl);
  block.put_u16(kDiagState, diag_state);
  block.put_u16(kDiagLen, user_diag_len);
  block.put_u16(kDiagAlarmOffset, alarm_offset);
  for (size_t i = 0; i < user_diag_len && i < kDiagDataRoom; ++i)
    block.bytes[kDiagData + i] = user_diag_data[i];
  map_first(exchange(block), block, error);
}

}  // namespace
}  // namespace dps

extern "C" uint32_t DPS_CALL DPS_set_diag(uint32_t user_handle, const uint8_t* user_diag_data,
                                          uint16_t user_diag_len, uint16_t diag_state,
                                          dps_error* error) {
  using namespace dps;
  ApiLock lock;
  const uint32_t slot = slot_of(user_handle);
  uint8_t alarm_offset = kNoAlarmBlock;
  if (error != nullptr &&
      check_args(slot, user_diag_data, user_diag_len, diag_state, &alarm_offset, error))
    send_diag(instance_at(slot), user_diag_data, user_diag_len, diag_state, alarm_offset, error);
  trace_set_diag(user_handle, user_diag_data, user_diag_len, dumped_length(slot, user_diag_len),
                 diag_state, error);
  return status_result(error);
}
