// SPDX-License-Identifier: Apache-2.0
// The master's reading of what came back on the line: the reply for it, past what it only
// overheard, and nothing from a reply the line spoilt.
#include "fdl/dp_master.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fdl/fdl_codes.h"
#include "fdl/telegram.h"
#include "fdl_bytes.h"

namespace {

using fdl_test::Bytes;

constexpr uint8_t kMaster = 1;
constexpr uint8_t kSlave = 5;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A Data_Exchange reply whose inputs hold the short acknowledgement's byte.
Bytes inputs_reply(uint8_t to = kMaster) {
  return fdl_test::frame(to, kSlave, static_cast<uint8_t>(fdl::ResponseCode::dl),
                         {0x11, fdl::kSc, 0x22});
}

Bytes cut_short(Bytes telegram) {
  telegram.resize(telegram.size() - 3);
  return telegram;
}

Bytes with_bad_fcs(Bytes telegram) {
  telegram[telegram.size() - 2] ^= 0x01;
  return telegram;
}

TEST(DpMaster, DecodeReplyTakesTheReplyForItAndNothingFromASpoiltOne) {
  fdl::DpMaster master(kMaster);
  fdl::DpMaster other(2);
  struct Case {
    const char* name;
    Bytes line;
    bool present;
    bool short_ack;
    Bytes data;
  };
  const Case cases[] = {
      {"short acknowledgement", {fdl::kSc}, true, true, {}},
      {"reply with data", inputs_reply(), true, false, {0x11, fdl::kSc, 0x22}},
      {"after another master's request",
       other.slave_diag(kSlave) + inputs_reply(),
       true,
       false,
       {0x11, fdl::kSc, 0x22}},
      {"after a token",
       Bytes{fdl::kSd4, 2, 1} + inputs_reply(),
       true,
       false,
       {0x11, fdl::kSc, 0x22}},
      {"after another master's reply", inputs_reply(2) + Bytes{fdl::kSc}, true, true, {}},
      {"for another master only", inputs_reply(2), false, false, {}},
      // A damaged reply is no reply, though a byte inside it reads as an acknowledgement.
      {"wrong FCS", with_bad_fcs(inputs_reply()), false, false, {}},
      {"cut short", cut_short(inputs_reply()), false, false, {}},
      {"garbage first", Bytes{0x00} + inputs_reply(), false, false, {}},
      {"nothing", {}, false, false, {}},
  };
  for (const Case& c : cases) {
    const fdl::SlaveReply reply = master.decode_reply(c.line);
    EXPECT_EQ(reply.present, c.present) << c.name;
    if (!c.present) continue;
    EXPECT_EQ(reply.short_ack, c.short_ack) << c.name;
    EXPECT_EQ(reply.data, c.data) << c.name;
  }
}

}  // namespace
