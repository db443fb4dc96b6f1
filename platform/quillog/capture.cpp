// SPDX-License-Identifier: Apache-2.0
#include "capture.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quillog.h"

namespace quillog::capture {
namespace {

// One write call with its own copies of text and data, so the caller may reuse its buffers at
// once. The optionals keep null apart from empty: a null text is nullopt, "" is an empty string.
// data_len is stored separately because a null data pointer may come with a non-zero length.
struct Captured {
  uint32_t call;
  uint16_t handle;
  uint16_t level;
  uint32_t category;
  std::optional<std::string> text;
  std::optional<std::vector<uint8_t>> data;
  uint16_t data_len;
};

// A deque keeps its elements in place as it grows, so handed-out pointers stay valid.
struct State {
  bool on = false;
  std::deque<Captured> records;
  // Indexed directly by QUILLOG_CALL_* (1 to 4), hence five slots; slot 0 stays 0.
  size_t calls[QUILLOG_CALL_WRITE_TXT + 1] = {};
  uint64_t init_args[13] = {};
  uint64_t close_args[4] = {};
  // Empty means nothing is scripted, which lets a test script the value 0 as well.
  std::optional<uint64_t> next_report;
  std::optional<uint64_t> next_result;
};

// Never destroyed, for the same reason as the open traces (traces.cpp).
struct Capture {
  // Guards all of state; the atomic below is changed only while it is held, so the two flags agree
  // whenever the lock is free.
  std::mutex lock;
  State state;
  std::atomic<bool> on{false};  // state.on, read without the lock by every write call
};

// Created on first use, which the language makes safe when several threads arrive together.
Capture& kept_state() {
  static Capture* const kept = new Capture;
  return *kept;
}

// Callers pass a reference into the guarded state, but its content is read only here, under the
// lock. Reading and resetting in one locked step keeps two simultaneous Trc_init calls from both
// getting the same override. *value is left alone when the result is false.
bool take(std::optional<uint64_t>& scripted, uint64_t* value) {
  std::lock_guard<std::mutex> hold(kept_state().lock);
  if (!scripted) return false;
  *value = *scripted;
  scripted.reset();
  return true;
}

}  // namespace

// The count adds up over calls while the arguments are overwritten, so only the latest call's
// arguments can be read back.
void note_init(const uint64_t (&args)[13]) {
  std::lock_guard<std::mutex> hold(kept_state().lock);
  if (!kept_state().state.on) return;
  ++kept_state().state.calls[QUILLOG_CALL_INIT];
  std::copy(std::begin(args), std::end(args), kept_state().state.init_args);
}

void note_close(const uint64_t (&args)[4]) {
  std::lock_guard<std::mutex> hold(kept_state().lock);
  if (!kept_state().state.on) return;
  ++kept_state().state.calls[QUILLOG_CALL_CLOSE];
  std::copy(std::begin(args), std::end(args), kept_state().state.close_args);
}

void note_write(uint32_t call, uint16_t handle, uint16_t level, uint32_t category, const char* text,
                const void* data, uint16_t data_len) {
  // While nobody captures, a write costs this one load and never waits for the lock.
  if (!kept_state().on.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> hold(kept_state().lock);
  // Asked again under the lock, since capturing may have stopped after the load above.
  if (!kept_state().state.on) return;  // nothing copied while nobody captures
  Captured record{call, handle, level, category, std::nullopt, std::nullopt, data_len};
  if (text != nullptr) record.text = text;
  if (data != nullptr) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // With data_len 0 this makes an empty vector rather than no vector, a difference
    // quillog_capture_record passes on to the reader.
    record.data = std::vector<uint8_t>(bytes, bytes + data_len);
  }
  // call is used as an index unchecked, so it has to be one of the QUILLOG_CALL_* values.
  ++kept_state().state.calls[call];
  kept_state().state.records.push_back(std::move(record));
}

// Does not ask whether capturing is on: an override scripted after quillog_capture_stop still
// takes effect.
bool take_init_report(uint64_t* value) {
  return take(kept_state().state.next_report, value);
}
bool take_init_result(uint64_t* result) {
  return take(kept_state().state.next_result, result);
}

}  // namespace quillog::capture

using quillog::capture::kept_state;

extern "C" {

void quillog_capture_start(void) {
  std::lock_guard<std::mutex> hold(kept_state().lock);
  // Frees the old records, and with them the memory that earlier quillog_record pointers refer to.
  // Overrides go too, so they have to be scripted after the start, not before it.
  kept_state().state = {};
  kept_state().state.on = true;
  kept_state().on.store(true, std::memory_order_release);
}

void quillog_capture_stop(void) {
  std::lock_guard<std::mutex> hold(kept_state().lock);
  // Only the flag changes; records, counts, arguments and pending overrides all remain.
  kept_state().state.on = false;
  kept_state().on.store(false, std::memory_order_release);
}

size_t quillog_capture_count(void) {
  std::lock_guard<std::mutex> hold(kept_state().lock);
  return kept_state().state.records.size();
}

int quillog_capture_record(size_t index, quillog_record* record) {
  static const uint8_t no_bytes = 0;  // a non-null address for an empty dump
  std::lock_guard<std::mutex> hold(kept_state().lock);
  if (index >= kept_state().state.records.size()) return 0;
  const auto& captured = kept_state().state.records[index];
  record->call = captured.call;
  record->handle = captured.handle;
  record->level = captured.level;
  record->category = captured.category;
  record->text = captured.text ? captured.text->c_str() : nullptr;
  // An empty vector's data() may be null, which would read as if the caller had passed null.
  record->data = !captured.data           ? nullptr
                 : captured.data->empty() ? &no_bytes
                                          : captured.data->data();
  record->data_len = captured.data_len;
  return 1;
}

size_t quillog_capture_calls(uint32_t call) {
  std::lock_guard<std::mutex> hold(kept_state().lock);
  // The bound check keeps an unknown call number from reading past the array; it gets 0.
  return call <= QUILLOG_CALL_WRITE_TXT ? kept_state().state.calls[call] : 0;
}

void quillog_capture_init_args(uint64_t args[13]) {
  std::lock_guard<std::mutex> hold(kept_state().lock);
  std::copy(std::begin(kept_state().state.init_args), std::end(kept_state().state.init_args), args);
}

void quillog_capture_close_args(uint64_t args[4]) {
  std::lock_guard<std::mutex> hold(kept_state().lock);
  std::copy(std::begin(kept_state().state.close_args), std::end(kept_state().state.close_args),
            args);
}

// Scripting twice before the next Trc_init keeps only the later value.
void quillog_capture_next_init_reports(uint64_t value) {
  std::lock_guard<std::mutex> hold(kept_state().lock);
  kept_state().state.next_report = value;
}

void quillog_capture_next_init_returns(uint64_t result) {
  std::lock_guard<std::mutex> hold(kept_state().lock);
  kept_state().state.next_result = result;
}

}  // extern "C"
