// SPDX-License-Identifier: Apache-2.0
// Module rows: chosen by name, their configuration, the limits a station sets them, and a
// master's configuration split into the GSD's modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gsd/modules.h"
#include "gsd_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gsd::ModuleList;

// A modular station with small limits: 4 bytes in, 2 out, 5 in all, 3 modules.
const char* const kSmall =
    "#Profibus_DP\nIdent_Number = 0x0101\nModular_Station = 1\nMax_Module = 3\n"
    "Max_Input_Len = 4\nMax_Output_Len = 2\nMax_Data_Len = 5\n"
    "Module = \"in 2\" 0x11\nEndModule\nModule = \"out 2\" 0x21\nEndModule\n"
    "Module = \"out 1\" 0x20\nEndModule\nModule = \"Gr\xF6\xDF"
    "e\" 0x00\nEndModule\n";

TEST(GsdModules, ReadsAListOfQuotedNames) {
  struct Case {
    const char* text;
    std::vector<std::string> names;  // none when refused
    bool ok;
  };
  const Case cases[] = {
      {"", {}, true},
      {"  \"8 DI\"", {"8 DI"}, true},
      {"\"8 DI\",\"2 AI\" , \"a, b\"", {"8 DI", "2 AI", "a, b"}, true},
      {"8 DI", {}, false},
      {"\"8 DI\" \"2 AI\"", {}, false},
      {"\"8 DI\",", {}, false},
      {"\"8 DI", {}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    std::string why;
    EXPECT_EQ(gsd::parse_module_names(c.text, names, why), c.ok) << c.text;
    EXPECT_EQ(c.ok ? names : std::vector<std::string>{}, c.names) << c.text;
    EXPECT_EQ(why, c.ok ? "" : "not a list of quoted module names (\"8 DI\", \"2 AI\")");
  }
}

TEST(GsdModules, SelectsModulesByNameAndChecksTheStationsLimits) {
  const gsd::Gsd small = gsd_test::parsed(kSmall, "small.gsd");
  struct Case {
    std::vector<std::string> names;
    ModuleList modules;  // empty: refused with error
    std::string error;
  };
  const Case cases[] = {
      {{"in 2", "out 1"}, {0, 2}, ""},
      {{"Gr\xF6\xDF"
        "e"},
       {3},
       ""},  // the file's bytes
      {{"Gr\xC3\xB6\xC3\x9F"
        "e"},
       {3},
       ""},  // their UTF-8
      {{"in 2", "in 2", "in 2"}, {}, "small.gsd: inputs of 6 bytes pass Max_Input_Len 4"},
      {{"out 2", "out 1"}, {}, "small.gsd: outputs of 3 bytes pass Max_Output_Len 2"},
      {{"in 2", "in 2", "out 2"},
       {},
       "small.gsd: inputs and outputs of 6 bytes pass Max_Data_Len 5"},
      {{"out 1", "out 1", "in 2", "in 2"}, {}, "small.gsd: 4 modules, Max_Module is 3"},
      {{"in 3"}, {}, "small.gsd has no module \"in 3\""},
      {{}, {}, "small.gsd: a modular station: name its modules"},
  };
  for (const Case& c : cases) {
    ModuleList modules;
    std::string error;
    EXPECT_EQ(gsd::select_modules(small, c.names, modules, error), !c.modules.empty()) << error;
    if (c.modules.empty()) {
      EXPECT_EQ(error, c.error);
    } else {
      EXPECT_EQ(modules, c.modules);
    }
  }
  EXPECT_EQ(gsd::module_config(small, {0, 2, 3, 1}), (Bytes{0x11, 0x20, 0x00, 0x21}));
}

TEST(GsdModules, TakesACompactStationsOneModuleWithoutAName) {
  const gsd::Gsd press = gsd_test::example("press.gsd");
  ModuleList modules;
  std::string error;
  ASSERT_TRUE(gsd::select_modules(press, {}, modules, error)) << error;
  EXPECT_EQ(modules, ModuleList{0});
  EXPECT_EQ(gsd::module_config(press, modules), (Bytes{0x17, 0x21}));
  const std::vector<std::string> two = {press.modules[0].name, press.modules[0].name};
  EXPECT_FALSE(gsd::select_modules(press, two, modules, error));
  EXPECT_EQ(error, "press.gsd: 2 modules, a compact station takes one");

  const gsd::Gsd two_modules = gsd_test::parsed(
      "Ident_Number = 1\nModule = \"a\" 0x10\nEndModule\nModule = \"b\" 0x20\nEndModule\n",
      "c.gsd");
  EXPECT_FALSE(gsd::select_modules(two_modules, {}, modules, error));
  EXPECT_EQ(error, "c.gsd: a compact station of 2 modules: name one");
}

TEST(GsdModules, SplitsAConfigurationIntoTheGsdsModules) {
  const gsd::Gsd io = gsd_test::example("io_station.gsd");
  // 0 "8 DI" 10, 1 "8 DO" 20, 2 "2 AI" 51, 3 "2 AO" 61, 4 "Counter" C0 41 43, 5 "Empty slot" 00
  struct Case {
    Bytes cfg;
    ModuleList modules;  // empty: refused with why
    std::string why;
  };
  const Case cases[] = {
      {{0x10, 0x51}, {0, 2}, ""},
      {{0x10, 0x10, 0x61, 0x00}, {0, 0, 3, 5}, ""},
      {{0xC0, 0x41, 0x43, 0x20}, {4, 1}, ""},
      {Bytes(8, 0x51), ModuleList(8, 2), ""},
      {{0x10, 0x55}, {}, "from byte 1 on (55), no module of the GSD fits"},
      {{0xC0, 0x41}, {}, "from byte 0 on (C0 41), no module of the GSD fits"},
      {{0x10, 0x10, 0xC0, 0x41, 0x44}, {}, "from byte 2 on (C0 41 44), no module of the GSD fits"},
      {Bytes(9, 0x10), {}, "9 modules, Max_Module is 8"},
      {{0xC0, 0x41, 0x43, 0xC0, 0x41, 0x43, 0xC0, 0x41, 0x43, 0xC0, 0x41, 0x43, 0x10},
       {},
       "inputs of 33 bytes pass Max_Input_Len 32"},
      {{}, {}, "no configuration bytes"},
  };
  for (const Case& c : cases) {
    ModuleList modules;
    std::string why;
    EXPECT_EQ(gsd::match_config(io, c.cfg, modules, why), !c.modules.empty()) << why;
    if (c.modules.empty()) {
      EXPECT_EQ(why, c.why);
    } else {
      EXPECT_EQ(modules, c.modules);
      EXPECT_EQ(gsd::module_config(io, modules), c.cfg);
    }
  }
}

// Of the rows that make a configuration the one of fewest modules counts against Max_Module,
// and a compact station takes its one module's bytes only.
TEST(GsdModules, CountsTheRowOfFewestModules) {
  const gsd::Gsd g = gsd_test::parsed(
      "Ident_Number = 1\nModular_Station = 1\nMax_Module = 1\n"
      "Module = \"one\" 0x10\nEndModule\nModule = \"two\" 0x10,0x10\nEndModule\n");
  ModuleList modules;
  std::string why;
  ASSERT_TRUE(gsd::match_config(g, Bytes{0x10, 0x10}, modules, why)) << why;
  EXPECT_EQ(modules, ModuleList{1});
  EXPECT_FALSE(gsd::match_config(g, Bytes{0x10, 0x10, 0x10}, modules, why));
  EXPECT_EQ(why, "2 modules, Max_Module is 1");

  const gsd::Gsd press = gsd_test::example("press.gsd");
  EXPECT_TRUE(gsd::match_config(press, Bytes{0x17, 0x21}, modules, why)) << why;
  EXPECT_FALSE(gsd::match_config(press, Bytes{0x17, 0x21, 0x17, 0x21}, modules, why));
  EXPECT_EQ(why, "2 modules, a compact station takes one");
}

}  // namespace
