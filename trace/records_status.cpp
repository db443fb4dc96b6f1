// SPDX-License-Identifier: Apache-2.0
// Records of the status queries, which read the board's status image.
#include "trace/record.h"
#include "trace/trace_records.h"

namespace dps {

void trace_get_state(uint32_t user_handle, const uint16_t* dps_state, const dps_error* error) {
  TraceRecord record(kTraceState, error);
  if (!record.on()) return;
  record.line.text("<>DPS_get_state: ");
  record.line.number("user_handle: %x ", user_handle);
  record.line.number_at("dps_state: %x ", dps_state);
  record.line.status(error);
  record.send();
}

void trace_get_baud_rate(uint32_t user_handle, const uint16_t* state, const uint16_t* baud_rate,
                         const dps_error* error) {
  TraceRecord record(kTraceBaudRate, error);
  if (!record.on()) return;
  record.line.text("<>DPS_get_baud_rate: ");
  record.line.number("user_handle: %x ", user_handle);
  record.line.number_at("state: %x ", state);
  record.line.number_at("baud_rate: %x ", baud_rate);
  record.line.status(error);
  record.send();
}

void trace_get_gc_command(uint32_t user_handle, const uint16_t* gc_cmd, const dps_error* error) {
  TraceRecord record(kTraceGcCommand, error);
  if (!record.on()) return;
  record.line.text("<>DPS_get_gc_command: ");
  record.line.number("user_handle: %x ", user_handle);
  record.line.number_at("gc_cmd: %x ", gc_cmd);
  record.line.status(error);
  record.send();
}

}  // namespace dps
