/* SPDX-License-Identifier: Apache-2.0 */
// How a record looks in the trace file: one line of time stamp, thread, level, category and
// text, then the dumped bytes as hex and printable characters, 16 bytes a row. Formatted by hand
// into a buffer on the stack, which goes to the file in a few large pieces.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "os.h"

namespace quillog {

// Collects a record's bytes and appends them to the file whenever the buffer is full, and at
// finish().
class RecordWriter {
 public:
  explicit RecordWriter(os::File* file) : file_(file) {}
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  void put(const char* bytes, size_t length);
  // Room for up to kRoom bytes at once, of which commit() keeps the first count.
  static constexpr size_t kRoom = 128;
  char* room();
  void commit(size_t count) { used_ += count; }

  // Appends what is left; false when any append to the file failed.
  bool finish();

 private:
  void hand_over();

  os::File* file_;
  bool ok_ = true;
  size_t used_ = 0;
  char buffer_[os::kLongestAppend];
};

// "2025-01-31 14:02:03.123456 T4242 L2 C04000000 the text\n"
void put_record_line(RecordWriter& out, std::chrono::system_clock::time_point when,
                     uint64_t thread_id, uint16_t level, uint32_t category, const char* text);

// "    0010  41 42 00 ...  AB.\n" per 16 bytes; nothing for no bytes.
void put_dump_rows(RecordWriter& out, const uint8_t* data, size_t length);

}  // namespace quillog
