// SPDX-License-Identifier: Apache-2.0
// A serial port that does not open: the board names it and the reason on stderr, and its slave
// answers on the in-memory link instead.
#include <cstdlib>
#include <string>

#include "bus/bus_harness.h"
#include "bus/scenario.h"

namespace bus_test {
namespace {

struct MissingPort {
  const char* setting;
  const char* message;  // what stderr starts with; the system's reason follows
};

// No such port on Windows, no such file on POSIX.
constexpr MissingPort kMissing[] = {
    {"COM34,19200", "bxlink: board SIM1 keeps its in-memory link: COM34: "},
    {"\\\\.\\COM34,19200", "bxlink: board SIM1 keeps its in-memory link: \\\\.\\COM34: "},
    {"COM34,93750", "bxlink: board SIM1 keeps its in-memory link: COM34: "},
};

class MissingPortLine : public board_test::Board {
 protected:
  void TearDown() override {
    board_test::Board::TearDown();
    set_environment("BXLINK_LINE_SIM1", "");
  }
  MemoryLine line{"SIM1"};
};

TEST_F(MissingPortLine, NamesThePortAndKeepsTheInMemoryLink) {
  for (const MissingPort& port : kMissing) {
    SCOPED_TRACE(port.setting);
    bxc_reset();  // the setting is read at the first start after a reset
    set_environment("BXLINK_LINE_SIM1", port.setting);
    App app("SIM1", 5);
    testing::internal::CaptureStderr();
    run_main_path(line, app, 5);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind(port.message, 0), 0u) << said;
    EXPECT_GT(said.size(), std::string(port.message).size() + 1) << "no reason given: " << said;
    app.stop();
  }
}

}  // namespace
}  // namespace bus_test
