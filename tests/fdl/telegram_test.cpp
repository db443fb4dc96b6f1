// SPDX-License-Identifier: Apache-2.0
// Telegrams from bytes and back: each frame type, and what makes bytes no telegram.
#include "fdl/telegram.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using fdl::DecodeStatus;
using fdl::FrameType;
using fdl::Telegram;
using Bytes = std::vector<uint8_t>;

struct FrameCase {
  const char* name;
  Bytes bytes;
  FrameType type;
  uint8_t da, sa, fc;
  bool saps;
  uint8_t dsap, ssap;
  Bytes du;
};

const FrameCase kFrames[] = {
    {"SD1 FDL status request",
     {0x10, 0x03, 0x02, 0x49, 0x4E, 0x16},
     FrameType::sd1,
     3,
     2,
     0x49,
     false,
     0,
     0,
     {}},
    {"SD1 FDL status reply",
     {0x10, 0x02, 0x03, 0x00, 0x05, 0x16},
     FrameType::sd1,
     2,
     3,
     0x00,
     false,
     0,
     0,
     {}},
    {"SD2 with SAPs, no DU",
     {0x68, 0x05, 0x05, 0x68, 0x83, 0x81, 0x7D, 0x3C, 0x3E, 0xFB, 0x16},
     FrameType::sd2,
     3,
     1,
     0x7D,
     true,
     0x3C,
     0x3E,
     {}},
    {"SD2 without SAPs",
     {0x68, 0x05, 0x05, 0x68, 0x03, 0x02, 0x7D, 0xAA, 0x55, 0x81, 0x16},
     FrameType::sd2,
     3,
     2,
     0x7D,
     false,
     0,
     0,
     {0xAA, 0x55}},
    {"SD3",
     {0xA2, 0x03, 0x02, 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 0xA6, 0x16},
     FrameType::sd3,
     3,
     2,
     0x7D,
     false,
     0,
     0,
     {1, 2, 3, 4, 5, 6, 7, 8}},
    {"SD4 token", {0xDC, 0x05, 0x02}, FrameType::sd4, 5, 2, 0, false, 0, 0, {}},
    {"short acknowledge", {0xE5}, FrameType::sc, 0, 0, 0, false, 0, 0, {}},
};

class Frames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Frames, DecodeThenEncodeGivesTheSameBytes) {
  const FrameCase& c = GetParam();
  Telegram t;
  const fdl::DecodeResult result = fdl::decode(c.bytes, t);
  ASSERT_EQ(result.status, DecodeStatus::complete);
  EXPECT_EQ(result.size, c.bytes.size());
  EXPECT_EQ(t.type, c.type);
  EXPECT_EQ(t.da, c.da);
  EXPECT_EQ(t.sa, c.sa);
  EXPECT_EQ(t.fc, c.fc);
  EXPECT_EQ(t.has_dsap, c.saps);
  EXPECT_EQ(t.has_ssap, c.saps);
  EXPECT_EQ(t.dsap, c.dsap);
  EXPECT_EQ(t.ssap, c.ssap);
  EXPECT_EQ(Bytes(t.data().begin(), t.data().end()), c.du);

  Bytes out(fdl::kMaxTelegram);
  out.resize(fdl::encode(t, out));
  EXPECT_EQ(out, c.bytes);
}

// Every proper prefix is only the beginning of the telegram, and nothing past it is needed.
TEST_P(Frames, PrefixesAreIncomplete) {
  const FrameCase& c = GetParam();
  for (size_t n = 1; n < c.bytes.size(); ++n) {
    const Bytes prefix(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    Telegram t;
    EXPECT_EQ(fdl::decode(prefix, t).status, DecodeStatus::incomplete) << n << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Telegram, Frames, ::testing::ValuesIn(kFrames), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

struct BadCase {
  const char* what;
  Bytes bytes;
};

const BadCase kBad[] = {
    {"SD1 FCS off by one", {0x10, 0x03, 0x02, 0x49, 0x4F, 0x16}},
    {"SD1 bad end delimiter", {0x10, 0x03, 0x02, 0x49, 0x4E, 0x17}},
    {"SD1 with an extension bit", {0x10, 0x83, 0x02, 0x49, 0xCE, 0x16}},
    {"SD2 LE differs from LEr", {0x68, 0x05, 0x06, 0x68}},
    {"SD2 LE below 4", {0x68, 0x03}},
    {"SD2 LE above 249", {0x68, 0xFA}},
    {"SD2 second start delimiter wrong", {0x68, 0x05, 0x05, 0x69}},
    {"SD2 FCS wrong", {0x68, 0x05, 0x05, 0x68, 0x03, 0x02, 0x7D, 0xAA, 0x55, 0x82, 0x16}},
    {"SD2 bad end delimiter", {0x68, 0x05, 0x05, 0x68, 0x03, 0x02, 0x7D, 0xAA, 0x55, 0x81, 0x00}},
    {"SD2 announces two SAPs, holds one byte",
     {0x68, 0x04, 0x04, 0x68, 0x83, 0x82, 0x7D, 0x3C, 0xBE, 0x16}},
    {"SD3 FCS wrong", {0xA2, 0x03, 0x02, 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 0xA7, 0x16}},
    {"SD4 with an extension bit", {0xDC, 0x85, 0x02}},
    {"no start delimiter", {0x00}},
};

TEST(Telegram, DamagedBytesAreNoTelegram) {
  for (const BadCase& c : kBad) {
    Telegram t;
    EXPECT_EQ(fdl::decode(c.bytes, t).status, DecodeStatus::invalid) << c.what;
  }
}

TEST(Telegram, EncodeRefusesRecordsThatFormNoTelegram) {
  Telegram sd1;
  sd1.type = FrameType::sd1;
  sd1.du_len = 1;
  Telegram sd3;
  sd3.type = FrameType::sd3;
  sd3.du_len = 7;
  Telegram high_address;
  high_address.da = 128;
  Bytes out(fdl::kMaxTelegram);
  EXPECT_EQ(fdl::encode(sd1, out), 0u);
  EXPECT_EQ(fdl::encode(sd3, out), 0u);
  EXPECT_EQ(fdl::encode(high_address, out), 0u);

  Telegram small;
  ASSERT_TRUE(fdl::make_telegram(small, 3, 2, 0x7D, false, 0, 0, Bytes{1, 2}));
  Bytes ten(10);
  EXPECT_EQ(fdl::encode(small, ten), 0u) << "11 bytes do not fit into 10";
}

TEST(Telegram, LongestDataFieldsFitAndOneMoreDoesNot) {
  Telegram t;
  ASSERT_TRUE(fdl::make_telegram(t, 3, 2, 0x7D, true, 0x3C, 0x3E, Bytes(fdl::kMaxDu, 0x5A)));
  Bytes out(fdl::kMaxTelegram);
  out.resize(fdl::encode(t, out));
  ASSERT_EQ(out.size(), fdl::kMaxTelegram);
  EXPECT_EQ(out[1], 249);
  Telegram back;
  EXPECT_EQ(fdl::decode(out, back).status, DecodeStatus::complete);
  EXPECT_EQ(back.du_len, fdl::kMaxDu);

  EXPECT_FALSE(fdl::make_telegram(t, 3, 2, 0x7D, true, 0x3C, 0x3E, Bytes(fdl::kMaxDu + 1)));
  EXPECT_TRUE(fdl::make_telegram(t, 3, 2, 0x7D, false, 0, 0, Bytes(fdl::kMaxDu + 2)));
}

}  // namespace
