// SPDX-License-Identifier: Apache-2.0
// Board name resolution against the registry that hollin reads (Wine's, or the Linux store).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hollin/hollin_control.h"
#include "hollin/registry_writer.h"
#include "instance/board_name.h"

namespace dps {
namespace {

const std::string kLogNames = "SOFTWARE\\BRAVELT\\TORLUX\\LogNames\\";

class BoardName : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& name : written_) registry_writer::remove_key(kLogNames + name);
  }

  void set_string(const std::string& name, const std::string& text) {
    registry_writer::set_string(kLogNames + name, "LogDevice", text);
    written_.push_back(name);
  }
  void set_binary(const std::string& name, const std::string& bytes) {
    registry_writer::set_binary(kLogNames + name, "LogDevice", bytes);
    written_.push_back(name);
  }

  std::vector<std::string> written_;
};

TEST_F(BoardName, WithoutAnEntryTheNameIsUsedAsItIs) {
  for (const char* name : {"NOENTRY", "NOENTRY/PORT1", "/NOENTRY", ""}) {
    EXPECT_EQ(resolve_board_name(name), name) << name;
  }
  EXPECT_EQ(resolve_board_name(nullptr), nullptr);
}

TEST_F(BoardName, AnEntryGivesItsLogDevice) {
  set_string("LINE1", "SIM1");
  EXPECT_STREQ(resolve_board_name("LINE1"), "SIM1");
}

TEST_F(BoardName, APortAfterTheSlashIsLeftOutOfTheKey) {
  set_string("LINE2", "SIM2");
  EXPECT_STREQ(resolve_board_name("LINE2/PORT7"), "SIM2");
  EXPECT_STREQ(resolve_board_name("LINE2//"), "SIM2");
}

TEST_F(BoardName, ALeadingSlashStaysInTheKey) {
  set_string("/LEAD", "SIM3");
  EXPECT_STREQ(resolve_board_name("/LEAD"), "SIM3");
  EXPECT_STREQ(resolve_board_name("/LEAD/PORT1"), "SIM3");
  const char* bare = "LEAD";
  EXPECT_EQ(resolve_board_name(bare), bare);
}

TEST_F(BoardName, NamesOf260CharactersAreNotLookedUp) {
  const std::string long_name(260, 'N');
  uint32_t before = hollin_call_count();
  EXPECT_EQ(resolve_board_name(long_name.c_str()), long_name.c_str());
  EXPECT_EQ(hollin_call_count(), before);

  const std::string longest(259, 'N');
  before = hollin_call_count();
  EXPECT_EQ(resolve_board_name(longest.c_str()), longest.c_str());
  EXPECT_GT(hollin_call_count(), before);
}

TEST_F(BoardName, AValueWithoutNulIsTerminatedInsideTheBuffer) {
  set_binary("RAW4", "SIM4");
  EXPECT_STREQ(resolve_board_name("RAW4"), "SIM4");

  set_binary("RAW260", std::string(260, 'D'));
  EXPECT_EQ(std::string(resolve_board_name("RAW260")), std::string(259, 'D'));

  set_string("STR259", std::string(259, 'S'));  // 260 bytes with its NUL: fits
  EXPECT_EQ(std::string(resolve_board_name("STR259")), std::string(259, 'S'));

  const char* too_long = "STR260";  // 261 bytes: does not fit, so the name stays
  set_string(too_long, std::string(260, 'S'));
  EXPECT_EQ(resolve_board_name(too_long), too_long);
}

TEST_F(BoardName, EachCallEmptiesTheSharedBuffer) {
  set_string("LINE1", "SIM1");
  const char* resolved = resolve_board_name("LINE1");
  ASSERT_STREQ(resolved, "SIM1");
  resolve_board_name("NOENTRY");
  EXPECT_STREQ(resolved, "");
}

}  // namespace
}  // namespace dps
