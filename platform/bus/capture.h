// SPDX-License-Identifier: Apache-2.0
// A record of every telegram on a line: a pcap file of link type 257 (DLT_PROFIBUS_DL), one
// record per telegram from its start delimiter to its end delimiter (the short acknowledge as
// one byte), stamped to the microsecond from a monotonic clock set once to the wall clock, so a
// step of the system clock never sends the stamps backwards. Each record goes to the file with
// one write, so a process that is killed leaves a file whose records are all whole. The first
// write that fails is reported on stderr and ends the recording; what follows is counted lost.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bus/capture_file.h"

namespace bus {

inline constexpr uint32_t kLinkTypeProfibusDl = 257;

class Capture {
 public:
  // Creates (or empties) the file and writes the pcap header; null, with a text for error,
  // when the file does not open.
  static std::shared_ptr<Capture> open(const std::string& path, std::string& error);
  Capture(std::unique_ptr<CaptureFile> file, std::string path);
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  const std::string& path() const { return path_; }
  uint32_t recorded() const { return recorded_; }
  uint32_t lost() const { return lost_; }

  // Characters from the line: each whole telegram among them is recorded; one cut off at the
  // end waits for the rest, and bytes that start no telegram are passed over.
  // Stamped at: when the last of them was on the wire (the medium's time), or now.
  void incoming(std::span<const uint8_t> bytes, std::chrono::steady_clock::time_point at);
  void incoming(std::span<const uint8_t> bytes) {
    incoming(bytes, std::chrono::steady_clock::now());
  }
  // The line fell idle, or a character arrived damaged: half a telegram is dropped.
  void idle() { pending_.clear(); }
  // A reply of the board's slaves: whole telegrams.
  void outgoing(std::span<const uint8_t> bytes, std::chrono::steady_clock::time_point at);
  void outgoing(std::span<const uint8_t> bytes) {
    outgoing(bytes, std::chrono::steady_clock::now());
  }

 private:
  // Records the whole telegrams in bytes and erases them with the bytes that start none; what
  // is left may still become a telegram.
  void record_whole(std::vector<uint8_t>& bytes, std::chrono::steady_clock::time_point at);
  void write_record(std::span<const uint8_t> telegram, std::chrono::steady_clock::time_point at);

  // Microseconds since 1970: the wall clock read at open, and the monotonic time since then.
  uint64_t stamp_us(std::chrono::steady_clock::time_point at) const;

  std::unique_ptr<CaptureFile> file_;
  std::string path_;
  std::vector<uint8_t> pending_;  // the start of a telegram from the line, waiting for the rest
  std::chrono::system_clock::time_point wall_at_open_ = std::chrono::system_clock::now();
  std::chrono::steady_clock::time_point steady_at_open_ = std::chrono::steady_clock::now();
  bool failed_ = false;  // a write failed: nothing more goes to the file
  uint32_t recorded_ = 0;
  uint32_t lost_ = 0;
};

}  // namespace bus
