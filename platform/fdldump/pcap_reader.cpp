// SPDX-License-Identifier: Apache-2.0
#include "fdldump/pcap_reader.h"

#include <cerrno>
#include <cstring>

namespace fdldump {
namespace {

constexpr uint32_t kMagicMicro = 0xA1B2C3D4;
constexpr uint32_t kMagicNano = 0xA1B23C4D;
constexpr uint32_t kLongestRecord = 0x40000;  // far beyond any telegram: a damaged file

uint32_t swap(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

uint32_t little_endian(const uint8_t* b) {
  return static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16) | static_cast<uint32_t>(b[3]) << 24;
}

}  // namespace

PcapReader::~PcapReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool PcapReader::read_u32(uint32_t& value) {
  uint8_t bytes[4];
  if (std::fread(bytes, 1, 4, file_) != 4) return false;
  value = little_endian(bytes);
  if (swapped_) value = swap(value);
  return true;
}

bool PcapReader::open(const std::string& path, std::string& error) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  uint8_t header[24];
  if (std::fread(header, 1, sizeof header, file_) != sizeof header) {
    error = path + ": shorter than a pcap file header";
    return false;
  }
  const uint32_t magic = little_endian(header);
  swapped_ = magic == swap(kMagicMicro) || magic == swap(kMagicNano);
  const uint32_t own = swapped_ ? swap(magic) : magic;
  if (own != kMagicMicro && own != kMagicNano) {
    error = path + ": no pcap file";
    return false;
  }
  nanoseconds_ = own == kMagicNano;
  link_type_ = little_endian(header + 20);
  if (swapped_) link_type_ = swap(link_type_);
  position_ = sizeof header;
  return true;
}

bool PcapReader::next(PcapRecord& record) {
  uint32_t seconds = 0, fraction = 0, included = 0, original = 0;
  if (!read_u32(seconds)) return false;  // the end, or a header cut short
  if (!read_u32(fraction) || !read_u32(included) || !read_u32(original) ||
      included > kLongestRecord) {
    truncated_ = true;
    return false;
  }
  record.time_us = uint64_t{seconds} * 1000000 + (nanoseconds_ ? fraction / 1000 : fraction);
  record.bytes.resize(included);
  if (std::fread(record.bytes.data(), 1, included, file_) != included) {
    truncated_ = true;
    return false;
  }
  position_ += 16 + included;
  return true;
}

bool PcapReader::next_written(PcapRecord& record) {
  std::fgetpos(file_, &record_start_);
  if (next(record)) return true;
  // The writer has not finished the record: read it again from its start next time.
  truncated_ = false;
  std::clearerr(file_);
  std::fsetpos(file_, &record_start_);
  return false;
}

}  // namespace fdldump
