// SPDX-License-Identifier: Apache-2.0
// The trace line builder: number texts, the null-pointer item, the status item, the 239-character
// limit of every append and the cases of the board-name item.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "trace/line.h"

namespace {

using dps::TraceLine;

// A line already holding n characters.
void prefill(TraceLine& line, size_t n) {
  line.text(std::string(n, '-').c_str());
}

std::string built(const std::function<void(TraceLine&)>& build, size_t already = 0) {
  TraceLine line;
  prefill(line, already);
  build(line);
  EXPECT_EQ(line.length(), std::string(line.c_str()).size());
  return std::string(line.c_str()).substr(already);
}

TEST(TraceLineItems, NumbersStatusAndNullPointers) {
  const uint32_t ref = 0x30007;
  const uint16_t len = 0xFFFF;
  const dps_error error{0x80000004, 0x3000C, 0xFF, 0, 7};
  const dps_error ok{0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    std::function<void(TraceLine&)> build;
    std::string expected;
  } cases[] = {
      {"zero", [](TraceLine& l) { l.number("a: %x ", 0); }, "a: 0 "},
      {"lower case, all digits", [](TraceLine& l) { l.number("a: %x ", 0xABCDEF12); },
       "a: abcdef12 "},
      {"no leading zeros", [](TraceLine& l) { l.number("%x,", 0x0F); }, "f,"},
      {"u32 through pointer", [&](TraceLine& l) { l.number_at("ind_ref: %x ", &ref); },
       "ind_ref: 30007 "},
      {"u16 through pointer", [&](TraceLine& l) { l.number_at("data_len: %x ", &len); },
       "data_len: ffff "},
      {"null u32: two blanks",
       [](TraceLine& l) { l.number_at("ind_ref: %x ", static_cast<const uint32_t*>(nullptr)); },
       "ind_ref: 0  (Null-Pointer)"},
      {"null u16: two blanks",
       [](TraceLine& l) { l.number_at("gc_cmd: %x ", static_cast<const uint16_t*>(nullptr)); },
       "gc_cmd: 0  (Null-Pointer)"},
      {"status", [&](TraceLine& l) { l.status(&error); }, "error(80000004,3000c,ff,0,7) "},
      {"status of success", [&](TraceLine& l) { l.status(&ok); }, "error(0,0,0,0,0) "},
      {"no status record", [](TraceLine& l) { l.status(nullptr); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(built(c.build), c.expected);
  }
}

// An item goes in whole when the line then holds at most 238 characters, else not at all.
TEST(TraceLineItems, EveryAppendFitsWholeOrIsLeftOut) {
  const dps_error ok{0, 0, 0, 0, 0};
  const dps_error longest{0xFFFFFFFF, 0xFFFFFFFF, 0xFF, 0xFF, 0xFF};
  struct Case {
    const char* name;
    size_t already;
    std::function<void(TraceLine&)> build;
    std::string expected;
  } cases[] = {
      {"text fits", 230, [](TraceLine& l) { l.text("12345678"); }, "12345678"},
      {"text one too long", 231, [](TraceLine& l) { l.text("12345678"); }, ""},
      {"number fits", 231, [](TraceLine& l) { l.number("n: %x ", 0xABC); }, "n: abc "},
      {"number one too long", 232, [](TraceLine& l) { l.number("n: %x ", 0xABC); }, ""},
      // The fit test counts the null-pointer text as part of the item.
      {"null item fits", 218,
       [](TraceLine& l) { l.number_at("p: %x ", static_cast<const uint16_t*>(nullptr)); },
       "p: 0  (Null-Pointer)"},
      {"null item one too long", 219,
       [](TraceLine& l) { l.number_at("p: %x ", static_cast<const uint16_t*>(nullptr)); }, ""},
      {"status items each on their own", 230, [&](TraceLine& l) { l.status(&ok); }, "error(0,"},
      // The longest status is 34 characters: whole up to 204 before it, its last item left out
      // from 205 on.
      {"longest status, well before the end", 150, [&](TraceLine& l) { l.status(&longest); },
       "error(ffffffff,ffffffff,ff,ff,ff) "},
      {"longest status, just fits", 204, [&](TraceLine& l) { l.status(&longest); },
       "error(ffffffff,ffffffff,ff,ff,ff) "},
      {"longest status, last item one too long", 205, [&](TraceLine& l) { l.status(&longest); },
       "error(ffffffff,ffffffff,ff,ff,"},
      {"a text of 300 characters", 0, [](TraceLine& l) { l.text(std::string(300, 'x').c_str()); },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(built(c.build, c.already), c.expected);
  }
}

TEST(TraceLineName, BoardNameCases) {
  const std::string head = "<>DPS_open: error(0,0,0,0,0) ";  // 29 characters, as in the open
  const std::string n300(300, 'n'), n199(199, 'n'), n198(198, 'n');
  struct Case {
    const char* name;
    size_t already;
    const char* string;
    std::string expected;
  } cases[] = {
      {"short", head.size(), "board1", "cp_name: board1, "},
      {"null", head.size(), nullptr, "cp_name: NULL, "},
      {"300 characters: cut, '...', no separator", head.size(), n300.c_str(),
       "cp_name: " + std::string(197, 'n') + "..."},
      {"longest that fits whole", head.size(), n198.c_str(),
       "cp_name: " + std::string(198, 'n') + ", "},
      {"one more is cut", head.size(), n199.c_str(), "cp_name: " + std::string(197, 'n') + "..."},
      {"label does not fit", 231, "board1", ""},
      {"null after a label that just fits", 224, nullptr, "cp_name: "},
      {"null that still fits", 223, nullptr, "cp_name: NULL, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = built([&](TraceLine& l) { l.name("cp_name: ", c.string); }, c.already);
    EXPECT_EQ(got, c.expected);
    if (got.size() > 3 && got.substr(got.size() - 3) == "...") {
      EXPECT_EQ(c.already + got.size(), 238u);
    }
  }
}

// However full the line, a name never takes it past 239 characters.
TEST(TraceLineName, NeverPast239) {
  for (size_t already = 225; already <= 238; ++already) {
    SCOPED_TRACE(already);
    TraceLine line;
    prefill(line, already);
    line.name("cp_name: ", std::string(300, 'n').c_str());
    const std::string text = line.c_str();
    EXPECT_LE(text.size(), 239u);
    EXPECT_EQ(text.size(), line.length());
    EXPECT_EQ(text.substr(0, already), std::string(already, '-'));
  }
}

}  // namespace
