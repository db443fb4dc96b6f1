// SPDX-License-Identifier: Apache-2.0
// Reads a pcap file record by record: either byte order, micro- or nanosecond time stamps.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fdldump {

struct PcapRecord {
  uint64_t time_us = 0;  // since 1970, UTC
  std::vector<uint8_t> bytes;
};

class PcapReader {
 public:
  PcapReader() = default;
  ~PcapReader();
  PcapReader(const PcapReader&) = delete;
  PcapReader& operator=(const PcapReader&) = delete;

  // Opens the file and reads its header; false, with a text for error, when it is no pcap file.
  bool open(const std::string& path, std::string& error);
  uint32_t link_type() const { return link_type_; }
  // The next record; false at the end of the file, and at a record cut short there (the file
  // of a process that was stopped while it wrote; truncated() then says so).
  bool next(PcapRecord& record);
  bool truncated() const { return truncated_; }
  // For a file another program still writes: the next record when it is there whole; false
  // otherwise, leaving the file at that record, so that a later call reads it once written.
  bool next_written(PcapRecord& record);
  // Where the next record starts, in bytes from the file's start.
  uint64_t position() const { return position_; }

 private:
  bool read_u32(uint32_t& value);

  std::FILE* file_ = nullptr;
  bool swapped_ = false;
  bool nanoseconds_ = false;
  bool truncated_ = false;
  uint32_t link_type_ = 0;
  uint64_t position_ = 0;
  std::fpos_t record_start_{};
};

}  // namespace fdldump
