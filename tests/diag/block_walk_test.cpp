// SPDX-License-Identifier: Apache-2.0
// The block walk through DPS_set_diag: every case with the alarm rule off and on, the verdict
// and the alarm offset the board receives.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diag/diag_support.h"

namespace {

using namespace diag_test;

// nullopt: the walk refuses the data.
using Verdict = std::optional<uint16_t>;
constexpr std::nullopt_t kInvalid = std::nullopt;

struct WalkCase {
  const char* name;
  std::vector<uint8_t> data;
  Verdict rule_off;  // alarm_offset sent without the alarm rule
  Verdict rule_on;   // alarm_offset sent with it
};

// 0xA1 .. stand for block contents; the walk reads only headers and a device block's 2nd byte.
const WalkCase kCases[] = {
    {"empty area", {}, kNoAlarm, kNoAlarm},
    {"identifier header alone", {0x41}, kNoAlarm, kNoAlarm},
    {"identifier then channel", {0x43, 0xA1, 0xA2, 0x82, 0xA3, 0xA4}, kNoAlarm, kNoAlarm},
    {"alarm block last", {0x43, 0xA1, 0xA2, 0x05, 0x01, 0xA3, 0xA4, 0xA5}, kNoAlarm, 3},
    {"alarm block then another", {0x05, 0x01, 0xA3, 0xA4, 0xA5, 0x41}, kNoAlarm, kInvalid},
    {"status block with bit 7 anywhere", {0x05, 0x81, 0xA3, 0xA4, 0xA5, 0x41}, kNoAlarm, kNoAlarm},
    {"alarm block of 3 bytes", {0x03, 0x01, 0xA1}, kNoAlarm, kInvalid},
    {"alarm block of 4 bytes alone", {0x04, 0x00, 0xA1, 0xA2}, kNoAlarm, 0},
    {"two alarm blocks", {0x04, 0x00, 0xA1, 0xA2, 0x04, 0x00, 0xA1, 0xA2}, kNoAlarm, kInvalid},
    {"device header of length 1", {0x01}, kInvalid, kInvalid},
    {"device header of length 0", {0x00, 0x00}, kInvalid, kInvalid},
    {"device block past the end", {0x41, 0x05, 0x01, 0xA1}, kInvalid, kInvalid},
    {"device header last, its length past the end", {0x41, 0x04}, kInvalid, kInvalid},
    {"identifier header of length 0", {0x40}, kInvalid, kInvalid},
    {"identifier block past the end", {0x45, 0xA1, 0xA2}, kInvalid, kInvalid},
    {"channel header as the last byte", {0x43, 0xA1, 0xA2, 0x82}, kInvalid, kInvalid},
    {"one-byte blocks", {0xC0, 0xFF, 0xC5}, kNoAlarm, kNoAlarm},
    {"alarm block after blocks of every kind",
     {0xC0, 0x82, 0xA1, 0xA2, 0x42, 0xA3, 0x03, 0x80, 0xA4, 0x06, 0x00, 0xA5, 0xA6, 0xA7, 0xA8},
     kNoAlarm,
     9},
};

class BlockWalk : public dps_test::SlaveTest, public ::testing::WithParamInterface<WalkCase> {
 protected:
  // Publishes the case's data on an instance opened in slave_mode and checks the outcome.
  void expect_verdict(uint32_t slave_mode, const Verdict& verdict) {
    const uint32_t handle = open_slave(slave_mode);
    const int32_t channel = latest_instance().req_handle;
    const WalkCase& c = GetParam();
    dps_error e = dps_test::poisoned_error();
    const uint32_t sent_before = diag_requests_sent();
    set_diag(handle, c.data, 0, e);
    KeptDiag kept{};
    if (!verdict) {
      dps_test::expect_status(e, DPS_CLASS_ARGUMENT, DPS_E_DIAG_BLOCKS);
      EXPECT_EQ(diag_requests_sent(), sent_before);
      EXPECT_FALSE(kept_diag(channel, kept));
      return;
    }
    dps_test::expect_status(e, DPS_CLASS_SUCCESS, 0);
    ASSERT_TRUE(kept_diag(channel, kept));
    EXPECT_EQ(kept.alarm_offset, *verdict);
    EXPECT_EQ(kept.data, c.data);
  }
};

TEST_P(BlockWalk, AlarmRuleOff) {
  expect_verdict(kUserPrm, GetParam().rule_off);
}

TEST_P(BlockWalk, AlarmRuleOn) {
  expect_verdict(kAlarmMode, GetParam().rule_on);
}

INSTANTIATE_TEST_SUITE_P(Areas, BlockWalk, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

}  // namespace
