// SPDX-License-Identifier: Apache-2.0
#include "bxlink/capture.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "fdl/telegram.h"

namespace bxsim {
namespace {

constexpr uint32_t kPcapMagic = 0xA1B2C3D4;  // microsecond time stamps
constexpr uint16_t kVersionMajor = 2;
constexpr uint16_t kVersionMinor = 4;
constexpr uint32_t kSnapLength = 65535;
constexpr size_t kFileHeader = 24;
constexpr size_t kRecordHeader = 16;
// Room for the longest record, so each record leaves the buffer with one write at the flush.
constexpr size_t kBuffer = 4096;
static_assert(kRecordHeader + fdl::kMaxTelegram <= kBuffer);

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
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::setvbuf(file, nullptr, _IOFBF, kBuffer);
  std::array<uint8_t, kFileHeader> header{};
  uint8_t* at = put_u32(header.data(), kPcapMagic);
  at = put_u16(at, kVersionMajor);
  at = put_u16(at, kVersionMinor);
  at = put_u32(at, 0);  // time zone: the stamps are UTC
  at = put_u32(at, 0);  // accuracy of the stamps
  at = put_u32(at, kSnapLength);
  put_u32(at, kLinkTypeProfibusDl);
  if (std::fwrite(header.data(), header.size(), 1, file) != 1 || std::fflush(file) != 0) {
    error = path + ": " + std::strerror(errno);
    std::fclose(file);
    return nullptr;
  }
  return std::make_shared<Capture>(file, path);
}

Capture::Capture(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}

Capture::~Capture() {
  std::fclose(file_);
}

void Capture::incoming(std::span<const uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  record_whole(pending_);
}

void Capture::outgoing(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> reply(bytes.begin(), bytes.end());
  record_whole(reply);
}

void Capture::record_whole(std::vector<uint8_t>& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    fdl::Telegram telegram;
    const fdl::DecodeResult result = fdl::decode(std::span(bytes).subspan(at), telegram);
    if (result.status == fdl::DecodeStatus::incomplete) break;
    if (result.status == fdl::DecodeStatus::complete) {
      write_record(std::span(bytes).subspan(at, result.size));
      at += result.size;
    } else {
      ++at;  // garbage, or a damaged telegram: look again from the next byte
    }
  }
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

void Capture::write_record(std::span<const uint8_t> telegram) {
  using namespace std::chrono;
  const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  std::array<uint8_t, kRecordHeader + fdl::kMaxTelegram> record{};
  uint8_t* at = put_u32(record.data(), static_cast<uint32_t>(us / 1000000));
  at = put_u32(at, static_cast<uint32_t>(us % 1000000));
  at = put_u32(at, static_cast<uint32_t>(telegram.size()));
  at = put_u32(at, static_cast<uint32_t>(telegram.size()));
  std::memcpy(at, telegram.data(), telegram.size());
  std::fwrite(record.data(), kRecordHeader + telegram.size(), 1, file_);
  std::fflush(file_);
}

}  // namespace bxsim
