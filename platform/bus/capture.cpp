// SPDX-License-Identifier: Apache-2.0
#include "bus/capture.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "fdl/telegram.h"

namespace bus {
namespace {

constexpr uint32_t kPcapMagic = 0xA1B2C3D4;  // microsecond time stamps
constexpr uint16_t kVersionMajor = 2;
constexpr uint16_t kVersionMinor = 4;
constexpr uint32_t kSnapLength = 65535;
constexpr size_t kFileHeader = 24;
constexpr size_t kRecordHeader = 16;

// pcap fields are written little-endian, whatever the host.
uint8_t* put_u16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  return at + 2;
}

uint8_t* put_u32(uint8_t* at, uint32_t value) {
  return put_u16(put_u16(at, static_cast<uint16_t>(value)), static_cast<uint16_t>(value >> 16));
}

}  // namespace

std::shared_ptr<Capture> Capture::open(const std::string& path, std::string& error) {
  std::unique_ptr<CaptureFile> file = open_capture_file(path, error);
  if (!file) return nullptr;
  std::array<uint8_t, kFileHeader> header{};
  uint8_t* at = put_u32(header.data(), kPcapMagic);
  at = put_u16(at, kVersionMajor);
  at = put_u16(at, kVersionMinor);
  at = put_u32(at, 0);  // time zone: the stamps are UTC
  at = put_u32(at, 0);  // accuracy of the stamps
  at = put_u32(at, kSnapLength);
  put_u32(at, kLinkTypeProfibusDl);
  std::string why;
  if (!file->write(header, why)) {
    error = path + ": " + why;
    return nullptr;
  }
  return std::make_shared<Capture>(std::move(file), path);
}

Capture::Capture(std::unique_ptr<CaptureFile> file, std::string path)
    : file_(std::move(file)), path_(std::move(path)) {}

uint64_t Capture::stamp_us(std::chrono::steady_clock::time_point at) const {
  using namespace std::chrono;
  const auto since_open = at - steady_at_open_;
  return static_cast<uint64_t>(
      duration_cast<microseconds>(wall_at_open_.time_since_epoch() + since_open).count());
}

void Capture::incoming(std::span<const uint8_t> bytes, std::chrono::steady_clock::time_point at) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  record_whole(pending_, at);
}

void Capture::outgoing(std::span<const uint8_t> bytes, std::chrono::steady_clock::time_point at) {
  std::vector<uint8_t> reply(bytes.begin(), bytes.end());
  record_whole(reply, at);
}

void Capture::record_whole(std::vector<uint8_t>& bytes, std::chrono::steady_clock::time_point at) {
  size_t from = 0;
  while (from < bytes.size()) {
    fdl::Telegram telegram;
    const fdl::DecodeResult result = fdl::decode(std::span(bytes).subspan(from), telegram);
    if (result.status == fdl::DecodeStatus::incomplete) break;
    if (result.status == fdl::DecodeStatus::complete) {
      write_record(std::span(bytes).subspan(from, result.size), at);
      from += result.size;
    } else {
      ++from;  // garbage, or a damaged telegram: look again from the next byte
    }
  }
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(from));
}

void Capture::write_record(std::span<const uint8_t> telegram,
                           std::chrono::steady_clock::time_point stamped) {
  if (failed_) {
    ++lost_;
    return;
  }
  const uint64_t us = stamp_us(stamped);
  std::array<uint8_t, kRecordHeader + fdl::kMaxTelegram> record{};
  uint8_t* at = put_u32(record.data(), static_cast<uint32_t>(us / 1000000));
  at = put_u32(at, static_cast<uint32_t>(us % 1000000));
  at = put_u32(at, static_cast<uint32_t>(telegram.size()));
  at = put_u32(at, static_cast<uint32_t>(telegram.size()));
  std::memcpy(at, telegram.data(), telegram.size());
  std::string error;
  if (file_->write(std::span(record).first(kRecordHeader + telegram.size()), error)) {
    ++recorded_;
    return;
  }
  // A file that failed once (full, or too slow a reader) may hold part of the record: later
  // records after it would not read, so the recording ends here.
  failed_ = true;
  ++lost_;
  std::fprintf(stderr,
               "bxlink: capture %s: a write failed (%s); the telegrams from here on are not "
               "recorded, only counted (bxc_capture_counts)\n",
               path_.c_str(), error.c_str());
}

}  // namespace bus
