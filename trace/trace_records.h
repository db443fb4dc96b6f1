/* SPDX-License-Identifier: Apache-2.0 */
// The call trace record of each DP-slave call: one writer per call, called once after the call's
// work (also after a refused argument), while it still holds the api lock if it took it.
//
// Every writer reads the trace handle once at its start and writes nothing while it is 0.
// Lines are built on the writer's stack (at most 239 characters each) and never read through a
// null pointer:
//  - error null: the record has no status part and is written at level 1 (the call returns 4);
//    otherwise level 2 for class 0 or 1 and level 1 for any other class.
//  - a value behind a null pointer is shown as 0 followed by " (Null-Pointer)".
//  - a null dump pointer dumps nothing: the line goes out with Trc_write_txt instead of
//    Trc_write. A null data_len pointer in trace_get_ind_end dumps 0 bytes.
//  - the areas of dps_init_data are dumped at most 244 bytes each (their size), whatever length
//    the record claims; the length itself is shown as given.
//  - the other calls' dumps are as long as their caller says, but never past what the call
//    reads nor past what it accepts (for DPS_set_diag on an open instance, the instance's
//    limit), so a caller's buffer of that size is never read past, while the line shows the
//    caller's length unchanged.
#pragma once

#include <cstdint>

#include "dpslave.h"

namespace dps {

// Categories, one bit per group of calls.
inline constexpr uint32_t kTraceOpenClose = 0x100000;
inline constexpr uint32_t kTraceStartStop = 0x200000;
inline constexpr uint32_t kTraceBaudRate = 0x400000;
inline constexpr uint32_t kTraceGcCommand = 0x800000;
inline constexpr uint32_t kTraceState = 0x1000000;
inline constexpr uint32_t kTraceDiag = 0x2000000;
inline constexpr uint32_t kTraceIoDataLen = 0x4000000;
inline constexpr uint32_t kTraceInd = 0x8000000;
inline constexpr uint32_t kTraceResp = 0x10000000;

// DPS_open: three lines, four when slave_mode bit 0 is set and init_data is given. cp_name is
// the name as the caller gave it; user_handle the caller's output (shown as it stands).
void trace_open(const char* cp_name, const uint32_t* user_handle, uint32_t slave_mode,
                uint16_t station_addr, uint16_t addr_change, uint16_t pno_ident_nr,
                const dps_init_data* init_data, const dps_max_data* max_data,
                const dps_error* error);

void trace_close(uint32_t user_handle, const dps_error* error);
void trace_start(uint32_t user_handle, const dps_error* error);
void trace_stop(uint32_t user_handle, const dps_error* error);

void trace_get_state(uint32_t user_handle, const uint16_t* dps_state, const dps_error* error);
void trace_get_baud_rate(uint32_t user_handle, const uint16_t* state, const uint16_t* baud_rate,
                         const dps_error* error);
void trace_get_gc_command(uint32_t user_handle, const uint16_t* gc_cmd, const dps_error* error);

// Shows user_diag_len and dumps dump_len bytes of user_diag_data.
void trace_set_diag(uint32_t user_handle, const uint8_t* user_diag_data, uint16_t user_diag_len,
                    uint16_t dump_len, uint16_t diag_state, const dps_error* error);

// Shows cfg_len and dumps dump_len bytes of cfg_data.
void trace_calc_io_data_len(uint16_t cfg_len, const uint8_t* cfg_data, uint16_t dump_len,
                            const uint16_t* in_data_len, const uint16_t* out_data_len,
                            const dps_error* error);

// DPS_get_ind's first line, after its indication-mask exchange: the caller's values.
void trace_get_ind_begin(uint32_t user_handle, uint32_t timeout, uint32_t indication,
                         uint16_t data_len, const dps_error* error);

// DPS_get_ind's second line, at its very end (the only one after a refused argument): the
// outputs, and *data_len bytes of data_blk, at most buffer_size (the value at data_len on
// entry): an indication too big for the buffer hands out its larger N.
void trace_get_ind_end(uint32_t user_handle, const uint32_t* ind_ref, const uint32_t* indication,
                       const uint16_t* data_len, const uint8_t* data_blk, uint16_t buffer_size,
                       const dps_error* error);

// One record per run of the busy retry; shows data_len and dumps dump_len bytes of data_blk.
void trace_set_resp(uint32_t user_handle, uint32_t ind_ref, uint16_t data_len,
                    const uint8_t* data_blk, uint16_t dump_len, const dps_error* error);

}  // namespace dps
