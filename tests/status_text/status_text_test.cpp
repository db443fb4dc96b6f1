// SPDX-License-Identifier: Apache-2.0
// Status records as text: every code the headers name has one, in the class it is reported in;
// unknown codes and classes still give a line; the buffer's size is kept to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bxlink/bxlink_io.h"
#include "dpslave.h"
#include "dpslave_text.h"

namespace {

struct HeaderCode {
  const char* name;
  uint32_t code;
};
const HeaderCode kHeaderCodes[] = {
#include "header_codes.inc"
};

std::string line_of(const dps_error& error) {
  char text[256];
  const size_t len = dpslave_text(&error, text, sizeof text);
  EXPECT_EQ(len, std::strlen(text));
  return text;
}

dps_error status(uint32_t error_class, uint32_t error_code) {
  dps_error error{};
  error.error_class = error_class;
  error.error_code = error_code;
  return error;
}

// The class each code is reported in: the library's in 4, 6 or 3, the channel library's in 5,
// the board's refusals in 3.
bool has_text(const HeaderCode& code) {
  const uint32_t classes[] = {DPS_CLASS_ARGUMENT, DPS_CLASS_RESOURCE, DPS_CLASS_BOARD_BUSY,
                              DPS_CLASS_CHANNEL};
  for (uint32_t error_class : classes)
    if (dpslave_code_text(error_class, code.code) != nullptr) return true;
  return false;
}

TEST(StatusText, EveryCodeOfTheHeadersHasAText) {
  ASSERT_GT(std::size(kHeaderCodes), 40u);  // the list was read from both headers
  for (const HeaderCode& code : kHeaderCodes) EXPECT_TRUE(has_text(code)) << code.name;
}

// The channel library's and the board's own codes are those of the simulated board, which a
// real board's differ from, and their texts say so. The busy status is every board's: the
// library itself retries on it.
TEST(StatusText, BoardCodesNameTheSimulatedBoard) {
  const std::string source = "simulated board: ";
  for (const HeaderCode& code : kHeaderCodes) {
    const std::string name = code.name;
    const bool channel = name.rfind("BX_E_", 0) == 0;
    const bool board = name.rfind("BX_BOARD_", 0) == 0 && code.code != DPS_E_BOARD_BUSY;
    if (!channel && !board) continue;
    const char* text = dpslave_code_text(channel ? DPS_CLASS_CHANNEL : BX_CLASS_BOARD, code.code);
    ASSERT_NE(text, nullptr) << name;
    EXPECT_EQ(std::string(text).rfind(source, 0), 0u) << name << ": " << text;
  }
  EXPECT_STREQ(dpslave_class_name(BX_CLASS_BOARD), "board answer");
  EXPECT_STREQ(dpslave_code_text(DPS_CLASS_BOARD_BUSY, DPS_E_BOARD_BUSY), "the board is busy");
}

TEST(StatusText, LinesNameClassCodeAndText) {
  const struct {
    dps_error error;
    const char* line;
  } cases[] = {
      {status(DPS_CLASS_CHANNEL, BX_E_NO_BOARD),
       "class 5 (channel library) code 0xB002: simulated board: no board of that name"},
      {status(DPS_CLASS_ARGUMENT, DPS_E_STATION_ADDR),
       "class 4 (argument) code 0x30000: station address 127 or above"},
      {status(DPS_CLASS_RESOURCE, DPS_E_TOO_MANY_OPEN),
       "class 6 (resource) code 0x20113: 32 instances are open already"},
      {status(BX_CLASS_BOARD, BX_BOARD_REFERENCE),
       "class 3 (board answer) code 0x30A06: simulated board: the answer quotes no outstanding "
       "indication"},
      {status(DPS_CLASS_BOARD_BUSY, DPS_E_BOARD_BUSY),
       "class 3 (board answer) code 0x30202: the board is busy"},
      {status(DPS_CLASS_ARGUMENT, DPS_E_DATA_BUF_SIZE),
       "class 4 (argument) code 0x30203: indication buffer below 244 bytes"},
      {status(DPS_CLASS_ARGUMENT, DPS_E_IND_TOO_BIG),
       "class 4 (argument) code 0x30204: indication larger than the buffer; it was consumed: "
       "answer it"},
      {status(DPS_CLASS_SUCCESS, 0), "class 0 (success)"},
      // A code in a class it is never reported in, an unknown code, an unknown class.
      {status(DPS_CLASS_CHANNEL, DPS_E_STATION_ADDR),
       "class 5 (channel library) code 0x30000: no text for this code"},
      {status(DPS_CLASS_ARGUMENT, 0x12345),
       "class 4 (argument) code 0x12345: no text for this code"},
      {status(0x77, 0x42), "class 119 (board answer) code 0x42: no text for this code"},
  };
  for (const auto& c : cases) EXPECT_EQ(line_of(c.error), c.line);
}

TEST(StatusText, DetailBytesFollowWhenAnyIsSet) {
  dps_error error = status(9, 0x1111);
  error.detail_1 = 0x01;
  error.detail_3 = 0xAB;
  EXPECT_EQ(line_of(error),
            "class 9 (board answer) code 0x1111: no text for this code"
            " (details 01 00 AB)");
}

TEST(StatusText, NoStatusRecordIsALineToo) {
  char text[32];
  EXPECT_EQ(dpslave_text(nullptr, text, sizeof text), std::strlen("no status record"));
  EXPECT_STREQ(text, "no status record");
}

// Every size from 0 to past the whole line: the length returned is the whole line's, the text
// is its first size - 1 characters and terminated, and nothing after them is written.
TEST(StatusText, KeepsToTheBufferSize) {
  dps_error error = status(DPS_CLASS_CHANNEL, BX_E_NO_BOARD);
  error.detail_2 = 7;
  const std::string whole = line_of(error);
  for (size_t size = 0; size <= whole.size() + 2; ++size) {
    char text[128];
    std::memset(text, '#', sizeof text);
    ASSERT_EQ(dpslave_text(&error, text, size), whole.size()) << size;
    if (size > 0) {
      EXPECT_EQ(std::string(text), whole.substr(0, size - 1)) << size;
    }
    for (size_t i = size; i < sizeof text; ++i) ASSERT_EQ(text[i], '#') << size << " " << i;
  }
  EXPECT_EQ(dpslave_text(&error, nullptr, 0), whole.size());
}

}  // namespace
