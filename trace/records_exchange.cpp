// SPDX-License-Identifier: Apache-2.0
// Records of the calls that fetch indications and answer them.
#include "trace/record.h"
#include "trace/trace_records.h"

namespace dps {

void trace_get_ind_begin(uint32_t user_handle, uint32_t timeout, uint32_t indication,
                         uint16_t data_len, const dps_error* error) {
  TraceRecord record(kTraceInd, error);
  if (!record.on()) return;
  record.line.text(">DPS_get_ind: ");
  record.line.status(error);
  record.line.number("user_handle: %x ", user_handle);
  record.line.number("timeout: %x ", timeout);
  record.line.number("indication: %x ", indication);
  record.line.number("data_len: %x ", data_len);
  record.send();
}

void trace_get_ind_end(uint32_t user_handle, const uint32_t* ind_ref, const uint32_t* indication,
                       const uint16_t* data_len, const uint8_t* data_blk, uint16_t buffer_size,
                       const dps_error* error) {
  TraceRecord record(kTraceInd, error);
  if (!record.on()) return;
  record.line.text("<DPS_get_ind: ");
  record.line.status(error);
  record.line.number("user_handle: %x ", user_handle);
  record.line.number_at("ind_ref: %x ", ind_ref);
  record.line.number_at("indication: %x ", indication);
  record.line.number_at("data_len: %x ", data_len);
  record.line.text("data_blk: ");
  const uint16_t dumped = data_len != nullptr ? *data_len : 0;
  record.send_dump(data_blk, dumped < buffer_size ? dumped : buffer_size);
}

void trace_set_resp(uint32_t user_handle, uint32_t ind_ref, uint16_t data_len,
                    const uint8_t* data_blk, uint16_t dump_len, const dps_error* error) {
  TraceRecord record(kTraceResp, error);
  if (!record.on()) return;
  record.line.text("<>DPS_set_resp: ");
  record.line.status(error);
  record.line.number("user_handle: %x ", user_handle);
  record.line.number("ind_ref: %x ", ind_ref);
  record.line.number("data_len: %x ", data_len);
  record.line.text("data_blk: ");
  record.send_dump(data_blk, dump_len);
}

}  // namespace dps
