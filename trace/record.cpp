// SPDX-License-Identifier: Apache-2.0
#include "trace/record.h"

#include "trace/binding.h"

namespace dps {

uint16_t trace_level(const dps_error* error) {
  if (error == nullptr) return 1;
  return error->error_class <= 1 ? 2 : 1;
}

TraceRecord::TraceRecord(uint32_t category, const dps_error* error)
    : handle_(trace_handle()), level_(trace_level(error)), category_(category) {}

void TraceRecord::send() {
  X_Trc_write_txt(handle_, level_, category_, line.c_str());
  line.clear();
}

void TraceRecord::send_dump(const void* data, uint16_t length) {
  if (data == nullptr) {
    send();
    return;
  }
  X_Trc_write(handle_, level_, category_, line.c_str(), data, length);
  line.clear();
}

}  // namespace dps
