// SPDX-License-Identifier: Apache-2.0
// The byte-stream parser: what it hands out, what it passes over, how it finds its feet again.
#include "fdl/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "fdl/fdl_bytes.h"

namespace {

using fdl::FrameType;
using fdl::Parser;
using fdl::Telegram;
using fdl_test::Bytes;
using fdl_test::frame;
using fdl_test::sd3;
using fdl_test::token;
using fdl_test::operator+;

constexpr uint8_t kUs = 3;
constexpr uint8_t kOther = 9;

// What the parser hands out for a stream: each telegram as its encoding, to compare whole.
std::vector<Bytes> parse(const Bytes& stream, uint8_t station = kUs) {
  Parser parser(station);
  std::vector<Bytes> found;
  for (uint8_t byte : stream) {
    if (!parser.push(byte)) continue;
    Bytes again(fdl::kMaxTelegram);
    again.resize(fdl::encode(parser.telegram(), again));
    found.push_back(again);
  }
  return found;
}

const Bytes kStatus = frame(kUs, 2, 0x49);
const Bytes kData = frame(kUs, 2, 0x7D, {0xAA, 0x55});
const Bytes kDiag = frame(kUs, 1, 0x5D, {}, true, 60, 62);

TEST(Parser, FindsTelegramsBetweenGarbage) {
  const Bytes stream = Bytes{0x00, 0xFF, 0x16, 0x33} + kStatus + Bytes{0x99} + kData +
                       Bytes{0x16, 0x16} + kDiag + Bytes{0x01};
  EXPECT_EQ(parse(stream), (std::vector<Bytes>{kStatus, kData, kDiag}));
}

TEST(Parser, FindsItsFeetAgainAfterDamagedTelegrams) {
  struct Case {
    const char* what;
    Bytes damaged;
  };
  // kData is 68 05 05 68 03 02 7D AA 55 81 16.
  const Bytes bad_fcs = {0x68, 0x05, 0x05, 0x68, 0x03, 0x02, 0x7D, 0xAA, 0x55, 0x80, 0x16};
  const Bytes bad_ed = {0x68, 0x05, 0x05, 0x68, 0x03, 0x02, 0x7D, 0xAA, 0x55, 0x81, 0x17};
  const Bytes bad_ler = {0x68, 0x05, 0x06, 0x68, 0x03, 0x02, 0x7D, 0xAA, 0x55, 0x81, 0x16};
  const Case cases[] = {
      {"wrong FCS", bad_fcs},
      {"bad end delimiter", bad_ed},
      {"LE differs from LEr", bad_ler},
      {"truncated SD1", {0x10, 0x03, 0x02}},
      {"truncated SD2", {0x68, 0x05, 0x05, 0x68, 0x03, 0x02, 0x7D}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.damaged + kStatus + kDiag), (std::vector<Bytes>{kStatus, kDiag})) << c.what;
  }
}

TEST(Parser, PassesOverTelegramsForOtherStationsWhole) {
  // The other station's DU holds the bytes of a telegram for us: they are data, not a telegram.
  const Bytes for_other = frame(kOther, 2, 0x7D, kStatus);
  const Bytes stream = for_other + frame(kOther, 1, 0x5D, {}, true, 60, 62) +
                       sd3(kOther, 2, 0x7D, Bytes(8, 0x10)) + token(kOther, 2) + kData +
                       token(kUs, 2);
  EXPECT_EQ(parse(stream), (std::vector<Bytes>{kData, token(kUs, 2)}));
}

TEST(Parser, HandsOutBroadcastsAndShortAcknowledges) {
  const Bytes broadcast = frame(fdl::kBroadcast, 1, 0x44, {0x20, 0x00}, true, 58, 62);
  const Bytes stream = broadcast + Bytes{fdl::kSc} + sd3(kUs, 2, 0x7D, Bytes(8, 1));
  EXPECT_EQ(parse(stream),
            (std::vector<Bytes>{broadcast, Bytes{fdl::kSc}, sd3(kUs, 2, 0x7D, Bytes(8, 1))}));
  EXPECT_EQ(parse(kStatus + kData + token(kOther, 1), fdl::kAnyStation).size(), 3u);
}

TEST(Parser, DiscardPartialDropsAHalfTelegram) {
  // A stale SD2 header would otherwise swallow the telegram after it.
  Parser parser(kUs);
  for (uint8_t byte : Bytes{0x68, 0x40, 0x40, 0x68, 0x03}) EXPECT_FALSE(parser.push(byte));
  parser.discard_partial();
  bool found = false;
  for (uint8_t byte : kStatus) found = parser.push(byte);
  EXPECT_TRUE(found);
  EXPECT_EQ(parser.telegram().fc, 0x49);
}

TEST(Parser, SeesTheLineInSyncWithTheFirstValidTelegramForAnyone) {
  Parser parser(kUs);
  for (uint8_t byte : Bytes{0x00, 0x68, 0x11}) parser.push(byte);
  EXPECT_FALSE(parser.in_sync());
  for (uint8_t byte : token(kOther, 1)) parser.push(byte);
  EXPECT_TRUE(parser.in_sync());
}

// Long random streams: garbage (no start delimiters in it), telegrams for us, for others and
// for all, some damaged. Exactly the intact ones for us come out, in order.
TEST(Parser, RandomStreamsGiveExactlyTheIntactTelegramsForUs) {
  std::mt19937 random(20240611);
  auto delimiter = [](uint8_t b) {
    return b == fdl::kSd1 || b == fdl::kSd2 || b == fdl::kSd3 || b == fdl::kSd4 || b == fdl::kSc;
  };
  auto byte_without_delimiters = [&]() {
    for (;;) {
      const uint8_t b = static_cast<uint8_t>(random());
      if (!delimiter(b)) return b;
    }
  };
  const uint8_t destinations[] = {kUs, kOther, fdl::kBroadcast};
  Bytes stream;
  std::vector<Bytes> expected;
  for (int item = 0; item < 2000; ++item) {
    Bytes telegram;
    const uint8_t da = destinations[random() % 3];
    Bytes du(random() % 30);
    for (uint8_t& b : du) b = byte_without_delimiters();
    switch (random() % 6) {
      case 0:
        for (int n = static_cast<int>(random() % 8); n >= 0; --n) {
          stream.push_back(byte_without_delimiters());
        }
        continue;
      case 1:
        telegram = frame(da, 1, 0x5D);
        break;
      case 2:
        telegram = frame(da, 2, 0x7D, du, random() % 2 == 0, 60, 62);
        break;
      case 3:
        du.resize(8);
        telegram = sd3(da, 1, 0x6D, du);
        break;
      case 4:
        telegram = da == fdl::kBroadcast ? Bytes{fdl::kSc} : token(da, 2);
        break;
      case 5:  // damaged end delimiter: never handed out (nor, here, any telegram inside it)
        telegram = frame(da, 2, 0x7D, du, true, 51, 51);
        telegram.back() = 0x17;
        if (std::none_of(telegram.begin() + 4, telegram.end(), delimiter)) {
          stream.insert(stream.end(), telegram.begin(), telegram.end());
        }
        continue;
    }
    stream.insert(stream.end(), telegram.begin(), telegram.end());
    if (telegram[0] == fdl::kSc || da != kOther) expected.push_back(telegram);
  }
  EXPECT_EQ(parse(stream), expected);
}

// The fuzzing entry point over arbitrary bytes, as a fuzzer starts: it must simply survive.
TEST(Parser, ParseBytesTakesAnyInput) {
  std::mt19937 random(7);
  Bytes noise(1 << 16);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  fdl::parse_bytes(noise.data(), noise.size());
  EXPECT_EQ(fdl::parse_bytes(nullptr, 0), 0u);
  const Bytes two = kStatus + kDiag;
  EXPECT_EQ(fdl::parse_bytes(two.data(), two.size()), 2u);
}

}  // namespace
