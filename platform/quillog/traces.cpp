// SPDX-License-Identifier: Apache-2.0
#include "traces.h"

#include <chrono>
#include <map>
#include <mutex>

#include "os.h"
#include "record_format.h"

namespace quillog {
namespace {

struct Trace {
  os::File* file = nullptr;
  uint16_t max_level = 0;
  uint32_t categories = 0;
  quillog_callback callback = nullptr;
};

// Never destroyed: at process exit the unload hooks of other libraries may still write records
// after this library's globals would have been torn down.
struct Registry {
  std::mutex lock;
  std::map<uint16_t, Trace> traces;
  uint16_t last_handle = 0;
};

Registry& registry() {
  static Registry* const kept = new Registry;
  return *kept;
}

// At exit the files of traces still open are cut to their records (a file may have been grown
// ahead of them). A record written after this grows the file again.
struct SettleAtExit {
  ~SettleAtExit() {
    std::lock_guard<std::mutex> hold(registry().lock);
    for (auto& [handle, trace] : registry().traces)
      if (trace.file != nullptr) os::settle_file(trace.file);
  }
} settle_at_exit;

// The next handle after the last one handed out that no open trace holds; 0 when all are taken.
uint16_t free_handle() {
  for (uint32_t tries = 0; tries < 0xFFFF; ++tries) {
    registry().last_handle =
        static_cast<uint16_t>(registry().last_handle == 0xFFFF ? 1 : registry().last_handle + 1);
    if (registry().traces.count(registry().last_handle) == 0) return registry().last_handle;
  }
  return 0;
}

bool wanted(const Trace& trace, uint16_t level, uint32_t category) {
  return (trace.max_level == 0 || level <= trace.max_level) &&
         (trace.categories == 0 || (category & trace.categories) != 0);
}

}  // namespace

uint16_t trace_open(const TraceOptions& options) {
  Trace trace{nullptr, options.max_level, options.categories, options.callback};
  if (options.path != nullptr) {
    trace.file = os::open_file(options.path, options.append);
    if (trace.file == nullptr) return 0;
  }
  std::lock_guard<std::mutex> hold(registry().lock);
  const uint16_t handle = free_handle();
  if (handle == 0) {
    if (trace.file != nullptr) os::close_file(trace.file);
    return 0;
  }
  registry().traces[handle] = trace;
  return handle;
}

bool trace_close(uint16_t handle, quillog_callback* callback) {
  std::lock_guard<std::mutex> hold(registry().lock);
  auto found = registry().traces.find(handle);
  if (found == registry().traces.end()) return false;
  if (found->second.file != nullptr) os::close_file(found->second.file);
  *callback = found->second.callback;
  registry().traces.erase(found);
  return true;
}

bool trace_write(uint16_t handle, uint16_t level, uint32_t category, const char* text,
                 const uint8_t* data, uint16_t length) {
  std::lock_guard<std::mutex> hold(registry().lock);
  auto found = registry().traces.find(handle);
  if (found == registry().traces.end()) return false;
  const Trace& trace = found->second;
  if (trace.file == nullptr || !wanted(trace, level, category)) return true;
  // Formatted under the lock, so the file's records stand in the order of their time stamps.
  RecordWriter out(trace.file);
  put_record_line(out, std::chrono::system_clock::now(), os::thread_id(), level, category, text);
  if (data != nullptr) put_dump_rows(out, data, length);
  out.finish();
  return true;
}

}  // namespace quillog
