/* SPDX-License-Identifier: Apache-2.0 */
// One call trace record: it reads the trace handle once, when it is made, and sends each of its
// lines with the same handle, level and category.
#pragma once

#include <cstdint>

#include "dpslave.h"
#include "trace/line.h"

namespace dps {

// 2 for a call that ended with class 0 or 1, 1 otherwise; 1 also without a status record,
// since such a call returns 4.
uint16_t trace_level(const dps_error* error);

class TraceRecord {
 public:
  TraceRecord(uint32_t category, const dps_error* error);

  // False while tracing is off: then nothing may be sent.
  bool on() const { return handle_ != 0; }

  // Sends the line with Trc_write_txt and starts a fresh one.
  void send();

  // Sends the line with Trc_write, dumping length bytes from data, and starts a fresh one.
  // Without data (null) the line goes out with Trc_write_txt, so no null pointer is ever
  // handed to the trace library.
  void send_dump(const void* data, uint16_t length);

  TraceLine line;

 private:
  uint16_t handle_;
  uint16_t level_;
  uint32_t category_;
};

}  // namespace dps
