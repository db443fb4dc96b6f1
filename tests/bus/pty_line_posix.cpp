// SPDX-License-Identifier: Apache-2.0
// A master program on the same machine drives the slave through the pseudo-terminal that the
// board opens when its line setting says "pty".
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bus/bus_harness.h"
#include "bus/hostile_line.h"
#include "bus/pty_line_posix.h"
#include "bus/scenario.h"

namespace bus_test {
namespace {

constexpr uint8_t kStation = 7;

class PtyBus : public board_test::Board {
 protected:
  void SetUp() override {
    link_ = testing::TempDir() + "bxlink-sim2-" + std::to_string(::getpid());
    ::setenv("BXLINK_LINE_SIM2", ("pty," + link_ + ",19200").c_str(), 1);
    board_test::Board::SetUp();
  }
  void TearDown() override {
    board_test::Board::TearDown();
    ::unsetenv("BXLINK_LINE_SIM2");
  }
  std::string link_;
};

TEST_F(PtyBus, AMasterProgramDrivesTheSlave) {
  App app("SIM2", kStation);
  app.start();  // the board opens its line now
  PtyLine line(link_);
  ASSERT_TRUE(line.is_open()) << link_;
  run_main_path(line, app, kStation);
  EXPECT_EQ(app.image(BX_IMAGE_BAUD_RATE), static_cast<uint16_t>(fdl::BaudRate::b19k2));
}

// POSIX only, as the board has pseudo-terminal lines only there; the in-memory link carries the
// same bytes on both targets.
TEST_F(PtyBus, HostileBytesChangeNothingAndTheStartUpStillSucceeds) {
  App app("SIM2", kStation);
  app.start();
  PtyLine line(link_);
  ASSERT_TRUE(line.is_open()) << link_;
  run_hostile_line(line, app, kStation);
}

TEST_F(PtyBus, TheLineClosesWithAReset) {
  App app("SIM2", kStation);
  app.start();
  ASSERT_EQ(::access(link_.c_str(), F_OK), 0);
  bxc_reset();
  EXPECT_NE(::access(link_.c_str(), F_OK), 0);  // the symlink went with the line
}

}  // namespace
}  // namespace bus_test
