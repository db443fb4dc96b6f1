/* SPDX-License-Identifier: Apache-2.0 */
// FDL telegrams as they travel on the line: the frame record, FCS, encoding and decoding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fdl {

// Start delimiters, the end delimiter and the short acknowledge.
inline constexpr uint8_t kSd1 = 0x10;  // fixed length, no data field
inline constexpr uint8_t kSd2 = 0x68;  // variable length data field
inline constexpr uint8_t kSd3 = 0xA2;  // fixed data field of 8 bytes
inline constexpr uint8_t kSd4 = 0xDC;  // token
inline constexpr uint8_t kSc = 0xE5;   // short acknowledge, a single byte
inline constexpr uint8_t kEd = 0x16;

inline constexpr uint8_t kAddressExtension = 0x80;  // in DA / SA: a DSAP / SSAP byte follows
inline constexpr uint8_t kBroadcast = 127;
inline constexpr uint8_t kSd2MinLe = 4;
inline constexpr uint8_t kSd2MaxLe = 249;
inline constexpr size_t kSd3DataField = 8;
inline constexpr size_t kMaxDataField = kSd2MaxLe - 3;  // DSAP, SSAP and DU after DA SA FC
inline constexpr size_t kMaxDu = kMaxDataField - 2;     // DU bytes that fit beside both SAPs
inline constexpr size_t kMaxTelegram = kSd2MaxLe + 6;   // SD LE LEr SD ... FCS ED

enum class FrameType : uint8_t { sd1, sd2, sd3, sd4, sc };

// One telegram. Addresses are kept without the extension bit; has_dsap / has_ssap say whether
// the extension bit was (or is to be) set and the SAP byte is present.
struct Telegram {
  FrameType type = FrameType::sd1;
  uint8_t da = 0;
  uint8_t sa = 0;
  uint8_t fc = 0;
  bool has_dsap = false;
  bool has_ssap = false;
  uint8_t dsap = 0;
  uint8_t ssap = 0;
  uint8_t du_len = 0;
  std::array<uint8_t, kMaxDataField> du{};

  std::span<const uint8_t> data() const { return {du.data(), du_len}; }
};

// Sum of the bytes modulo 256.
uint8_t fcs(std::span<const uint8_t> bytes);

// A telegram with an address header (SD1 when it has neither SAPs nor DU, SD2 otherwise).
// DP uses both SAPs or none. Returns false when the data does not fit.
bool make_telegram(Telegram& out, uint8_t da, uint8_t sa, uint8_t fc, bool with_saps, uint8_t dsap,
                   uint8_t ssap, std::span<const uint8_t> du);

// Writes the telegram's bytes; returns their number, or 0 when the record does not form a
// telegram of its type (SD1 with a data field, SD3 without exactly 8 bytes, ...) or out is
// too small.
size_t encode(const Telegram& telegram, std::span<uint8_t> out);

enum class DecodeStatus : uint8_t {
  complete,    // a whole telegram: `size` bytes
  incomplete,  // what is there may start a telegram; more bytes are needed
  invalid,     // the first byte starts no telegram (garbage, FCS, LE, ED, missing SAP byte)
};

struct DecodeResult {
  DecodeStatus status;
  size_t size;  // bytes of the telegram when complete
};

// Decodes the telegram at the start of bytes. Reads nothing beyond bytes; "incomplete" is only
// answered while fewer than kMaxTelegram bytes are given.
DecodeResult decode(std::span<const uint8_t> bytes, Telegram& out);

}  // namespace fdl
