// SPDX-License-Identifier: Apache-2.0
// Encoding and decoding of FDL telegrams.
#include "fdl/telegram.h"

#include <algorithm>

#include "fdl/bounded_copy.h"

namespace fdl {
namespace {

constexpr size_t kSd1Size = 6;        // SD DA SA FC FCS ED
constexpr size_t kSd3Size = 14;       // SD DA SA FC, 8 data field bytes, FCS ED
constexpr size_t kSd4Size = 3;        // SD DA SA
constexpr size_t kSd2Head = 4;        // SD LE LEr SD
constexpr size_t kAddressHeader = 3;  // DA SA FC

constexpr DecodeResult kIncomplete{DecodeStatus::incomplete, 0};
constexpr DecodeResult kInvalid{DecodeStatus::invalid, 0};

size_t sap_bytes(const Telegram& t) {
  return (t.has_dsap ? 1 : 0) + (t.has_ssap ? 1 : 0);
}

size_t data_field_size(const Telegram& t) {
  return sap_bytes(t) + t.du_len;
}

// Takes DA SA FC and the data field (body), checked against the FCS and end delimiter that follow.
bool take_body(std::span<const uint8_t> body, uint8_t fcs_byte, uint8_t ed, Telegram& out) {
  if (fcs(body) != fcs_byte || ed != kEd) return false;
  out.da = body[0] & 0x7F;
  out.sa = body[1] & 0x7F;
  out.fc = body[2];
  out.has_dsap = (body[0] & kAddressExtension) != 0;
  out.has_ssap = (body[1] & kAddressExtension) != 0;
  out.dsap = 0;
  out.ssap = 0;
  std::span<const uint8_t> field = body.subspan(kAddressHeader);
  if (field.size() < sap_bytes(out)) return false;
  if (out.has_dsap) {
    out.dsap = field[0];
    field = field.subspan(1);
  }
  if (out.has_ssap) {
    out.ssap = field[0];
    field = field.subspan(1);
  }
  out.du_len = static_cast<uint8_t>(copy_bounded(field, out.du));
  return true;
}

// A fixed-length frame of `size` bytes whose body starts after the start delimiter.
DecodeResult decode_fixed(std::span<const uint8_t> bytes, size_t size, FrameType type,
                          Telegram& out) {
  if (bytes.size() < size) return kIncomplete;
  out.type = type;
  if (!take_body(bytes.subspan(1, size - 3), bytes[size - 2], bytes[size - 1], out)) {
    return kInvalid;
  }
  return {DecodeStatus::complete, size};
}

// The length header is checked byte by byte as it arrives, so garbage is refused early.
DecodeResult decode_sd2(std::span<const uint8_t> bytes, Telegram& out) {
  const size_t have = bytes.size();
  if (have >= 2 && (bytes[1] < kSd2MinLe || bytes[1] > kSd2MaxLe)) return kInvalid;
  if (have >= 3 && bytes[2] != bytes[1]) return kInvalid;
  if (have >= 4 && bytes[3] != kSd2) return kInvalid;
  if (have < kSd2Head) return kIncomplete;
  const size_t le = bytes[1];
  const size_t size = kSd2Head + le + 2;
  if (have < size) return kIncomplete;
  out.type = FrameType::sd2;
  if (!take_body(bytes.subspan(kSd2Head, le), bytes[size - 2], bytes[size - 1], out)) {
    return kInvalid;
  }
  return {DecodeStatus::complete, size};
}

DecodeResult decode_sd4(std::span<const uint8_t> bytes, Telegram& out) {
  if (bytes.size() < kSd4Size) return kIncomplete;
  if ((bytes[1] | bytes[2]) & kAddressExtension) return kInvalid;
  out = Telegram{};
  out.type = FrameType::sd4;
  out.da = bytes[1];
  out.sa = bytes[2];
  return {DecodeStatus::complete, kSd4Size};
}

// DA SA FC [DSAP] [SSAP] DU; returns the number of bytes written (out has room).
size_t write_body(const Telegram& t, uint8_t* out) {
  uint8_t* p = out;
  *p++ = static_cast<uint8_t>(t.da | (t.has_dsap ? kAddressExtension : 0));
  *p++ = static_cast<uint8_t>(t.sa | (t.has_ssap ? kAddressExtension : 0));
  *p++ = t.fc;
  if (t.has_dsap) *p++ = t.dsap;
  if (t.has_ssap) *p++ = t.ssap;
  p = std::copy_n(t.du.begin(), t.du_len, p);
  return static_cast<size_t>(p - out);
}

// Start bytes, body, FCS, ED.
size_t write_frame(const Telegram& t, std::span<const uint8_t> start, std::span<uint8_t> out) {
  const size_t size = start.size() + kAddressHeader + data_field_size(t) + 2;
  if (out.size() < size) return 0;
  uint8_t* p = std::copy(start.begin(), start.end(), out.data());
  const size_t body = write_body(t, p);
  p[body] = fcs({p, body});
  p[body + 1] = kEd;
  return size;
}

}  // namespace

uint8_t fcs(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  return sum;
}

bool make_telegram(Telegram& out, uint8_t da, uint8_t sa, uint8_t fc, bool with_saps, uint8_t dsap,
                   uint8_t ssap, std::span<const uint8_t> du) {
  if (du.size() + (with_saps ? 2 : 0) > kMaxDataField) return false;
  out = Telegram{};
  out.type = (!with_saps && du.empty()) ? FrameType::sd1 : FrameType::sd2;
  out.da = da;
  out.sa = sa;
  out.fc = fc;
  out.has_dsap = with_saps;
  out.has_ssap = with_saps;
  out.dsap = dsap;
  out.ssap = ssap;
  out.du_len = static_cast<uint8_t>(copy_bounded(du, out.du));
  return true;
}

size_t encode(const Telegram& t, std::span<uint8_t> out) {
  if (t.da > 127 || t.sa > 127 || t.du_len > kMaxDataField) return 0;
  const size_t field = data_field_size(t);
  switch (t.type) {
    case FrameType::sc:
      if (out.empty()) return 0;
      out[0] = kSc;
      return 1;
    case FrameType::sd4:
      if (out.size() < kSd4Size || field != 0) return 0;
      out[0] = kSd4;
      out[1] = t.da;
      out[2] = t.sa;
      return kSd4Size;
    case FrameType::sd1: {
      if (field != 0) return 0;
      const uint8_t start[] = {kSd1};
      return write_frame(t, start, out);
    }
    case FrameType::sd2: {
      const size_t le = kAddressHeader + field;
      if (le < kSd2MinLe || le > kSd2MaxLe) return 0;
      const uint8_t start[] = {kSd2, static_cast<uint8_t>(le), static_cast<uint8_t>(le), kSd2};
      return write_frame(t, start, out);
    }
    case FrameType::sd3: {
      if (field != kSd3DataField) return 0;
      const uint8_t start[] = {kSd3};
      return write_frame(t, start, out);
    }
  }
  return 0;
}

DecodeResult decode(std::span<const uint8_t> bytes, Telegram& out) {
  if (bytes.empty()) return kIncomplete;
  switch (bytes[0]) {
    case kSc:
      out = Telegram{};
      out.type = FrameType::sc;
      return {DecodeStatus::complete, 1};
    case kSd1:
      return decode_fixed(bytes, kSd1Size, FrameType::sd1, out);
    case kSd2:
      return decode_sd2(bytes, out);
    case kSd3:
      return decode_fixed(bytes, kSd3Size, FrameType::sd3, out);
    case kSd4:
      return decode_sd4(bytes, out);
    default:
      return kInvalid;
  }
}

}  // namespace fdl
