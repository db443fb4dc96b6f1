// SPDX-License-Identifier: Apache-2.0
// The segment's schedule: what one endpoint sends reaches the others a character time after
// each character starts, in the wire's order; characters of two senders that overlap arrive
// garbled at every endpoint, however the senders' characters line up.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "fdlbus/segment.h"

namespace {

using fdlbus::Clock;

struct Send {
  size_t from;
  std::vector<uint8_t> bytes;
  int at_quarters;  // of a character time, from the start
};

struct Arrival {
  uint8_t byte;
  size_t from;
  bool garbled;
  bool operator==(const Arrival&) const = default;
};

struct Case {
  const char* name;
  std::vector<Send> sends;
  std::vector<Arrival> arrivals;
  uint64_t garbled;
};

const Case kCases[] = {
    {"one sender",
     {{0, {0x10, 0x05, 0x01}, 0}},
     {{0x10, 0, false}, {0x05, 0, false}, {0x01, 0, false}},
     0},
    {"a reply after the request",
     {{0, {0xA1, 0xA2}, 0}, {1, {0xE5}, 8}},
     {{0xA1, 0, false}, {0xA2, 0, false}, {0xE5, 1, false}},
     0},
    {"a sender's second write follows its first",
     {{0, {0xA1, 0xA2}, 0}, {0, {0xA3}, 1}},
     {{0xA1, 0, false}, {0xA2, 0, false}, {0xA3, 0, false}},
     0},
    {"two at once, the same telegram",
     {{0, {0xE5}, 0}, {1, {0xE5}, 0}},
     {{fdlbus::kGarbled, 0, true}},
     2},
    {"one starts in the other's second character",
     {{0, {0x68, 0x05, 0x05, 0x68}, 0}, {1, {0xE5}, 6}},
     {{0x68, 0, false}, {fdlbus::kGarbled, 0, true}, {fdlbus::kGarbled, 0, true}, {0x68, 0, false}},
     3},
    {"a third sender into a garbled character",
     {{0, {0x10}, 0}, {1, {0x20}, 1}, {2, {0x30}, 2}},
     {{fdlbus::kGarbled, 0, true}},
     3},
};

class SegmentCases : public testing::TestWithParam<Case> {};

TEST_P(SegmentCases, ArrivesAsTheWireCarriesIt) {
  const Case& c = GetParam();
  fdlbus::Segment segment(9600, 3);
  const Clock::time_point start = Clock::now();
  for (const Send& send : c.sends)
    segment.send(send.from, send.bytes, start + segment.character_time() * send.at_quarters / 4);

  // Nothing arrives before its last bit is on the wire.
  const auto first = segment.next_due();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(segment.take_due(*first - Clock::duration(1)).empty());

  std::vector<Arrival> arrivals;
  Clock::time_point last = start;
  for (const fdlbus::Character& ch : segment.take_due(start + segment.character_time() * 100)) {
    EXPECT_GE(ch.start, last);
    last = ch.start;
    arrivals.push_back({ch.byte, ch.from, ch.garbled});
  }
  EXPECT_EQ(arrivals, c.arrivals);
  EXPECT_EQ(segment.garbled(), c.garbled);
  EXPECT_FALSE(segment.next_due().has_value());
}

INSTANTIATE_TEST_SUITE_P(Segment, SegmentCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// A run arrives whole when its last character has, however late it is taken: a reader that
// got its first character on time and the rest later would take the pause for the line falling
// idle and drop the telegram. A flood's run arrives a piece at a time.
TEST(Segment, ARunArrivesWholeAtItsEnd) {
  fdlbus::Segment segment(187500, 2);
  const Clock::duration c = segment.character_time();
  const Clock::time_point start = Clock::now();
  segment.send(0, std::vector<uint8_t>{0xDC, 0x02, 0x01}, start);
  ASSERT_TRUE(segment.next_due().has_value());
  EXPECT_EQ(*segment.next_due(), start + 3 * c);
  EXPECT_TRUE(segment.take_due(start + c).empty());
  EXPECT_TRUE(segment.take_due(start + 3 * c - Clock::duration(1)).empty());
  EXPECT_EQ(segment.take_due(start + 40 * c).size(), 3u);

  // A write while the run is still on the wire goes on with it; one after a pause is another.
  const Clock::time_point later = start + 100 * c;
  segment.send(1, std::vector<uint8_t>(2, 0x55), later);
  segment.send(1, std::vector<uint8_t>(2, 0x66), later + c);
  segment.send(1, std::vector<uint8_t>{0x77}, later + 10 * c);
  EXPECT_TRUE(segment.take_due(later + 3 * c).empty());
  EXPECT_EQ(segment.take_due(later + 4 * c).size(), 4u);
  EXPECT_EQ(segment.take_due(later + 11 * c).size(), 1u);

  const Clock::time_point flood = start + 200 * c;
  segment.send(1, std::vector<uint8_t>(fdlbus::kRunPiece + 10, 0x01), flood);
  EXPECT_EQ(*segment.next_due(), flood + static_cast<int>(fdlbus::kRunPiece) * c);
  EXPECT_EQ(segment.take_due(*segment.next_due()).size(), fdlbus::kRunPiece);
  EXPECT_EQ(segment.take_due(flood + 1000 * c).size(), 10u);
  EXPECT_FALSE(segment.next_due().has_value());
}

// A sender's characters reach beyond now by their wire time: what holds up a flood.
TEST(Segment, BacklogIsTheWireTimeStillToGo) {
  fdlbus::Segment segment(19200, 2);
  const Clock::time_point now = Clock::now();
  segment.send(1, std::vector<uint8_t>(10, 0x55), now);
  EXPECT_EQ(segment.backlog(1, now), segment.character_time() * 10);
  EXPECT_EQ(segment.backlog(0, now), Clock::duration::zero());
  EXPECT_EQ(segment.backlog(1, now + segment.character_time() * 20), Clock::duration::zero());
}

}  // namespace
