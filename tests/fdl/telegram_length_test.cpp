// SPDX-License-Identifier: Apache-2.0
// A telegram's length from its first bytes, as a reader on the line finds a reply's end: each
// frame type whole and as its first bytes, and the bytes that begin no telegram.
#include "fdl/telegram_length.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fdl/dp_master.h"
#include "fdl/telegram.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every prefix of a whole telegram tells its length once the delimiter (and an SD2's length
// bytes) came, and nothing before.
TEST(TelegramLength, EveryFrameTypeFromItsFirstBytes) {
  fdl::DpMaster master(1);
  struct Case {
    const char* name;
    Bytes telegram;
    size_t told_after;  // bytes it takes to tell the length
  };
  const Case cases[] = {
      {"short acknowledge", {fdl::kSc}, 1},
      {"SD1", master.fdl_status(5), 1},
      {"SD2, shortest", master.slave_diag(5), 3},
      {"SD2 with data", master.data_exchange(5, Bytes(244, 0x5A)), 3},
      {"SD3", {fdl::kSd3, 5, 1, 8, 1, 2, 3, 4, 5, 6, 7, 8, 0x2A, fdl::kEd}, 1},
      {"SD4 token", {fdl::kSd4, 2, 1}, 1},
  };
  for (const Case& c : cases) {
    for (size_t have = 0; have <= c.telegram.size(); ++have) {
      const size_t told = fdl::telegram_length(std::span<const uint8_t>(c.telegram.data(), have));
      EXPECT_EQ(told, have < c.told_after ? 0 : c.telegram.size()) << c.name << ", " << have;
    }
  }
}

TEST(TelegramLength, BytesThatBeginNoTelegram) {
  const Bytes cases[] = {
      {0x00},
      {0xFF, fdl::kSd1},
      {fdl::kEd},
      {fdl::kSd2, fdl::kSd2MinLe - 1},  // a length below the header's
      {fdl::kSd2, fdl::kSd2MaxLe + 1},
      {fdl::kSd2, 5, 6},  // the repeated length differs
  };
  for (const Bytes& bytes : cases)
    EXPECT_EQ(fdl::telegram_length(bytes), fdl::kNoTelegram)
        << int{bytes[0]} << " " << bytes.size();
}

}  // namespace
