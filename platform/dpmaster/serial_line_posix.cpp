// SPDX-License-Identifier: Apache-2.0
#include "dpmaster/serial_line_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "fdl/serial_baud.h"
#include "fdl/telegram.h"
#include "fdl/telegram_length.h"

namespace dpmaster {

namespace {

constexpr uint32_t kRates[] = {9600, 19200, 45450, 93750, 187500};
// The slave answers from user space: a character of its reply may take this long.
constexpr int kSlotMs = 100;

class SerialLine final : public MasterLine {
 public:
  explicit SerialLine(int fd) : fd_(fd) {}
  ~SerialLine() override { ::close(fd_); }

  std::vector<uint8_t> transfer(std::span<const uint8_t> request) override {
    ::tcflush(fd_, TCIFLUSH);  // nothing stale joins the reply
    for (size_t sent = 0; sent < request.size();) {
      const ssize_t n = ::write(fd_, request.data() + sent, request.size() - sent);
      if (n <= 0) return {};
      sent += static_cast<size_t>(n);
    }
    return read_reply();
  }

  uint64_t now_ms() override {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }

  bool pause_ms(uint32_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
  }

 private:
  // The reply ends where its length says (the short acknowledgement is one byte); a reply
  // that does not begin, or stops short, ends after a slot time without a character. Bytes
  // that begin no telegram are returned as they came: the master takes them for no reply.
  std::vector<uint8_t> read_reply() {
    std::vector<uint8_t> reply;
    uint8_t bytes[fdl::kMaxTelegram];
    for (;;) {
      const size_t length = fdl::telegram_length(reply);
      if (length == fdl::kNoTelegram) return reply;
      if (length != 0 && reply.size() >= length) {
        reply.resize(length);
        return reply;
      }
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, kSlotMs) <= 0) return reply;
      const ssize_t n = ::read(fd_, bytes, sizeof bytes);
      if (n <= 0) return reply;
      reply.insert(reply.end(), bytes, bytes + n);
    }
  }

  int fd_;
};

bool make_raw_8e1(int fd, uint32_t baud) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  // A run before may have left the arbitrary-rate speed here, which tcsetattr refuses; any
  // standard speed will do until set_serial_baud sets the real one.
  ::cfsetspeed(&tio, B9600);
  tio.c_cflag |= CS8 | PARENB | CREAD | CLOCAL;
  tio.c_cflag &= ~(PARODD | CSTOPB | CRTSCTS);
  tio.c_iflag |= INPCK;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  return ::tcsetattr(fd, TCSANOW, &tio) == 0 && fdl::set_serial_baud(fd, baud);
}

}  // namespace

std::unique_ptr<MasterLine> open_serial_line(const std::string& path, uint32_t baud,
                                             std::string& error) {
  if (std::find(std::begin(kRates), std::end(kRates), baud) == std::end(kRates)) {
    error = std::to_string(baud) + " is no rate of the line (9600, 19200, 45450, 93750, 187500)";
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!make_raw_8e1(fd, baud)) {
    error = path + ": cannot set raw 8E1 at " + std::to_string(baud) + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<SerialLine>(fd);
}

}  // namespace dpmaster
