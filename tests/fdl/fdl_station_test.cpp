// SPDX-License-Identifier: Apache-2.0
// The FDL responder: function codes, the reply frames, and FCB/FCV with the cached reply.
#include "fdl/fdl_station.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fdl/fdl_bytes.h"

namespace {

using fdl::FdlStation;
using fdl::Reply;
using fdl::Request;
using fdl::ResponseCode;
using fdl::Service;
using fdl_test::Bytes;
using fdl_test::frame;

constexpr uint8_t kUs = 3;

// Records what it is asked and answers with `answer` followed by a running count, so a reply
// computed anew differs from a cached one.
class RecordingUser : public fdl::SapUser {
 public:
  struct Seen {
    Service service;
    uint8_t sa, dsap, ssap;
    bool broadcast;
    Bytes data;
  };
  std::vector<Seen> seen;
  Reply answer = Reply::of(ResponseCode::dl);
  bool count = true;

  Reply serve(const Request& r) override {
    seen.push_back(
        {r.service, r.sa, r.dsap, r.ssap, r.broadcast, Bytes(r.data.begin(), r.data.end())});
    Reply reply = answer;
    if (count) reply.append(static_cast<uint8_t>(seen.size()));
    return reply;
  }
};

class Station : public ::testing::Test {
 protected:
  FdlStation station{kUs};
  RecordingUser user;

  Bytes handle(const Bytes& bytes) {
    fdl::Telegram t;
    EXPECT_EQ(fdl::decode(bytes, t).status, fdl::DecodeStatus::complete);
    const auto reply = station.handle(t, user);
    return Bytes(reply.begin(), reply.end());
  }
  // An SRD high from master 1 to SAP 60 with the given FCB / FCV.
  Bytes srd(bool fcb, bool fcv, uint8_t master = 1) {
    return frame(kUs, master, fdl::request_fc(fdl::RequestCode::srd_high, fcb, fcv), {}, true, 60,
                 62);
  }
};

TEST_F(Station, AnswersFdlStatusAsASlave) {
  EXPECT_EQ(handle(frame(kUs, 2, 0x49)), frame(2, kUs, 0x00));
  EXPECT_TRUE(user.seen.empty());
}

TEST_F(Station, HandsSrdToTheUserAndRepliesBetweenTheSwappedSaps) {
  EXPECT_EQ(handle(frame(kUs, 1, 0x7D, {0xAB}, true, 60, 62)),
            frame(1, kUs, 0x08, {1}, true, 62, 60));
  ASSERT_EQ(user.seen.size(), 1u);
  EXPECT_EQ(user.seen[0].service, Service::srd);
  EXPECT_EQ(user.seen[0].sa, 1);
  EXPECT_EQ(user.seen[0].dsap, 60);
  EXPECT_EQ(user.seen[0].ssap, 62);
  EXPECT_EQ(user.seen[0].data, Bytes{0xAB});
  // Without SAPs the request reaches the default SAP, and the reply carries none.
  EXPECT_EQ(handle(frame(kUs, 1, 0x5C, {0x01, 0x02})), frame(1, kUs, 0x08, {2}));
  EXPECT_EQ(user.seen[1].dsap, fdl::kDefaultSap);
}

TEST_F(Station, RepliesWithoutDataByCode) {
  struct Case {
    ResponseCode code;
    Bytes reply;
  };
  const Case cases[] = {
      {ResponseCode::dl, {fdl::kSc}},          {ResponseCode::ok, {fdl::kSc}},
      {ResponseCode::dh, frame(1, kUs, 0x0A)}, {ResponseCode::rs, frame(1, kUs, 0x03)},
      {ResponseCode::rr, frame(1, kUs, 0x02)},
  };
  user.count = false;
  for (const Case& c : cases) {
    user.answer = Reply::of(c.code);
    EXPECT_EQ(handle(frame(kUs, 1, 0x4D, {}, true, 61, 62)), c.reply) << static_cast<int>(c.code);
  }
}

TEST_F(Station, RepeatedFcbGetsTheCachedReplyWithoutAskingAgain) {
  const Bytes first = handle(srd(true, true));
  EXPECT_EQ(handle(srd(true, true)), first);
  EXPECT_EQ(user.seen.size(), 1u);
  const Bytes second = handle(srd(false, true));
  EXPECT_NE(second, first);
  EXPECT_EQ(handle(srd(false, true)), second);
  EXPECT_EQ(user.seen.size(), 2u);
}

// Which requests of a sequence from one master are new (served) and which are repetitions.
TEST_F(Station, FcvClearStartsTheCountAndTheNextFcvRequestWithTheSameFcbRepeats) {
  struct Step {
    bool status;  // an FDL status request instead of an SRD
    bool fcb, fcv;
    bool served;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"FCV clear twice: both new", {{false, true, false, true}, {false, true, false, true}}},
      {"FCV clear, then FCV set with the same FCB: a repetition",
       {{false, true, false, true}, {false, true, true, false}}},
      {"FCV clear, then FCV set with FCB toggled: new",
       {{false, true, false, true}, {false, false, true, true}, {false, false, true, false}}},
      {"the status request starts the count afresh",
       {{false, true, true, true}, {true, false, false, false}, {false, true, true, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    station.reset(kUs);
    Bytes last;
    for (const Step& step : c.steps) {
      const size_t before = user.seen.size();
      const Bytes reply = handle(step.status ? frame(kUs, 1, 0x49) : srd(step.fcb, step.fcv));
      if (step.status) continue;
      EXPECT_EQ(user.seen.size() - before, step.served ? 1u : 0u);
      if (!step.served) {
        EXPECT_EQ(reply, last) << "the cached reply again";
      }
      last = reply;
    }
  }
}

TEST_F(Station, KeepsTheFrameCountPerInitiator) {
  const Bytes from_1 = handle(srd(true, true, 1));
  handle(srd(true, true, 2));
  EXPECT_EQ(handle(srd(true, true, 1)), from_1);
  EXPECT_EQ(user.seen.size(), 2u);
  station.reset(kUs);
  handle(srd(true, true, 1));
  EXPECT_EQ(user.seen.size(), 3u) << "reset forgets the frame counts";
}

TEST_F(Station, SdnReachesTheUserAndIsNeverAnswered) {
  EXPECT_TRUE(handle(frame(kUs, 1, 0x44, {0x20, 0x00}, true, 58, 62)).empty());
  EXPECT_TRUE(handle(frame(fdl::kBroadcast, 1, 0x46, {0x20, 0x00}, true, 58, 62)).empty());
  ASSERT_EQ(user.seen.size(), 2u);
  EXPECT_EQ(user.seen[0].service, Service::sdn);
  EXPECT_FALSE(user.seen[0].broadcast);
  EXPECT_TRUE(user.seen[1].broadcast);
}

TEST_F(Station, OtherRequestsAreRefusedOrIgnored) {
  // SDA, MSRD, ident and LSAP status want a reply: the SAP is not active for them.
  for (uint8_t code : {0x3, 0x5, 0x7, 0xE, 0xF}) {
    EXPECT_EQ(handle(frame(kUs, 1, static_cast<uint8_t>(0x40 | code))), frame(1, kUs, 0x03))
        << int{code};
  }
  // A broadcast SRD, a time event, a reserved code, a response, a token: no reply at all.
  for (const Bytes& bytes :
       {frame(fdl::kBroadcast, 1, 0x5D), frame(kUs, 1, 0x40), frame(kUs, 1, 0x41),
        frame(kUs, 1, 0x08, {1}), Bytes{0xDC, kUs, 1}, Bytes{fdl::kSc}}) {
    EXPECT_TRUE(handle(bytes).empty());
  }
  EXPECT_TRUE(user.seen.empty());
}

}  // namespace
