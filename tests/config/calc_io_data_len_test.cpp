// SPDX-License-Identifier: Apache-2.0
// The configuration check: identifier formats, totals, bounds and the order of its checks.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dpslave.h"

namespace {

struct CfgCase {
  const char* name;
  std::vector<uint8_t> cfg;
  uint32_t error_code;  // 0: accepted
  uint16_t in;
  uint16_t out;
};

// head, then count copies of byte, then tail.
std::vector<uint8_t> bytes(std::vector<uint8_t> head, uint8_t byte, size_t count,
                           std::vector<uint8_t> tail = {}) {
  head.insert(head.end(), count, byte);
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

const CfgCase kCases[] = {
    {"empty", {}, 0, 0, 0},
    {"general input 4 bytes", {0x13}, 0, 4, 0},
    {"general output 16 bytes", {0x2F}, 0, 0, 16},
    {"general in and out 2 words", {0xF1}, 0, 4, 4},
    {"special out word then in", {0xC0, 0x41, 0x03}, 0, 4, 4},
    {"special manufacturer 15", {0x0F}, DPS_E_CFG_DATA, 0, 0},
    {"valid then manufacturer 15", {0x13, 0x0F}, DPS_E_CFG_DATA, 0, 0},
    {"special bare", {0x00}, 0, 0, 0},
    {"special 14 manufacturer bytes", bytes({0x0E}, 0xAA, 14), 0, 0, 0},
    {"special 13 of 14 manufacturer bytes", bytes({0x0E}, 0xAA, 13), DPS_E_CFG_DATA, 0, 0},
    {"length byte bit 7 ignored", {0x40, 0x85}, 0, 6, 0},
    {"length byte words", {0x40, 0xC5}, 0, 12, 0},
    {"input exactly 244", bytes({}, 0x5F, 7, {0x13, 0x1F}), 0, 244, 0},
    {"input 245", bytes({}, 0x5F, 7, {0x14, 0x1F}), DPS_E_CFG_DATA, 0, 0},
    {"output 245", bytes({}, 0x6F, 7, {0x24, 0x2F}), DPS_E_CFG_DATA, 0, 0},
    {"output length byte past the end", {0x82}, DPS_E_CFG_DATA, 0, 0},
    {"input length byte past the end", {0xC0, 0x01}, DPS_E_CFG_DATA, 0, 0},
    {"manufacturer bytes past the end", {0x02, 0x00}, DPS_E_CFG_DATA, 0, 0},
    {"consistency bit of general byte ignored", {0x93}, 0, 4, 0},
};

class CalcIoDataLen : public ::testing::TestWithParam<CfgCase> {};

TEST_P(CalcIoDataLen, TotalsOrRefusal) {
  const CfgCase& c = GetParam();
  // The bytes sit at the very end of a buffer, with a poison byte after them that must not count.
  std::vector<uint8_t> buffer(c.cfg);
  buffer.push_back(0x1F);
  uint16_t in = 0xEEEE, out = 0xEEEE;
  dps_error error{9, 9, 9, 9, 9};
  uint32_t result =
      DPS_calc_io_data_len(static_cast<uint16_t>(c.cfg.size()), buffer.data(), &in, &out, &error);
  uint32_t expected_class = c.error_code ? DPS_CLASS_ARGUMENT : DPS_CLASS_SUCCESS;
  EXPECT_EQ(result, expected_class);
  EXPECT_EQ(error.error_class, expected_class);
  EXPECT_EQ(error.error_code, c.error_code);
  EXPECT_EQ(error.detail_1 | error.detail_2 | error.detail_3, 0);
  EXPECT_EQ(in, c.in);
  EXPECT_EQ(out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Configurations, CalcIoDataLen, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// A configuration that fills the whole 244 bytes is read to its last byte and no further.
TEST(CalcIoDataLenBounds, ReadsNothingAtOrBeyondCfgLen) {
  // A guard page is beyond reach here; instead the last identifier would turn a valid total into
  // a malformed one if the walk read one byte too many.
  std::vector<uint8_t> cfg(244, 0x00);
  cfg.push_back(0x0F);
  uint16_t in, out;
  dps_error error;
  EXPECT_EQ(DPS_calc_io_data_len(244, cfg.data(), &in, &out, &error), 0u);
  EXPECT_EQ(in, 0);
  EXPECT_EQ(out, 0);
}

struct CheckCase {
  const char* name;
  uint16_t cfg_len;
  bool cfg_null, in_null, out_null;
  uint32_t error_code;
};

// The checks run in order; the first failure decides, and no output is written.
TEST(CalcIoDataLenChecks, OrderAndUntouchedOutputs) {
  const CheckCase cases[] = {
      {"cfg_len 245 before all", 245, true, true, true, DPS_E_CFG_LEN},
      {"cfg_data null", 1, true, true, true, DPS_E_CFG_DATA},
      {"in_data_len null", 1, false, true, true, DPS_E_IN_DATA_LEN},
      {"out_data_len null", 1, false, false, true, DPS_E_OUT_DATA_LEN},
  };
  const uint8_t cfg[] = {0x13};
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t in = 0x5555, out = 0x6666;
    dps_error error{5, 0x1234, 1, 2, 3};
    uint32_t result =
        DPS_calc_io_data_len(c.cfg_len, c.cfg_null ? nullptr : cfg, c.in_null ? nullptr : &in,
                             c.out_null ? nullptr : &out, &error);
    EXPECT_EQ(result, DPS_CLASS_ARGUMENT);
    EXPECT_EQ(error.error_class, DPS_CLASS_ARGUMENT);
    EXPECT_EQ(error.error_code, c.error_code);
    EXPECT_EQ(error.detail_1 | error.detail_2 | error.detail_3, 0);
    EXPECT_EQ(in, 0x5555);
    EXPECT_EQ(out, 0x6666);
  }
}

TEST(CalcIoDataLenChecks, NullErrorReturns4AndWritesNothing) {
  const uint8_t cfg[] = {0x13};
  uint16_t in = 0x5555, out = 0x6666;
  EXPECT_EQ(DPS_calc_io_data_len(1, cfg, &in, &out, nullptr), DPS_CLASS_ARGUMENT);
  EXPECT_EQ(in, 0x5555);
  EXPECT_EQ(out, 0x6666);
}

// The record is 11 bytes: its padding byte belongs to the caller.
TEST(CalcIoDataLenChecks, RecordClearedAfterEarlierFailureAndPaddingKept) {
  const uint8_t cfg[] = {0x13};
  uint8_t raw[sizeof(dps_error)];
  memset(raw, 0xA5, sizeof raw);
  auto* error = reinterpret_cast<dps_error*>(raw);
  uint16_t in, out;
  EXPECT_EQ(DPS_calc_io_data_len(1, cfg, &in, nullptr, error), DPS_CLASS_ARGUMENT);
  EXPECT_EQ(DPS_calc_io_data_len(1, cfg, &in, &out, error), DPS_CLASS_SUCCESS);
  EXPECT_EQ(error->error_class, 0u);
  EXPECT_EQ(error->error_code, 0u);
  EXPECT_EQ(error->detail_1 | error->detail_2 | error->detail_3, 0);
  EXPECT_EQ(raw[11], 0xA5);
}

}  // namespace
