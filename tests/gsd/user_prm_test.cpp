// SPDX-License-Identifier: Apache-2.0
// The user parameters the example devices' GSD files make: the defaults with settings by
// parameter name, and a master's parameters checked with the sentence that names the fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gsd/user_prm.h"
#include "gsd_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The press: 80 00 00 | cycle time 10 | byte 4: stroke counter bit 0, ram speed bits 2-3, bit 4
// set always | force limit 5000 | zero offset 0.
const Bytes kPressDefaults = {0x80, 0, 0, 0x0A, 0x15, 0x13, 0x88, 0};

TEST(GsdUserPrm, BuildsTheDefaultsWithSettingsByName) {
  const gsd::Gsd press = gsd_test::example("press.gsd");
  struct Case {
    std::vector<gsd::PrmSetting> settings;
    Bytes prm;  // empty: refused with error
    std::string error;
  };
  const Case cases[] = {
      {{}, kPressDefaults, ""},
      {{{"Ram speed", "fast"}}, {0x80, 0, 0, 0x0A, 0x19, 0x13, 0x88, 0}, ""},
      {{{"Ram speed", "2"}}, {0x80, 0, 0, 0x0A, 0x19, 0x13, 0x88, 0}, ""},
      {{{"Stroke counter", "\"off\""}, {"Diagnostic alarm", "on"}},
       {0x80, 0x20, 0, 0x0A, 0x14, 0x13, 0x88, 0},
       ""},
      {{{"Force limit (N)", "0x2710"}, {"Zero offset", "-5"}, {"Cycle time (10 ms)", "100"}},
       {0x80, 0, 0, 0x64, 0x15, 0x27, 0x10, 0xFB},
       ""},
      {{{"Ram speed", "3"}}, {}, "prm \"Ram speed\" = 3: allowed 0-2"},
      {{{"Zero offset", "21"}}, {}, "prm \"Zero offset\" = 21: allowed -20 to 20"},
      {{{"Ram speed", "turbo"}},
       {},
       "prm \"Ram speed\" = turbo: no number, nor one of its texts \"slow\", \"normal\", \"fast\""},
      {{{"Zero offset", "x"}}, {}, "prm \"Zero offset\" = x: no number"},
      {{{"Cycle time", "5"}},
       {},
       "prm \"Cycle time\": no parameter of that name in the user parameters of these modules"},
  };
  for (const Case& c : cases) {
    Bytes prm;
    std::string error;
    const bool built = gsd::build_user_prm(press, {0}, c.settings, prm, error);
    EXPECT_EQ(built, !c.prm.empty()) << error;
    if (built) {
      EXPECT_EQ(prm, c.prm);
      // What the GSD builds, it accepts.
      EXPECT_TRUE(gsd::check_user_prm(press, {0}, prm, error)) << error;
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
}

// The station's part, then each module's in slot order; a setting reaches every parameter
// of its name, in whichever module.
TEST(GsdUserPrm, PutsTheModulesPartsAfterTheStationsInSlotOrder) {
  const gsd::Gsd io = gsd_test::example("io_station.gsd");
  std::string error;
  gsd::ModuleList modules;
  const std::vector<std::string> names = {"8 DI", "2 AI", "8 DI", "Empty slot", "2 AO"};
  ASSERT_TRUE(gsd::select_modules(io, names, modules, error)) << error;
  Bytes prm;
  ASSERT_TRUE(gsd::build_user_prm(io, modules, {}, prm, error)) << error;
  EXPECT_EQ(prm, (Bytes{0x80, 0, 0, 0x01, 0x03, 0x02, 0x00, 0x14, 0x03, 0x00, 0x00}));
  const std::vector<gsd::PrmSetting> settings = {{"Input delay", "10 ms"},
                                                 {"Measuring range",
                                                  "\xC2\xB1"
                                                  "10 V"},
                                                 {"Output offset", "-1000"}};
  ASSERT_TRUE(gsd::build_user_prm(io, modules, settings, prm, error)) << error;
  EXPECT_EQ(prm, (Bytes{0x80, 0, 0, 0x01, 0x04, 0x00, 0x00, 0x14, 0x04, 0xFC, 0x18}));
  EXPECT_EQ(gsd::user_prm_length(io, modules), 11u);
}

TEST(GsdUserPrm, NamesTheParameterOrConstantAMastersParametersGetWrong) {
  const gsd::Gsd io = gsd_test::example("io_station.gsd");
  // 80 00 00 01 | 8 DI: 03 | 2 AI: 02 00 14 | 2 AO: 00 00
  const gsd::ModuleList modules = {0, 2, 3};
  const Bytes defaults = {0x80, 0, 0, 0x01, 0x03, 0x02, 0x00, 0x14, 0x00, 0x00};
  struct Case {
    size_t at;        // changes byte at ...
    Bytes bytes;      // ... to these
    std::string why;  // empty: accepted
  };
  const Case cases[] = {
      {0, {}, ""},
      // Every parameter at another allowed value.
      {1, {0x60, 0x00, 0x00, 0x85, 0x04, 0x03, 0xE8, 0xFC, 0x18}, ""},
      {4, {0x06}, "byte 4 bits 0-2 = 6, allowed 0-5 (\"Input delay\", module 1 \"8 DI\")"},
      {5, {0x03}, "byte 5 = 3, allowed 0, 1, 2, 4 (\"Measuring range\", module 2 \"2 AI\")"},
      {6,
       {0x03, 0xE9},
       "bytes 6-7 = 1001, allowed 0-1000 (\"Filter time (ms)\", module 2 \"2 AI\")"},
      {8,
       {0xFC, 0x17},
       "bytes 8-9 = -1001, allowed -1000 to 1000 (\"Output offset\", module 3 \"2 AO\")"},
      // DPV1_Status_1 to 3 are the master's: DP-V1 off, or on with WD_Base_1ms and
      // fail-safe, Chk_Cfg_Mode and every alarm enabled, an alarm mode.
      {0, {0x00}, ""},
      {0, {0xC4, 0xFD, 0x07}, ""},
      {3, {0x03}, "byte 3 = 0x03, constant 0x00 in mask 0xFE"},
      {4, {0x0B}, "byte 4 = 0x0B, constant 0x00 in mask 0x78"},
  };
  for (const Case& c : cases) {
    Bytes prm = defaults;
    std::copy(c.bytes.begin(), c.bytes.end(), prm.begin() + static_cast<ptrdiff_t>(c.at));
    std::string why;
    EXPECT_EQ(gsd::check_user_prm(io, modules, prm, why), c.why.empty()) << c.why;
    EXPECT_EQ(why, c.why);
  }
  std::string why;
  EXPECT_FALSE(gsd::check_user_prm(io, modules, Bytes(defaults.begin(), defaults.end() - 1), why));
  EXPECT_EQ(why, "9 bytes of user parameters, the GSD makes 10 for these modules");

  // A compact station's parameter has no module to name.
  const gsd::Gsd press = gsd_test::example("press.gsd");
  Bytes prm = kPressDefaults;
  prm[4] = 0x1D;
  EXPECT_FALSE(gsd::check_user_prm(press, {0}, prm, why));
  EXPECT_EQ(why, "byte 4 bits 2-3 = 3, allowed 0-2 (\"Ram speed\")");

  // A slave without DP-V1 has no DPV1_Status bytes: its first bytes are constants like others.
  const gsd::Gsd v0 = gsd_test::parsed(std::string(gsd_test::kHead) +
                                       "User_Prm_Data_Len = 2\nUser_Prm_Data = 0x80,0x01\n"
                                       "Module = \"m\" 0x10\nEndModule\n");
  EXPECT_FALSE(gsd::check_user_prm(v0, {0}, Bytes{0x00, 0x01}, why));
  EXPECT_EQ(why, "byte 0 = 0x00, constant 0x80");
}

TEST(GsdUserPrm, RefusesModulesWhoseParametersPassTheLimit) {
  const gsd::Gsd io = gsd_test::example("io_station.gsd");
  // 4 bytes of the station and 3 for each "2 AI": ten of them take 34 of 32.
  const gsd::ModuleList modules(10, 2);
  Bytes prm;
  std::string error;
  EXPECT_FALSE(gsd::build_user_prm(io, modules, {}, prm, error));
  EXPECT_EQ(error,
            "the user parameters of these modules take 34 bytes, Max_User_Prm_Data_Len is 32");
}

}  // namespace
