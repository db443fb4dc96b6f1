// A master program on the same machine drives the slave through the pseudo-terminal that the
// board opens when its line setting says "pty".
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "bus/bus_harness.h"
#include "bus/hostile_line.h"
#include "bus/scenario.h"

namespace bus_test {
namespace {

constexpr uint8_t kStation = 7;

// The master's end of the pseudo-terminal, opened through the board's symlink.
class PtyLine final : public Line {
 public:
  explicit PtyLine(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY)) {
    termios tio{};
    if (fd_ < 0 || ::tcgetattr(fd_, &tio) != 0) return;
    cfmakeraw(&tio);
    ::tcsetattr(fd_, TCSANOW, &tio);
  }
  ~PtyLine() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool is_open() const { return fd_ >= 0; }

  // Reads until a whole reply for the master has come (at most 2 s), or sends only.
  Bytes transfer(const Bytes& request, bool reply_expected) override {
    EXPECT_EQ(::write(fd_, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    Bytes reply;
    if (!reply_expected) return reply;
    const fdl::DpMaster decoder(kMaster);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!decoder.decode_reply(reply).present && std::chrono::steady_clock::now() < deadline) {
      pollfd wait{fd_, POLLIN, 0};
      if (::poll(&wait, 1, 20) <= 0) continue;
      uint8_t bytes[256];
      const ssize_t n = ::read(fd_, bytes, sizeof bytes);
      if (n > 0) reply.insert(reply.end(), bytes, bytes + n);
    }
    return reply;
  }

  // Waits well past the board's idle gap at 19200 Bd (2 ms), then takes what has come.
  Bytes send_idle(const Bytes& bytes) override {
    transfer(bytes, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
    Bytes back;
    pollfd wait{fd_, POLLIN, 0};
    while (::poll(&wait, 1, 0) > 0) {
      uint8_t chunk[256];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) break;
      back.insert(back.end(), chunk, chunk + n);
    }
    return back;
  }

 private:
  int fd_;
};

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
