// SPDX-License-Identifier: Apache-2.0
// Records of the configuration check and the diagnosis data.
#include "trace/record.h"
#include "trace/trace_records.h"

namespace dps {

void trace_calc_io_data_len(uint16_t cfg_len, const uint8_t* cfg_data, uint16_t dump_len,
                            const uint16_t* in_data_len, const uint16_t* out_data_len,
                            const dps_error* error) {
  TraceRecord record(kTraceIoDataLen, error);
  if (!record.on()) return;
  record.line.text("<>DPS_calc_io_data_len: ");
  record.line.status(error);
  record.line.number_at("in_data_len: %x ", in_data_len);
  record.line.number_at("out_data_len: %x ", out_data_len);
  record.line.number("cfg_len: %x ", cfg_len);
  record.line.text("cfg_data: ");
  record.send_dump(cfg_data, dump_len);
}

void trace_set_diag(uint32_t user_handle, const uint8_t* user_diag_data, uint16_t user_diag_len,
                    uint16_t dump_len, uint16_t diag_state, const dps_error* error) {
  TraceRecord record(kTraceDiag, error);
  if (!record.on()) return;
  record.line.text("<>DPS_set_diag: ");
  record.line.number("user_handle: %x ", user_handle);
  record.line.number("user_diag_len: %x ", user_diag_len);
  record.line.number("diag_state: %x ", diag_state);
  record.line.status(error);
  record.line.text("user_diag_data: ");
  record.send_dump(user_diag_data, dump_len);
}

}  // namespace dps
