// SPDX-License-Identifier: Apache-2.0
// The master configured from GSD files: the ident, Set_Prm and Chk_Cfg a configuration tool
// would build from the file, the modules and prm.NAME values given, and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dpmaster/master_config.h"

namespace {

using dpmaster::Bytes;
using dpmaster::MasterConfig;

const std::string kGsdDir = std::string(DPS_SOURCE_DIR) + "/examples/gsd";

TEST(MasterConfigGsd, BuildsSetPrmAndChkCfgFromTheFile) {
  struct Case {
    const char* text;
    uint16_t ident;
    Bytes user_prm, cfg;
  };
  const Case cases[] = {
      // The compact press: its defaults, its one module.
      {"gsd = press.gsd\n", 0x2301, {0x80, 0, 0, 0x0A, 0x15, 0x13, 0x88, 0}, {0x17, 0x21}},
      // A parameter by its text, another by number; the alarm setting goes over them.
      {"gsd = press.gsd\nprm.Ram speed = fast\nprm.\"Zero offset\" = -2\n",
       0x2301,
       {0x80, 0, 0, 0x0A, 0x19, 0x13, 0x88, 0xFE},
       {0x17, 0x21}},
      // The modular station: each module's part after the station's, in slot order.
      {"gsd = io_station.gsd\nmodules = \"8 DI\", \"2 AI\"\nprm.Measuring range = 0-20 mA\n",
       0x2302,
       {0x80, 0, 0, 0x01, 0x03, 0x04, 0x00, 0x14},
       {0x10, 0x51}},
      // Keys beside gsd keep their own values.
      {"ident = 0x4444\ngsd = press.gsd\ncfg = 17 21 10\nuser_prm = 80 00 00\n",
       0x4444,
       {0x80, 0, 0},
       {0x17, 0x21, 0x10}},
  };
  for (const Case& c : cases) {
    MasterConfig config;
    std::string error;
    ASSERT_TRUE(dpmaster::parse_master_config(c.text, config, error, kGsdDir)) << error;
    EXPECT_EQ(config.ident, c.ident) << c.text;
    EXPECT_EQ(config.user_prm, c.user_prm) << c.text;
    EXPECT_EQ(config.cfg, c.cfg) << c.text;
  }
}

TEST(MasterConfigGsd, NamesWhatTheFileCannotGive) {
  struct Case {
    const char* text;
    std::string error;
  };
  const Case cases[] = {
      {"gsd = io_station.gsd\nmodules = \"8 DI\", \"16 DI\"\n",
       "line 1: io_station.gsd has no module \"16 DI\""},
      {"station = 7\ngsd = io_station.gsd\n",
       "line 2: io_station.gsd: a modular station: name its modules"},
      {"gsd = press.gsd\nprm.Ram speed = 3\n", "line 1: prm \"Ram speed\" = 3: allowed 0-2"},
      {"gsd = press.gsd\nprm.Speed = 3\n",
       "line 1: prm \"Speed\": no parameter of that name in the user parameters of these modules"},
      {"gsd = io_station.gsd\nmodules = \"8 DI\", \"8 DI\", \"8 DI\", \"8 DI\", \"8 DI\", "
       "\"8 DI\", \"8 DI\", \"8 DI\", \"8 DI\"\n",
       "line 1: io_station.gsd: 9 modules, Max_Module is 8"},
      {"gsd = none.gsd\n", "line 1: " + kGsdDir + "/none.gsd: cannot read it"},
      {"modules = \"8 DI\"\n", "modules and prm.NAME need a gsd = FILE"},
      {"gsd = io_station.gsd\nmodules = 8 DI\n",
       "line 2: modules: not a list of quoted module names (\"8 DI\", \"2 AI\")"},
      {"gsd =\n", "line 1: gsd wants a file"},
      {"gsd = press.gsd\nprm.x =\n", "line 2: prm.NAME wants a parameter's name and a value"},
  };
  for (const Case& c : cases) {
    MasterConfig config;
    std::string error;
    EXPECT_FALSE(dpmaster::parse_master_config(c.text, config, error, kGsdDir)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// The example master file finds the GSD files beside it, one slave a section.
TEST(MasterConfigGsd, ThePlanFindsItsFilesBesideIt) {
  std::vector<MasterConfig> slaves;
  std::string error;
  ASSERT_TRUE(dpmaster::load_master_plan(kGsdDir + "/master.ini", slaves, error)) << error;
  ASSERT_EQ(slaves.size(), 2u);
  EXPECT_EQ(slaves[0].ident, 0x2301);
  EXPECT_EQ(slaves[0].user_prm, (Bytes{0x80, 0, 0, 0x0A, 0x19, 0x2E, 0xE0, 0}));
  EXPECT_EQ(slaves[1].ident, 0x2302);
  EXPECT_EQ(slaves[1].cfg, (Bytes{0x10, 0x20, 0x51, 0x61}));
  EXPECT_EQ(slaves[1].user_prm,
            (Bytes{0x80, 0, 0, 0x01, 0x04, 0x00, 0x02, 0x00, 0x14, 0x00, 0x00}));
}

}  // namespace
