// SPDX-License-Identifier: Apache-2.0
// The four calls of the trace library. Callbacks are made after the library has let go of its
// locks, so a callback may write records itself.
#include <atomic>

#include "capture.h"
#include "quillog.h"
#include "traces.h"

namespace {

// The callback given to the latest Trc_init, for quillog_capture_call_back.
std::atomic<quillog_callback> latest_callback{nullptr};

// The common end of both write calls, turning the bool of trace_write into the library's result
// codes.
uint64_t write_record(uint16_t handle, uint16_t level, uint32_t category, const char* text,
                      const uint8_t* data, uint16_t data_len) {
  return quillog::trace_write(handle, level, category, text, data, data_len) ? QUILLOG_OK
                                                                             : QUILLOG_E_HANDLE;
}

}  // namespace

extern "C" {

uint64_t Trc_init(uint64_t path, uint64_t max_level, uint64_t categories, uint64_t append,
                  uint64_t arg5, uint64_t arg6, uint64_t arg7, uint64_t arg8, uint64_t arg9,
                  quillog_callback callback, uint16_t arg11, uint32_t arg12, uint16_t arg13) {
  // Noted before anything can fail, so an init whose file cannot be opened is captured too. The
  // narrower arguments are widened to 64 bits to fit the one array.
  quillog::capture::note_init({path, max_level, categories, append, arg5, arg6, arg7, arg8, arg9,
                               reinterpret_cast<uint64_t>(callback), arg11, arg12, arg13});
  uint64_t report = 0;
  uint64_t result = 0;
  // Both overrides are taken before the trace is opened; otherwise a failed open would leave them
  // for a later Trc_init.
  const bool scripted_report = quillog::capture::take_init_report(&report);
  const bool scripted_result = quillog::capture::take_init_result(&result);
  // Replaced on every call, even by null or when the open below fails.
  latest_callback.store(callback);

  quillog::TraceOptions options;
  options.path = reinterpret_cast<const char*>(path);
  // Only the low 16 bits count: 0x10002 means level 2.
  options.max_level = static_cast<uint16_t>(max_level);
  options.categories = static_cast<uint32_t>(categories);
  options.append = append != 0;
  options.callback = callback;
  const uint16_t handle = quillog::trace_open(options);
  // A failed open makes no callback and returns 0 whatever result was scripted.
  if (handle == 0) return 0;

  // The trace is already open here, so the callback may write to it. The overrides are
  // independent: if the handle is 1, the report 7 and the result 9, the callback gets 7, the
  // caller gets 9 and the trace still answers to 1.
  if (callback != nullptr) callback(scripted_report ? report : handle, QUILLOG_EVENT_OPENED, 0, 0);
  return scripted_result ? result : handle;
}

uint64_t Trc_close(uint64_t handle, uint64_t arg2, uint64_t arg3, uint64_t arg4) {
  // Captured with all 64 bits, although only the low 16 pick the trace: 0x10001 closes trace 1.
  quillog::capture::note_close({handle, arg2, arg3, arg4});
  quillog_callback callback = nullptr;
  if (!quillog::trace_close(static_cast<uint16_t>(handle), &callback)) return QUILLOG_E_HANDLE;
  // The ended handle travels as the third argument, the first being 0, and the callback's own
  // result is ignored.
  if (callback != nullptr) callback(0, QUILLOG_EVENT_CLOSED, static_cast<uint16_t>(handle), 0);
  return QUILLOG_OK;
}

uint64_t Trc_write(uint16_t handle, uint16_t level, uint32_t category, const char* text,
                   const void* data, uint16_t data_len) {
  quillog::capture::note_write(QUILLOG_CALL_WRITE, handle, level, category, text, data, data_len);
  return write_record(handle, level, category, text, static_cast<const uint8_t*>(data), data_len);
}

uint64_t Trc_write_txt(uint16_t handle, uint16_t level, uint32_t category, const char* text) {
  // Null and 0 stand for "no dump", here and in the write below.
  quillog::capture::note_write(QUILLOG_CALL_WRITE_TXT, handle, level, category, text, nullptr, 0);
  return write_record(handle, level, category, text, nullptr, 0);
}

uint64_t quillog_capture_call_back(uint64_t arg1, uint64_t arg2, uint64_t arg3, uint64_t arg4) {
  // Loaded once, so the pointer tested is the one called even if another thread's Trc_init
  // replaces it meanwhile.
  const quillog_callback callback = latest_callback.load();
  return callback != nullptr ? callback(arg1, arg2, arg3, arg4) : 0;
}

}  // extern "C"
