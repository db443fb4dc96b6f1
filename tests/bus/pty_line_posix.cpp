// SPDX-License-Identifier: Apache-2.0
// A master program on the same machine drives the slave through the pseudo-terminal that the
// board opens when its line setting says "pty".
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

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

// A program that keeps the pseudo-terminal open and never reads fills its buffer with replies;
// the board then drops them and says so once, goes on hearing the line (a Set_Prm sent after
// the flood reaches the application), and a reset stops its threads. The line passes replies on
// at once (BXLINK_TIMING=free): at the wire's pace the flood would take a minute.
TEST_F(PtyBus, RepliesThatNobodyReadsNeverHoldTheBoard) {
  ::setenv("BXLINK_TIMING", "free", 1);
  App app("SIM2", kStation);
  Bytes blocks;  // 238 bytes: each Slave_Diag reply is a telegram of 255
  for (const uint8_t header : {0x7F, 0x7F, 0x7F, 0x71}) {
    blocks.push_back(header);
    blocks.insert(blocks.end(), (header & 0x3F) - 1u, header);
  }
  app.set_diag(1, blocks);
  app.start();
  PtyLine line(link_);
  ASSERT_TRUE(line.is_open()) << link_;
  testing::internal::CaptureStderr();
  fdl::DpMaster master(kMaster);
  // About 120 kB of replies, more than a pseudo-terminal holds; each request is heard alone.
  for (int i = 0; i < 480; ++i) {
    line.transfer(master.slave_diag(kStation), false);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  fdl::PrmHeader prm;
  prm.ident_number = kIdent;
  line.transfer(master.set_prm(kStation, prm), false);
  const std::optional<Indication> heard = app.next();
  if (!heard) line.drain();  // the reader waits in a write: let it go, so the reset can end
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(heard.has_value()) << "the board stopped hearing the line";
  EXPECT_EQ(heard->kind, BX_IND_PRM);
  const std::string told = "nobody takes the line's replies";
  const size_t first = said.find(told);
  EXPECT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(told, first + 1), std::string::npos) << said;  // once
  bxc_reset();                                                       // joins the reader
  ::unsetenv("BXLINK_TIMING");
  EXPECT_NE(::access(link_.c_str(), F_OK), 0);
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
