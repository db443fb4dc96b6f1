// SPDX-License-Identifier: Apache-2.0
// The token ring of a master: token frames, the LAS, a lost token, a master joining through the
// GAP and one leaving, two masters alternating, rotation and hold time.
#include "fdl/token_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fdl/fdl_bytes.h"
#include "fdl/token_bus.h"

namespace fdl {

// gtest shows an action in words.
void PrintTo(const TokenAction& a, std::ostream* out) {
  static constexpr const char* kWhat[] = {"stay_silent", "pass_token", "request_status",
                                          "reply_status", "use_token"};
  *out << kWhat[static_cast<int>(a.what)] << " station " << int{a.station} << " type "
       << static_cast<int>(a.type) << " until " << a.until;
}

}  // namespace fdl

namespace {

using fdl::GapStatus;
using fdl::StationType;
using fdl::TokenAction;
using fdl::TokenDo;
using fdl::TokenRing;
using fdl::TokenState;
using fdl_test::Bytes;
using fdl_test::TokenBus;
using Lines = std::vector<std::string>;

constexpr uint32_t kTsl = 100;

fdl::TokenConfig config_of(uint8_t address, uint32_t ttr = 2000, uint8_t hsa = 126) {
  fdl::TokenConfig config;
  config.address = address;
  config.tsl = kTsl;
  config.ttr = ttr;
  config.hsa = hsa;
  return config;
}

fdl::Telegram telegram(const Bytes& bytes) {
  fdl::Telegram t;
  EXPECT_EQ(fdl::decode(bytes, t).status, fdl::DecodeStatus::complete);
  return t;
}

std::vector<uint8_t> members(const fdl::ActiveStations& las) {
  std::vector<uint8_t> out;
  for (uint8_t a = 0; a < fdl::kStationCount; ++a)
    if (las.contains(a)) out.push_back(a);
  return out;
}

// Where `expected` begins as a run of consecutive lines in `lines`, or lines.size().
size_t find_run(const Lines& lines, const Lines& expected) {
  for (size_t i = 0; i + expected.size() <= lines.size(); ++i)
    if (Lines(lines.begin() + static_cast<std::ptrdiff_t>(i),
              lines.begin() + static_cast<std::ptrdiff_t>(i + expected.size())) == expected)
      return i;
  return lines.size();
}

Lines last(const Lines& lines, size_t n) {
  return {lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())), lines.end()};
}

TEST(TokenFrames, EachActionGoesOutAsItsFrame) {
  const TokenRing ring(config_of(2));
  const struct {
    TokenAction action;
    Bytes bytes;
  } cases[] = {
      {{TokenDo::pass_token, 5}, {0xDC, 0x05, 0x02}},
      {{TokenDo::pass_token, 2}, {0xDC, 0x02, 0x02}},  // a lone master passes to itself
      {{TokenDo::request_status, 7}, {0x10, 0x07, 0x02, 0x49, 0x52, 0x16}},
      {{TokenDo::reply_status, 1, StationType::master_not_ready},
       {0x10, 0x01, 0x02, 0x10, 0x13, 0x16}},
      {{TokenDo::reply_status, 1, StationType::master_ready}, {0x10, 0x01, 0x02, 0x20, 0x23, 0x16}},
      {{TokenDo::reply_status, 1, StationType::master_in_ring},
       {0x10, 0x01, 0x02, 0x30, 0x33, 0x16}},
      {{TokenDo::use_token, 0, StationType::slave, 500}, {}},
      {{TokenDo::stay_silent}, {}},
  };
  for (const auto& c : cases) {
    Bytes out(fdl::kMaxTelegram);
    out.resize(ring.frame(c.action, out));
    EXPECT_EQ(out, c.bytes) << "action " << static_cast<int>(c.action.what) << " to "
                            << int{c.action.station};
  }
  // The station type travels in bits 4 and 5 of the answer's FC, beside the response code.
  EXPECT_EQ(fdl::station_type(0x30), StationType::master_in_ring);
  EXPECT_EQ(fdl::station_type(0x09), StationType::slave);
  EXPECT_EQ(fdl::status_fc(StationType::master_ready, fdl::ResponseCode::nr), 0x29);
}

TEST(ActiveStations, TokensHeardMakeTheRing) {
  const struct {
    std::vector<std::pair<uint8_t, uint8_t>> tokens;  // SA, DA
    std::vector<uint8_t> ring;
    uint8_t after_first, before_first;  // next and previous of the ring's first member
  } cases[] = {
      {{{1, 5}}, {1, 5}, 5, 5},
      {{{1, 5}, {5, 9}, {9, 1}}, {1, 5, 9}, 5, 9},
      {{{1, 5}, {5, 9}, {9, 1}, {1, 9}}, {1, 9}, 9, 9},                  // 5 passed over: gone
      {{{1, 5}, {5, 9}, {9, 1}, {3, 3}}, {3}, 3, 3},                     // a lone master or a claim
      {{{0, 120}, {120, 126}, {126, 0}, {120, 2}}, {2, 120}, 120, 120},  // over 126, 0 and 1
      {{{7, 7}, {7, 7}}, {7}, 7, 7},
  };
  for (const auto& c : cases) {
    fdl::ActiveStations las;
    for (const auto& [sa, da] : c.tokens) las.token_heard(sa, da);
    EXPECT_EQ(members(las), c.ring);
    EXPECT_EQ(las.next(c.ring.front()), c.after_first);
    EXPECT_EQ(las.previous(c.ring.front()), c.before_first);
  }
  // An address that is not in the ring has its place all the same.
  fdl::ActiveStations las;
  las.token_heard(10, 20);
  EXPECT_EQ(las.next(15), 20);
  EXPECT_EQ(las.previous(15), 10);
  EXPECT_EQ(las.next(25), 10);
}

// A station listening at address 7 hears tokens and is then asked for its status by master 1.
TEST(TokenRingListen, TwoRotationsAlikeCompleteTheLas) {
  const struct {
    std::vector<std::pair<uint8_t, uint8_t>> tokens;
    TokenState state;
    StationType answer;
    std::vector<uint8_t> las;
  } cases[] = {
      {{}, TokenState::listen_token, StationType::master_not_ready, {}},
      {{{1, 1}, {1, 1}}, TokenState::listen_token, StationType::master_not_ready, {1}},
      {{{1, 1}, {1, 1}, {1, 1}}, TokenState::active_idle, StationType::master_ready, {1}},
      {{{1, 5}, {5, 1}, {1, 5}, {5, 1}},
       TokenState::listen_token,
       StationType::master_not_ready,
       {1, 5}},
      {{{1, 5}, {5, 1}, {1, 5}, {5, 1}, {1, 5}},
       TokenState::active_idle,
       StationType::master_ready,
       {1, 5}},
      // The ring changed during the second rotation: one more is needed.
      {{{1, 5}, {5, 1}, {1, 3}, {3, 5}, {5, 1}, {1, 3}},
       TokenState::listen_token,
       StationType::master_not_ready,
       {1, 3, 5}},
      {{{1, 5}, {5, 1}, {1, 3}, {3, 5}, {5, 1}, {1, 3}, {3, 5}, {5, 1}, {1, 3}},
       TokenState::active_idle,
       StationType::master_ready,
       {1, 3, 5}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    TokenRing ring(config_of(7));
    ring.start(0);
    uint64_t t = 0;
    for (const auto& [sa, da] : c.tokens) ring.heard(telegram(fdl_test::token(da, sa)), t += 100);
    EXPECT_EQ(ring.state(), c.state) << "case " << i;
    EXPECT_EQ(members(ring.las()), c.las) << "case " << i;
    EXPECT_FALSE(ring.in_ring()) << "case " << i;
    const TokenAction reply = ring.heard(telegram(fdl_test::frame(7, 1, 0x49)), t += 100);
    EXPECT_EQ(reply, (TokenAction{TokenDo::reply_status, 1, c.answer, 0})) << "case " << i;
  }
}

TEST(TokenRingListen, ItsOwnAddressInAnotherTokenTakesItOffTheBus) {
  TokenRing ring(config_of(7));
  ring.start(0);
  ring.heard(telegram(fdl_test::token(9, 7)), 100);
  EXPECT_EQ(ring.state(), TokenState::offline);
  EXPECT_TRUE(ring.duplicate_address());
  EXPECT_EQ(ring.idle(1'000'000), TokenAction{});
  EXPECT_EQ(ring.heard(telegram(fdl_test::frame(7, 1, 0x49)), 1'000'100), TokenAction{});
}

// 127 is the broadcast address, no station's: a token from or to it is nobody's token, heard
// in any state.
TEST(TokenRingListen, ATokenWithTheBroadcastAddressIsIgnored) {
  const std::pair<uint8_t, uint8_t> tokens[] = {{127, 1}, {1, 127}, {127, 127}, {127, 7}};
  for (const auto& [sa, da] : tokens) {
    TokenRing ring(config_of(7));
    ring.start(0);
    uint64_t t = 0;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(ring.heard(telegram(fdl_test::token(da, sa)), t += 100), TokenAction{});
    EXPECT_EQ(ring.state(), TokenState::listen_token);
    EXPECT_EQ(members(ring.las()), std::vector<uint8_t>{});
    // In the ring of 1 and 3 as well.
    for (int i = 0; i < 3; ++i) {
      ring.heard(telegram(fdl_test::token(3, 1)), t += 100);
      ring.heard(telegram(fdl_test::token(1, 3)), t += 100);
    }
    ASSERT_EQ(ring.state(), TokenState::active_idle);
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(ring.heard(telegram(fdl_test::token(da, sa)), t += 100), TokenAction{});
    EXPECT_EQ(members(ring.las()), (std::vector<uint8_t>{1, 3}));
    EXPECT_EQ(ring.heard(telegram(fdl_test::frame(7, 127, 0x49)), t += 100), TokenAction{});
  }
}

// Station 5 knows the ring 1, 3 (and itself about to enter between 3 and 1): the token from its
// predecessor 3 is taken at once, one from another station only when that station repeats it.
TEST(TokenRingReceive, ATokenFromAnotherThanThePredecessorIsTakenWhenRepeated) {
  const struct {
    std::vector<uint8_t> senders;
    size_t taken_at;  // index of the token taken; senders.size() for none
  } cases[] = {
      {{3}, 0}, {{1, 1}, 1}, {{1}, 1}, {{1, 2, 2}, 2}, {{2, 1, 1}, 2},
  };
  for (const auto& c : cases) {
    TokenRing ring(config_of(5));
    ring.start(0);
    uint64_t t = 0;
    for (int i = 0; i < 3; ++i) {
      ring.heard(telegram(fdl_test::token(3, 1)), t += 100);
      ring.heard(telegram(fdl_test::token(1, 3)), t += 100);
    }
    ASSERT_EQ(ring.state(), TokenState::active_idle);
    size_t taken = c.senders.size();
    for (size_t i = 0; i < c.senders.size() && taken == c.senders.size(); ++i) {
      const TokenAction a = ring.heard(telegram(fdl_test::token(5, c.senders[i])), t += 100);
      if (a.what == TokenDo::use_token) taken = i;
    }
    EXPECT_EQ(taken, c.taken_at) << "first sender " << int{c.senders.front()};
    EXPECT_EQ(ring.in_ring(), taken != c.senders.size());
    if (taken != c.senders.size()) {
      EXPECT_EQ(ring.previous_station(), c.senders[taken]);
    }
  }
}

// Nothing on the line: after its time-out the station sends the token to itself twice and holds
// it. The time-out grows with the address, so the lowest address claims first.
TEST(TokenRingClaim, ALostTokenIsClaimedAfterTheTimeOutOfTheAddress) {
  const struct {
    uint8_t address;
    uint64_t timeout;  // bit times at a slot time of 100
  } cases[] = {{0, 600}, {1, 800}, {2, 1000}, {10, 2600}, {126, 25800}};
  for (const auto& c : cases) {
    TokenRing ring(config_of(c.address));
    ring.start(1000);
    EXPECT_EQ(ring.deadline(), 1000 + c.timeout);
    EXPECT_EQ(ring.idle(1000 + c.timeout - 1), TokenAction{}) << int{c.address};
    const uint64_t claim = 1000 + c.timeout;
    EXPECT_EQ(ring.idle(claim), (TokenAction{TokenDo::pass_token, c.address})) << int{c.address};
    const uint64_t first_end = claim + 33 + 33;  // TSYN and three characters
    EXPECT_EQ(ring.deadline(), first_end);
    EXPECT_EQ(ring.idle(first_end), (TokenAction{TokenDo::pass_token, c.address}));
    const uint64_t second_end = first_end + 66;
    const TokenAction hold = ring.idle(second_end);
    EXPECT_EQ(hold.what, TokenDo::use_token) << int{c.address};
    EXPECT_EQ(hold.until, second_end + 2000) << "the first hold has the whole TTR";
    EXPECT_TRUE(ring.in_ring());
    EXPECT_EQ(members(ring.las()), std::vector<uint8_t>{c.address});
  }
  // Any telegram on the line starts the time-out again.
  TokenRing ring(config_of(1));
  ring.start(0);
  ring.heard(telegram(fdl_test::frame(20, 30, 0x6D)), 700);
  EXPECT_EQ(ring.idle(800), TokenAction{});
  EXPECT_EQ(ring.deadline(), 1500u);
  // So does its own answer, which ends TSYN and six characters after the request.
  EXPECT_EQ(ring.heard(telegram(fdl_test::frame(1, 4, 0x49)), 1000).what, TokenDo::reply_status);
  EXPECT_EQ(ring.idle(1001), TokenAction{});
  EXPECT_EQ(ring.deadline(), 1000u + 99 + 800);
}

// A token of another station, or a request of another master, while this one claims or holds
// the token: two tokens are on the bus, and this station gives its own up and listens again.
TEST(TokenRingClaim, ASecondTokenEndsTheHold) {
  enum class When { claiming, holding, asking_the_gap, passing_to_itself };
  struct Second {
    const char* what;
    fdl_test::Bytes frame;
  };
  const Second seconds[] = {{"a token", fdl_test::token(1, 0)},
                            {"a request to a slave", fdl_test::frame(20, 1, 0x6D)},
                            {"a GAP's status request", fdl_test::frame(4, 1, 0x49)}};
  for (const Second& second : seconds)
    for (const When when :
         {When::claiming, When::holding, When::asking_the_gap, When::passing_to_itself}) {
      TokenRing ring(config_of(2));
      ring.start(0);
      uint64_t t = 1000;  // the time-out of address 2
      ASSERT_EQ(ring.idle(t).what, TokenDo::pass_token);
      if (when != When::claiming) {
        ring.idle(t += 66);
        ASSERT_EQ(ring.idle(t += 66).what, TokenDo::use_token);
      }
      if (when == When::asking_the_gap) {
        ASSERT_EQ(ring.release(t).what, TokenDo::request_status);
      }
      if (when == When::passing_to_itself) {
        ring.release(t);
        ring.idle(t += 200);  // no answer from GAP address 3
        ASSERT_EQ(ring.next_station(), 2);
      }
      EXPECT_TRUE(ring.holds_token());
      EXPECT_EQ(ring.heard(telegram(second.frame), t += 10), TokenAction{});
      EXPECT_EQ(ring.state(), TokenState::listen_token)
          << static_cast<int>(when) << ", " << second.what;
      EXPECT_FALSE(ring.holds_token());
      EXPECT_EQ(ring.idle(t + 1).what, TokenDo::stay_silent);
      EXPECT_EQ(members(ring.las()), std::vector<uint8_t>{}) << "the ring is learnt afresh";
    }
}

TEST(TokenRingBus, AfterALostTokenTheLowestAddressClaimsAndTakesTheOthersIn) {
  TokenBus bus;
  bus.add_master(4);
  bus.add_master(2);
  bus.add_master(6);
  ASSERT_TRUE(bus.run(200'000));
  const Lines lines = bus.capture();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 2), (Lines{"2>2 token", "2>2 token"}));
  EXPECT_LT(find_run(lines, {"2>4 status?", "4>2 ready", "2>4 token"}), lines.size());
  EXPECT_LT(find_run(lines, {"4>6 status?", "6>4 ready", "4>6 token"}), lines.size());
  EXPECT_EQ(last(bus.tokens(), 3).size(), 3u);
  const Lines ring = last(bus.tokens(), 6);
  EXPECT_LT(find_run(ring, {"2>4 token", "4>6 token", "6>2 token"}), ring.size()) << ring.back();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(members(bus.master(i).ring.las()), (std::vector<uint8_t>{2, 4, 6}));
    EXPECT_TRUE(bus.master(i).ring.in_ring());
  }
  EXPECT_EQ(bus.master(0).ring.previous_station(), 2);
  EXPECT_EQ(bus.master(0).ring.next_station(), 6);
}

TEST(TokenRingBus, ANewMasterJoinsThroughTheGapUpdate) {
  TokenBus bus;
  bus.add_slave(3);
  bus.add_slave(4);
  TokenBus::Master& first = bus.add_master(1);
  ASSERT_TRUE(bus.run(100'000));
  EXPECT_EQ(members(first.ring.las()), std::vector<uint8_t>{1});
  // The GAP of a lone master is every other address up to HSA, and address 0.
  EXPECT_EQ(first.ring.gap_status(3), GapStatus::slave);
  EXPECT_EQ(first.ring.gap_status(4), GapStatus::slave);
  EXPECT_EQ(first.ring.gap_status(2), GapStatus::no_answer);
  EXPECT_EQ(first.ring.gap_status(0), GapStatus::no_answer);

  const size_t mark = bus.captured();
  TokenBus::Master& second = bus.add_master(6);
  ASSERT_TRUE(bus.run(bus.now() + 200'000));
  const Lines lines = bus.capture(mark);
  // While it listens it is not ready; once the LAS is complete it enters at its place.
  const size_t joined = find_run(lines, {"1>6 status?", "6>1 ready", "1>6 token"});
  ASSERT_LT(joined, lines.size());
  const Lines after = Lines(lines.begin() + static_cast<std::ptrdiff_t>(joined + 3), lines.end());
  EXPECT_LT(find_run(after, {"6>1 token"}), after.size());
  EXPECT_EQ(find_run(after, {"1>6 status?"}), after.size()) << "6 is in the ring, not in the GAP";
  for (const TokenBus::Master* m : {&first, &second}) {
    EXPECT_EQ(members(m->ring.las()), (std::vector<uint8_t>{1, 6}));
    EXPECT_TRUE(m->ring.in_ring());
  }
  EXPECT_EQ(second.ring.previous_station(), 1);
  EXPECT_EQ(second.ring.next_station(), 1);
  // The GAP of 6 runs from 7 through HSA (10) to 0; slaves 3 and 4 are in the GAP of 1.
  EXPECT_EQ(second.ring.gap_status(7), GapStatus::no_answer);
  EXPECT_EQ(second.ring.gap_status(0), GapStatus::no_answer);
  EXPECT_EQ(second.ring.gap_status(3), GapStatus::unknown);
}

TEST(TokenRingBus, AMasterThatLeavesIsPassedOver) {
  TokenBus bus;
  TokenBus::Master& one = bus.add_master(1);
  TokenBus::Master& five = bus.add_master(5);
  TokenBus::Master& nine = bus.add_master(9);
  ASSERT_TRUE(bus.run(200'000));
  ASSERT_EQ(members(one.ring.las()), (std::vector<uint8_t>{1, 5, 9}));
  ASSERT_TRUE(bus.run_to("5>9 token", bus.now() + 100'000));
  five.on = false;
  const size_t mark = bus.captured();
  ASSERT_TRUE(bus.run(bus.now() + 100'000));
  const Lines tokens = bus.tokens(mark);
  // 1 passes to 5, repeats twice, then passes to 9; 9 takes a token from another than its
  // predecessor 5 only when it comes again.
  const Lines expected = {"9>1 token", "1>5 token", "1>5 token", "1>5 token",
                          "1>9 token", "1>9 token", "9>1 token"};
  ASSERT_GE(tokens.size(), expected.size());
  EXPECT_EQ(Lines(tokens.begin(), tokens.begin() + 7), expected);
  const Lines ring = last(tokens, 4);
  EXPECT_EQ(ring[0] == "1>9 token" ? ring : Lines(ring.begin() + 1, ring.end()),
            ring[0] == "1>9 token" ? (Lines{"1>9 token", "9>1 token", "1>9 token", "9>1 token"})
                                   : (Lines{"1>9 token", "9>1 token", "1>9 token"}));
  for (const TokenBus::Master* m : {&one, &nine})
    EXPECT_EQ(members(m->ring.las()), (std::vector<uint8_t>{1, 9}));
  EXPECT_EQ(one.ring.gap_status(5), GapStatus::no_answer);
  EXPECT_EQ(nine.ring.previous_station(), 1);
}

TEST(TokenRingBus, TwoMastersAlternate) {
  TokenBus bus;
  TokenBus::Master& a = bus.add_master(1);
  TokenBus::Master& b = bus.add_master(2);
  ASSERT_TRUE(bus.run(100'000));
  const uint64_t holds_a = a.holds;
  const uint64_t holds_b = b.holds;
  const size_t mark = bus.captured();
  ASSERT_TRUE(bus.run(bus.now() + 50'000));
  const Lines tokens = bus.tokens(mark);
  ASSERT_GE(tokens.size(), 10u);
  for (size_t i = 1; i < tokens.size(); ++i)
    EXPECT_NE(tokens[i], tokens[i - 1]) << "token " << i << " repeated: " << tokens[i];
  for (const std::string& token : tokens)
    EXPECT_TRUE(token == "1>2 token" || token == "2>1 token") << token;
  // Every hold carries the master's own requests.
  EXPECT_GE(a.holds - holds_a + b.holds - holds_b, tokens.size() - 1);
  EXPECT_LE(a.holds - holds_a, b.holds - holds_b + 1);
  EXPECT_LE(b.holds - holds_b, a.holds - holds_a + 1);
  EXPECT_EQ(a.ring.next_station(), 2);
  EXPECT_EQ(b.ring.next_station(), 1);
  EXPECT_EQ(a.ring.previous_station(), 2);
  EXPECT_EQ(b.ring.previous_station(), 1);
}

// A lone master at address 0 with HSA 0 (no GAP) holds the token for `hold` bit times; the
// token to itself takes 66 more, so the real rotation is hold + 66.
TEST(TokenRingTime, TheHoldTimeIsTheTargetRotationLessTheRealOne) {
  const struct {
    uint64_t hold;
    uint64_t trr;
    int64_t tth;
    uint64_t low_priority;  // bit times left for low-priority requests
  } cases[] = {
      {0, 66, 1934, 1934},
      {934, 1000, 1000, 1000},
      {1934, 2000, 0, 0},
      {2934, 3000, -1000, 0},  // late: only the one high-priority request
  };
  for (const auto& c : cases) {
    TokenRing ring(config_of(0, 2000, 0));
    ring.start(0);
    ring.idle(600);
    ring.idle(666);
    TokenAction a = ring.idle(732);
    ASSERT_EQ(a.what, TokenDo::use_token);
    ASSERT_EQ(ring.hold_time(), 2000);
    uint64_t received = 732;
    for (int round = 0; round < 3; ++round) {
      ASSERT_EQ(ring.release(received + c.hold), (TokenAction{TokenDo::pass_token, 0}));
      EXPECT_EQ(ring.idle(received + c.hold + 65), TokenAction{});
      a = ring.idle(received + c.hold + 66);
      ASSERT_EQ(a.what, TokenDo::use_token);
      received += c.hold + 66;
      EXPECT_EQ(ring.real_rotation(), c.trr) << "hold " << c.hold;
      EXPECT_EQ(ring.hold_time(), c.tth) << "hold " << c.hold;
      EXPECT_EQ(a.until, received + c.low_priority) << "hold " << c.hold;
      EXPECT_EQ(ring.idle(received + 1), a) << "still holding until released";
    }
  }
}

TEST(TokenRingTime, LowPriorityRequestsGoOnlyWhileHoldTimeRemains) {
  const struct {
    uint32_t ttr;
    bool low_every_hold;
  } cases[] = {{100, false}, {20'000, true}};
  for (const auto& c : cases) {
    TokenBus bus;
    TokenBus::Master& a = bus.add_master(1, c.ttr, 3);
    TokenBus::Master& b = bus.add_master(2, c.ttr, 3);
    // Both in the ring first: the first hold of a master, with no rotation measured yet, has
    // the whole TTR.
    ASSERT_TRUE(bus.run(100'000));
    ASSERT_EQ(b.ring.next_station(), 1);
    const uint64_t holds[] = {a.holds, b.holds};
    const uint64_t low[] = {a.low_sent, b.low_sent};
    ASSERT_TRUE(bus.run(200'000));
    for (const TokenBus::Master* m : {&a, &b}) {
      const size_t i = m == &a ? 0 : 1;
      EXPECT_GT(m->holds - holds[i], 10u) << "the high-priority request goes out at every hold";
      EXPECT_EQ(m->low_sent - low[i], c.low_every_hold ? 3 * (m->holds - holds[i]) : 0)
          << "TTR " << c.ttr;
    }
  }
}

// A lone master at 1 with HSA 4 and G 2: one GAP address per hold (2, 3, 4, 0), then none until
// G x TTR after the round began.
TEST(TokenRingGap, OneAddressPerHoldAndARoundEveryGTimesTtr) {
  TokenBus bus;
  bus.hsa = 4;
  bus.add_slave(3);
  TokenBus::Master& m = bus.add_master(1, 4000);
  ASSERT_TRUE(bus.run(60'000));
  const Lines lines = bus.capture();
  const Lines round = {"1>101 request", "1>2 status?",   "1>1 token",     "1>101 request",
                       "1>3 status?",   "3>1 slave",     "1>1 token",     "1>101 request",
                       "1>4 status?",   "1>1 token",     "1>101 request", "1>0 status?",
                       "1>1 token",     "1>101 request", "1>1 token"};
  ASSERT_EQ(Lines(lines.begin() + 2, lines.begin() + 2 + static_cast<std::ptrdiff_t>(round.size())),
            round);
  std::vector<uint64_t> starts;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == "1>2 status?") starts.push_back(bus.time_of(i));
  ASSERT_GE(starts.size(), 5u);
  // A round begins at the first hold released after G x TTR: within one rotation of it (a
  // request, the token to itself).
  for (size_t i = 1; i < starts.size(); ++i) {
    EXPECT_GE(starts[i] - starts[i - 1], 2 * 4000u);
    EXPECT_LT(starts[i] - starts[i - 1], 2 * 4000u + 2 * 99 + 66 + 99);
  }
  EXPECT_EQ(m.ring.gap_status(3), GapStatus::slave);
  EXPECT_EQ(m.ring.gap_status(4), GapStatus::no_answer);
}

// A hostile line: tokens, status requests and answers between a few addresses and 127, other
// frames, silences and releases at random. The station never spins (a silent answer always
// leaves a deadline ahead), and every frame it wants to send is a telegram.
TEST(TokenRingHostile, RandomTrafficNeverStallsTheStation) {
  std::mt19937 random(27);
  const uint8_t addresses[] = {0, 1, 2, 3, 5, 126, 127};
  auto any = [&] { return addresses[random() % std::size(addresses)]; };
  for (const uint8_t own : {uint8_t{0}, uint8_t{3}, uint8_t{126}, uint8_t{200}}) {
    TokenRing ring(config_of(own, 3000, 6));
    ring.start(0);
    uint64_t t = 0;
    for (int step = 0; step < 20'000; ++step) {
      // A token from its own address took it off the bus; its user starts it again.
      if (ring.state() == TokenState::offline) ring.start(t);
      TokenAction a;
      switch (random() % 6) {
        case 0:
          a = ring.heard(telegram(fdl_test::token(any(), any())), t += 33 + random() % 300);
          break;
        case 1:
          a = ring.heard(telegram(fdl_test::frame(any(), any(), 0x49)), t += 99);
          break;
        case 2:
          a = ring.heard(telegram(fdl_test::frame(any(), any(), static_cast<uint8_t>(random()))),
                         t += 99);
          break;
        case 3:
          a = ring.release(t += random() % 500);
          break;
        default:
          t = std::max(t, random() % 2 == 0 ? ring.deadline() : t + random() % 2000);
          a = ring.idle(t);
          EXPECT_TRUE(a.what != TokenDo::stay_silent || ring.deadline() > t)
              << "state " << static_cast<int>(ring.state()) << " at step " << step;
          break;
      }
      Bytes out(fdl::kMaxTelegram);
      out.resize(ring.frame(a, out));
      const bool sends = a.what == TokenDo::pass_token || a.what == TokenDo::request_status ||
                         a.what == TokenDo::reply_status;
      ASSERT_EQ(out.empty(), !sends);
      if (sends) {
        fdl::Telegram sent;
        ASSERT_EQ(fdl::decode(out, sent).status, fdl::DecodeStatus::complete);
        EXPECT_LT(sent.da, 127);
      }
    }
  }
}

}  // namespace
