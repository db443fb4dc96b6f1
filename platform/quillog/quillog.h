/* SPDX-License-Identifier: Apache-2.0 */
/*
 * quillog: the trace library. Trc_init opens a trace and hands out its handle, Trc_write and
 * Trc_write_txt add records to it, Trc_close ends it. See README.md beside this file for the
 * meaning of Trc_init's arguments, the file format and when the callback is called.
 *
 * The quillog_capture_* calls are the stand-in's test control interface: they keep every write
 * call in memory so a test reads back the exact texts, levels, categories and dumped bytes, and
 * they script what Trc_init reports and returns.
 */
#ifndef QUILLOG_H
#define QUILLOG_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called by the library with four 64-bit arguments, the first a trace handle (or 0). */
typedef uint64_t (*quillog_callback)(uint64_t arg1, uint64_t arg2, uint64_t arg3, uint64_t arg4);

/* What the callback's second argument says happened. */
#define QUILLOG_EVENT_OPENED 1u /* (handle, OPENED, 0, 0): the trace is open and takes records */
#define QUILLOG_EVENT_CLOSED 2u /* (0, CLOSED, handle, 0): the trace has ended */

/* Trc_write / Trc_write_txt / Trc_close results. */
#define QUILLOG_OK 0u
#define QUILLOG_E_HANDLE 1u /* no open trace has this handle */

/* Opens a trace; the result is its handle (1 to 0xFFFF), or 0 when the file cannot be opened.
 *   path       In   (const char*) trace file; 0: no file, records reach only the capture
 *   max_level  In   records with a level above it are left out; 0: every level
 *   categories In   records whose category shares no bit with it are left out; 0: every one
 *   append     In   non-zero: add to an existing file; 0: start the file empty
 *   arg5..arg9      reserved, ignored
 *   callback   In   called with QUILLOG_EVENT_* (never while the library holds its lock), or null
 *   arg11..arg13    reserved, ignored */
uint64_t Trc_init(uint64_t path, uint64_t max_level, uint64_t categories, uint64_t append,
                  uint64_t arg5, uint64_t arg6, uint64_t arg7, uint64_t arg8, uint64_t arg9,
                  quillog_callback callback, uint16_t arg11, uint32_t arg12, uint16_t arg13);

/* Ends the trace whose handle is in handle (low 16 bits); QUILLOG_OK or QUILLOG_E_HANDLE.
 *   arg2..arg4      reserved, ignored */
uint64_t Trc_close(uint64_t handle, uint64_t arg2, uint64_t arg3, uint64_t arg4);

/* One record: the text line, then data_len bytes from data as hex and printable characters. */
uint64_t Trc_write(uint16_t handle, uint16_t level, uint32_t category, const char* text,
                   const void* data, uint16_t data_len);

/* One record: the text line alone. */
uint64_t Trc_write_txt(uint16_t handle, uint16_t level, uint32_t category, const char* text);

/* ---- Test control: capture ------------------------------------------------------------------ */

#define QUILLOG_CALL_INIT 1u
#define QUILLOG_CALL_CLOSE 2u
#define QUILLOG_CALL_WRITE 3u
#define QUILLOG_CALL_WRITE_TXT 4u

/* One write call as it reached the library (also for an unknown handle or a filtered record). */
typedef struct quillog_record {
  uint32_t call; /* QUILLOG_CALL_WRITE or QUILLOG_CALL_WRITE_TXT */
  uint16_t handle;
  uint16_t level;
  uint32_t category;
  const char* text;    /* copy of the text; null when the caller passed null */
  const uint8_t* data; /* copy of the data_len dumped bytes; null when the caller passed null
                          and always for QUILLOG_CALL_WRITE_TXT */
  uint16_t data_len;   /* the length argument as given (0 for QUILLOG_CALL_WRITE_TXT) */
} quillog_record;

/* Forgets what was captured and scripted, and captures every call from now on. */
void quillog_capture_start(void);

/* Stops capturing; what was captured stays readable. */
void quillog_capture_stop(void);

/* Number of write records captured. */
size_t quillog_capture_count(void);

/* Copies record index into *record: 1, or 0 when there is no such record. Its pointers stay
 * valid until the next quillog_capture_start. */
int quillog_capture_record(size_t index, quillog_record* record);

/* How many calls of one kind (QUILLOG_CALL_*) were made while capturing. */
size_t quillog_capture_calls(uint32_t call);

/* The arguments of the last captured Trc_init (13, the callback as its address) and Trc_close
 * (4); all 0 when there was none. */
void quillog_capture_init_args(uint64_t args[13]);
void quillog_capture_close_args(uint64_t args[4]);

/* Script the next Trc_init: after opening its trace as usual it reports value to its callback
 * (instead of the new handle) and returns result (instead of the handle). One-shot each, used up
 * by the next Trc_init even when its file cannot be opened (that one still returns 0). */
void quillog_capture_next_init_reports(uint64_t value);
void quillog_capture_next_init_returns(uint64_t result);

/* Calls the callback given to the latest Trc_init with these arguments and returns its result;
 * 0 when that callback was null or there was no Trc_init. */
uint64_t quillog_capture_call_back(uint64_t arg1, uint64_t arg2, uint64_t arg3, uint64_t arg4);

#ifdef __cplusplus
}
#endif

#endif /* QUILLOG_H */
