// SPDX-License-Identifier: Apache-2.0
// X_Trc_init, X_Trc_close, X_Trc_write, X_Trc_write_txt: pass-through calls to the trace library
// that keep the trace handle and the application's trace callback. Both are atomics, so calls
// from several threads (and callbacks from the trace library) need no lock.
#include <atomic>

#include "dpslave.h"
#include "platform/quillog/quillog.h"
#include "trace/binding.h"

namespace dps {
namespace {

constinit std::atomic<uint16_t> g_trace_handle{0};
constinit std::atomic<dps_trace_callback> g_user_callback{nullptr};

// Handed to the trace library in place of the application's callback: whatever handle the
// library reports becomes the trace handle, then the application hears of it too.
uint64_t binding_callback(uint64_t arg1, uint64_t arg2, uint64_t arg3, uint64_t arg4) {
  g_trace_handle.store(static_cast<uint16_t>(arg1));
  const dps_trace_callback user = g_user_callback.load();
  return user != nullptr ? user(arg1, arg2, arg3, arg4) : 0;
}

}  // namespace

uint16_t trace_handle() {
  return g_trace_handle.load();
}

}  // namespace dps

extern "C" {

uint64_t DPS_CALL X_Trc_init(uint64_t arg1, uint64_t arg2, uint64_t arg3, uint64_t arg4,
                             uint64_t arg5, uint64_t arg6, uint64_t arg7, uint64_t arg8,
                             uint64_t arg9, dps_trace_callback callback, uint16_t arg11,
                             uint32_t arg12, uint16_t arg13) {
  using namespace dps;
  // Stored first (null too): a callback made while Trc_init runs already reaches it.
  g_user_callback.store(callback);
  const uint64_t result = Trc_init(arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9,
                                   &binding_callback, arg11, arg12, arg13);
  // The result wins over any handle a callback reported meanwhile.
  g_trace_handle.store(static_cast<uint16_t>(result));
  return result;
}

uint64_t DPS_CALL X_Trc_close(uint64_t arg1, uint64_t arg2, uint64_t arg3, uint64_t arg4) {
  const uint64_t result = Trc_close(arg1, arg2, arg3, arg4);
  dps::g_trace_handle.store(0);  // off whatever Trc_close answered; the callback stays
  return result;
}

uint64_t DPS_CALL X_Trc_write(uint16_t handle, uint16_t level, uint32_t category, const char* text,
                              const void* data, uint16_t data_len) {
  return Trc_write(handle, level, category, text, data, data_len);
}

uint64_t DPS_CALL X_Trc_write_txt(uint16_t handle, uint16_t level, uint32_t category,
                                  const char* text) {
  return Trc_write_txt(handle, level, category, text);
}

}  // extern "C"
