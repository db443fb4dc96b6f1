// SPDX-License-Identifier: Apache-2.0
// Thirty-two boards on one line: B1 to B32 (BXLINK_BOARDS, set for this program by CMake), each
// with one slave at its own address, B2 to B32 sharing B1's line (BXLINK_LINE_Bn=shared:B1,
// also from CMake). One master reaches every slave, and each exchanges its own data and shows
// in its own board's image.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bus/bus_harness.h"
#include "fdldump/dp_fields.h"
#include "fdldump/pcap_reader.h"
#include "fdldump/telegram_text.h"
#ifndef _WIN32
#include <unistd.h>

#include <cstdlib>

#include "bus/pty_line_posix.h"
#endif

namespace bus_test {
namespace {

constexpr int kBoards = 32;

std::string board_of(int i) {
  return "B" + std::to_string(i + 1);
}
uint8_t station_of(int i) {
  return static_cast<uint8_t>(2 + i);
}
// Data of its own for each slave, so a mix-up between two shows.
Bytes inputs_of(int i) {
  return {static_cast<uint8_t>(i), 0x5A, static_cast<uint8_t>(0xC0 + i), 1};
}
Bytes outputs_of(int i) {
  return {0x77, static_cast<uint8_t>(i), 0, static_cast<uint8_t>(~i)};
}

Bytes image_bytes(const App& app, uint32_t offset, size_t n) {
  Bytes bytes(n);
  EXPECT_EQ(bxc_image_read(app.pair().req, offset, bytes.data(), static_cast<uint32_t>(n)), 0u);
  return bytes;
}

// The capture of B1's line (BXLINK_CAPTURE_B1, from CMake), decoded line by line.
std::vector<std::string> captured() {
  fdldump::PcapReader reader;
  std::string error;
  EXPECT_TRUE(reader.open("shared_line.pcap", error)) << error;
  fdldump::TelegramText text;
  std::vector<std::string> lines;
  fdldump::PcapRecord record;
  while (reader.next(record)) lines.push_back(text.line(record.bytes));
  EXPECT_FALSE(reader.truncated());
  return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

class SharedLine : public board_test::Board {
 protected:
  // One slave per board, each started, so every board has taken its place on the line.
  void open_slaves() {
    for (int i = 0; i < kBoards; ++i) {
      names_.push_back(board_of(i));
      apps_.push_back(std::make_unique<App>(names_.back().c_str(), station_of(i)));
      apps_.back()->start();
    }
  }

  // Every slave from Wait_Prm to Data_Exch, then data both ways: all of it through one line.
  void run_all(Line& line) {
    std::vector<std::unique_ptr<Master>> masters;
    for (int i = 0; i < kBoards; ++i) {
      masters.push_back(std::make_unique<Master>(line, station_of(i)));
      // A slave the line does not reach stops the run here, before the long waits below.
      ASSERT_TRUE(masters[i]->ask(masters[i]->dp().fdl_status(station_of(i))).present)
          << board_of(i);
      EXPECT_EQ(masters[i]->diag().station_status_2 & fdl::dp::kSs2PrmReq, fdl::dp::kSs2PrmReq)
          << board_of(i);
      parameterise(*masters[i], *apps_[i]);
      apps_[i]->write_inputs(inputs_of(i));
    }
    for (int i = 0; i < kBoards; ++i) {
      const fdl::SlaveReply reply = masters[i]->exchange(outputs_of(i));
      EXPECT_EQ(reply.sa, station_of(i));
      EXPECT_EQ(reply.data, inputs_of(i)) << board_of(i);
    }
    for (int i = 0; i < kBoards; ++i) {
      const App& app = *apps_[i];
      EXPECT_EQ(app.outputs(4), outputs_of(i)) << board_of(i);
      EXPECT_EQ(app.image(BX_IMAGE_DPS_STATE), BX_DPS_DATA_EXCH) << board_of(i);
      EXPECT_EQ(image_bytes(app, BX_IMAGE_INPUTS, 4), inputs_of(i)) << board_of(i);
      EXPECT_EQ(image_bytes(app, BX_IMAGE_OUTPUTS, 4), outputs_of(i)) << board_of(i);
    }
    // One capture holds the line's telegrams, whichever board each slave is on.
    const std::vector<std::string> lines = captured();
    for (int i = 0; i < kBoards; ++i) {
      const std::string station = std::to_string(station_of(i));
      EXPECT_TRUE(has_line(lines, "M>S  SD2 DA=" + station + " SA=1 ") &&
                  has_line(lines, "Data_Exchange  " + fdldump::hex(outputs_of(i))))
          << board_of(i);
      EXPECT_TRUE(has_line(lines, "S>M  SD2 DA=1 SA=" + station +
                                      " FC=08 rsp slave DL  "
                                      "Data_Exchange  " +
                                      fdldump::hex(inputs_of(i))))
          << board_of(i);
    }
  }

  std::vector<std::string> names_;
  std::vector<std::unique_ptr<App>> apps_;
};

// The in-memory link of a board that shares B1's line is B1's: a master on either reaches all.
TEST_F(SharedLine, OneMasterOnTheInMemoryLinkReachesThirtyTwoSlaves) {
  open_slaves();
  MemoryLine line("B32");
  run_all(line);
  MemoryLine first("B1");
  Master master(first, station_of(kBoards - 1));
  EXPECT_TRUE(master.ask(master.dp().fdl_status(station_of(kBoards - 1))).present);
  // B20 is on B1's line, so its own capture file was never made.
  EXPECT_EQ(std::fopen("shared_line_b20.pcap", "rb"), nullptr);
}

// A board whose setting is its own in-memory link is not on B1's line.
TEST_F(SharedLine, ABoardOnItsOwnLineIsNotReached) {
  App own("SIM1", 40);
  own.start();
  open_slaves();
  MemoryLine line("B1");
  Master master(line, 40);
  EXPECT_FALSE(master.ask(master.dp().slave_diag(40)).present);
  MemoryLine sim1("SIM1");
  Master direct(sim1, station_of(0));
  EXPECT_FALSE(direct.ask(direct.dp().slave_diag(station_of(0))).present);
}

// A shared: name that is no other board leaves the board its own in-memory link; two boards
// that name each other end up on one line.
TEST_F(SharedLine, SharedNamesThatLeadNowhere) {
  App alone("SIM2", 40);
  alone.start();
  MemoryLine sim2("SIM2");
  Master to_alone(sim2, 40);
  EXPECT_TRUE(to_alone.ask(to_alone.dp().fdl_status(40)).present);

  App c1("C1", 41);
  c1.start();
  App c2("C2", 42);
  c2.start();
  MemoryLine on_c1("C1");
  MemoryLine on_c2("C2");
  Master to_c2(on_c1, 42);
  Master to_c1(on_c2, 41);
  EXPECT_TRUE(to_c2.ask(to_c2.dp().fdl_status(42)).present);
  EXPECT_TRUE(to_c1.ask(to_c1.dp().fdl_status(41)).present);
}

#ifndef _WIN32
// POSIX only, as the board has pseudo-terminal lines only there. B1 to B16 name the same
// pseudo-terminal link, B17 to B32 share B1's line by name: one pseudo-terminal carries all.
class SharedPty : public SharedLine {
 protected:
  void SetUp() override {
    link_ = testing::TempDir() + "bxlink-shared-" + std::to_string(::getpid());
    for (int i = 0; i < kBoards / 2; ++i)
      ::setenv(("BXLINK_LINE_" + board_of(i)).c_str(), ("pty," + link_ + ",19200").c_str(), 1);
    SharedLine::SetUp();
  }
  void TearDown() override {
    SharedLine::TearDown();
    for (int i = 0; i < kBoards / 2; ++i)
      ::setenv(("BXLINK_LINE_" + board_of(i)).c_str(), i == 0 ? "" : "shared:B1", 1);
  }
  std::string link_;
};

TEST_F(SharedPty, OneMasterOnThePseudoTerminalReachesThirtyTwoSlaves) {
  open_slaves();
  PtyLine line(link_);
  ASSERT_TRUE(line.is_open()) << link_;
  run_all(line);
}
#endif

}  // namespace
}  // namespace bus_test
