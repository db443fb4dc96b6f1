/* SPDX-License-Identifier: Apache-2.0 */
// The open traces: each has a handle, an optional file and the filters that decide which
// records reach it. Safe to use from several threads at once.
#pragma once

#include <cstdint>

#include "quillog.h"

namespace quillog {

struct TraceOptions {
  const char* path = nullptr;  // null: no file
  uint16_t max_level = 0;      // 0: every level
  uint32_t categories = 0;     // 0: every category
  bool append = false;
  quillog_callback callback = nullptr;
};

// Opens a trace: its new handle, or 0 when the file cannot be opened (or no handle is free).
uint16_t trace_open(const TraceOptions& options);

// Ends a trace; false when no open trace has that handle. *callback receives its callback.
bool trace_close(uint16_t handle, quillog_callback* callback);

// Adds a record (its line, then the rows of length bytes of data, if data is given) to the
// trace's file, unless the trace has none or its filters leave the record out; false for an
// unknown handle. The lines of one record stay together whatever other threads write, and they
// are in the file when this returns.
bool trace_write(uint16_t handle, uint16_t level, uint32_t category, const char* text,
                 const uint8_t* data, uint16_t length);

}  // namespace quillog
