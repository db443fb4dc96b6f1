// SPDX-License-Identifier: Apache-2.0
// POSIX: a master program's end of the pseudo-terminal that a board opens when its line
// setting says "pty", reached through the board's symlink.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "bus/bus_harness.h"

namespace bus_test {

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

  // Reads and drops whatever has come, until the line stays quiet for 100 ms.
  void drain() {
    pollfd wait{fd_, POLLIN, 0};
    uint8_t chunk[256];
    while (::poll(&wait, 1, 100) > 0 && ::read(fd_, chunk, sizeof chunk) > 0) {
    }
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

}  // namespace bus_test
