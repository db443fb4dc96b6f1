// SPDX-License-Identifier: Apache-2.0
// The board name DPS_open opens: the caller's, or the "LogDevice" value the registry holds for
// the name's key (Wine's registry on Windows, hollin's store on Linux).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bxlink/bxlink_control.h"
#include "hollin/hollin_control.h"
#include "hollin/registry_writer.h"
#include "open/board_calls.h"
#include "open/open_call.h"
#include "support/slave_fixture.h"

namespace open_test {
namespace {

// The trailing separator lets a key name be appended directly.
const std::string kLogNames = "SOFTWARE\\BRAVELT\\TORLUX\\LogNames\\";

// Long names whose key, cut at the first '/', is LINE1's.
const std::string kName259 = "LINE1/" + std::string(253, 'P');
// "LINE1/" has 6 characters and the padding 253, which makes 259; one more P gives 260. Both would
// lead to the LINE1 entry, so only the length decides whether it is used.
const std::string kName260 = kName259 + "P";

// opened is also filled in for rows that fail, since the name still reaches bx_open before the
// board is found missing.
struct NameCase {
  const char* name;
  std::string cp_name;
  std::string opened;  // the name both bx_open calls get
  uint32_t error_class;
  uint32_t error_code;
};

// An entry's value replaces the whole name, port included: "LINE1/PORT9" opens "SIM2", not
// "SIM2/PORT9". A '/' in first place does not end the key, so "/LEAD/P7" is cut at its second '/'
// and looked up as "/LEAD".
const NameCase kCases[] = {
    {"no entry", "SIM1", "SIM1", 0, 0},
    {"no entry, a port after '/': passed on whole", "SIM2/PORT3", "SIM2/PORT3", 0, 0},
    {"no entry, no such board", "NOBOARD", "NOBOARD", DPS_CLASS_CHANNEL, BX_E_NO_BOARD},
    {"an entry", "LINE1", "SIM2", 0, 0},
    {"an entry, found without the port", "LINE1/PORT9", "SIM2", 0, 0},
    {"a leading '/' stays in the key", "/LEAD", "SIM1/P2", 0, 0},
    {"a leading '/' and a port", "/LEAD/P7", "SIM1/P2", 0, 0},
    {"the key of a leading '/' is not the bare name's", "LEAD", "LEAD", DPS_CLASS_CHANNEL,
     BX_E_NO_BOARD},
    {"259 characters are looked up", kName259, "SIM2", 0, 0},
    {"260 characters are not", kName260, kName260, DPS_CLASS_CHANNEL, BX_E_NO_BOARD},
};

class OpenBoardName : public dps_test::SlaveTest {
 protected:
  void SetUp() override {
    SlaveTest::SetUp();
    registry_writer::set_string(kLogNames + "LINE1", "LogDevice", "SIM2");
    registry_writer::set_string(kLogNames + "/LEAD", "LogDevice", "SIM1/P2");
  }
  void TearDown() override {
    // Registry entries can outlast the test, so they are removed here to keep them from
    // redirecting later opens.
    registry_writer::remove_key(kLogNames + "LINE1");
    registry_writer::remove_key(kLogNames + "/LEAD");
    SlaveTest::TearDown();
  }
};

TEST_F(OpenBoardName, OpensTheNameTheRegistryGives) {
  for (const NameCase& row : kCases) {
    SCOPED_TRACE(row.name);
    dps_test::close_all_instances();
    OpenCall call;
    call.cp_name = row.cp_name.c_str();
    EXPECT_EQ(call.run(), row.error_class);
    EXPECT_EQ(call.error.error_code, row.error_code);
    const std::vector<std::string> opened = opened_names();
    // Without this, an empty list would pass the loop below unnoticed.
    ASSERT_FALSE(opened.empty());
    for (const std::string& name : opened) EXPECT_EQ(name, row.opened);
    // A failed first bx_open ends the attempt, so the name is seen once instead of twice.
    EXPECT_EQ(opened.size(), row.error_class == 0 ? 2u : 1u);
  }
}

TEST_F(OpenBoardName, ANameOf260CharactersIsNotLookedUp) {
  // Taken after SetUp, which writes to the registry itself. The table row shows that the long name
  // is passed on as it is; this shows that the registry is not even asked.
  const uint32_t before = hollin_call_count();
  OpenCall call;
  call.cp_name = kName260.c_str();
  call.run();
  EXPECT_EQ(hollin_call_count(), before);
}

}  // namespace
}  // namespace open_test
