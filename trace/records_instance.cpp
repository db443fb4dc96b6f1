// SPDX-License-Identifier: Apache-2.0
// Records of the calls that open, close, start and stop an instance.
#include "trace/record.h"
#include "trace/trace_records.h"

namespace dps {
namespace {

// The most an area of dps_init_data holds: a longer length is refused by the open, and the
// dump must not run past the caller's record.
constexpr uint16_t kAreaSize = sizeof(dps_init_data{}.cfg_data);

uint16_t area_length(uint16_t length) {
  return length < kAreaSize ? length : kAreaSize;
}

void handle_record(const char* head, uint32_t category, uint32_t user_handle,
                   const dps_error* error) {
  TraceRecord record(category, error);
  if (!record.on()) return;
  record.line.text(head);
  record.line.number("user_handle: %x ", user_handle);
  record.line.status(error);
  record.send();
}

// Bit 0 set: user parameterisation data, then (with a record) a line for the configuration.
void user_prm_lines(TraceRecord& record, const dps_init_data* init_data) {
  record.line.number_at(" ...user_prm_data_len: %x ",
                        init_data ? &init_data->user_prm_data_len : nullptr);
  if (init_data == nullptr) {
    record.send();
    return;
  }
  record.line.text("user_prm_data: ");
  record.send_dump(init_data->user_prm_data, area_length(init_data->user_prm_data_len));
  record.line.number(" ...cfg_data_len: %x ", init_data->cfg_data_len);
  record.line.text("cfg_data: ");
  record.send_dump(init_data->cfg_data, area_length(init_data->cfg_data_len));
}

// Bit 0 clear: the default configuration.
void def_cfg_line(TraceRecord& record, const dps_init_data* init_data) {
  record.line.number_at(" ...def_cfg_data_len: %x ",
                        init_data ? &init_data->def_cfg_data_len : nullptr);
  if (init_data == nullptr) {
    record.send();
    return;
  }
  record.line.text("def_cfg_data: ");
  record.send_dump(init_data->def_cfg_data, area_length(init_data->def_cfg_data_len));
}

// The limits as the caller gave them; an empty line without a limits record.
void limits_line(TraceRecord& record, const dps_max_data* max_data) {
  if (max_data != nullptr) {
    record.line.number(" ...max_input_data_len: %x ", max_data->max_input_data_len);
    record.line.number("max_output_data_len: %x ", max_data->max_output_data_len);
    record.line.number("max_user_diag_len: %x ", max_data->max_user_diag_len);
    record.line.number("max_user_prm_data_len: %x ", max_data->max_user_prm_data_len);
    record.line.number("max_cfg_data_len: %x ", max_data->max_cfg_data_len);
    record.line.number("max_user_ssa_data_len: %x ", max_data->max_user_ssa_data_len);
  }
  record.send();
}

}  // namespace

void trace_open(const char* cp_name, const uint32_t* user_handle, uint32_t slave_mode,
                uint16_t station_addr, uint16_t addr_change, uint16_t pno_ident_nr,
                const dps_init_data* init_data, const dps_max_data* max_data,
                const dps_error* error) {
  TraceRecord record(kTraceOpenClose, error);
  if (!record.on()) return;
  record.line.text("<>DPS_open: ");
  record.line.status(error);
  record.line.name("cp_name: ", cp_name);
  record.line.number_at("usr_handle: %x ", user_handle);
  record.line.number("slave_mode: %x ", slave_mode);
  record.line.number("station_addr: %x ", station_addr);
  record.line.number("addr_change: %x ", addr_change);
  record.line.number("pno_ident_nr: %x ", pno_ident_nr);
  record.send();

  if (slave_mode & DPS_SLAVE_MODE_USER_PRM) {
    user_prm_lines(record, init_data);
  } else {
    def_cfg_line(record, init_data);
  }
  limits_line(record, max_data);
}

void trace_close(uint32_t user_handle, const dps_error* error) {
  handle_record("<>DPS_close: ", kTraceOpenClose, user_handle, error);
}

void trace_start(uint32_t user_handle, const dps_error* error) {
  handle_record("<>DPS_start: ", kTraceStartStop, user_handle, error);
}

void trace_stop(uint32_t user_handle, const dps_error* error) {
  handle_record("<>DPS_stop: ", kTraceStartStop, user_handle, error);
}

}  // namespace dps
