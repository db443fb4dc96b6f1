// SPDX-License-Identifier: Apache-2.0
// The program's line on a pseudo-terminal whose other end plays the slave: a reply ends where
// its length says, whatever pauses come between its bytes or whatever follows it, and a reply
// that never begins or stops short ends after the slot time. In a token ring the other end
// plays another master too: a holder held up hears the token that master claimed meanwhile.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dpmaster/bus_line.h"
#include "fdl/dp_master.h"
#include "fdl/fdl_bytes.h"
#include "fdl/telegram.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the slave's end writes once the request came: pieces, each after a pause.
struct Piece {
  unsigned pause_ms;
  Bytes bytes;
};

class PtyPeer {
 public:
  PtyPeer() {
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0) return;
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_, TCSANOW, &tio);
    path_ = ::ptsname(fd_);
  }
  ~PtyPeer() {
    if (fd_ >= 0) ::close(fd_);
  }
  const std::string& path() const { return path_; }

  // Reads the request (its length known) and answers with the pieces, on a thread of its own.
  std::thread answer(size_t request_bytes, std::vector<Piece> pieces) {
    return std::thread([this, request_bytes, pieces] {
      for (size_t got = 0; got < request_bytes;) {
        uint8_t byte[256];
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 5000) <= 0) return;
        const ssize_t n = ::read(fd_, byte, sizeof byte);
        if (n <= 0) return;
        request.insert(request.end(), byte, byte + n);
        got += static_cast<size_t>(n);
      }
      for (const Piece& piece : pieces) {
        std::this_thread::sleep_for(std::chrono::milliseconds(piece.pause_ms));
        if (::write(fd_, piece.bytes.data(), piece.bytes.size()) < 0) return;
      }
    });
  }

  void send(const Bytes& bytes) const {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // What the line sends within ms: all of it, or the first n bytes when n is not 0.
  Bytes heard(int ms, size_t n = 0) const {
    Bytes got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (n == 0 || got.size() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      pollfd ready{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
      uint8_t byte[256];
      const ssize_t r = ::read(fd_, byte, n == 0 ? sizeof byte : n - got.size());
      if (r <= 0) break;
      got.insert(got.end(), byte, byte + r);
    }
    return got;
  }

  Bytes request;

 private:
  int fd_ = -1;
  std::string path_;
};

Bytes joined(const Bytes& a, const Bytes& b) {
  Bytes bytes = a;
  bytes.insert(bytes.end(), b.begin(), b.end());
  return bytes;
}

TEST(SerialLine, AReplyEndsWhereItsLengthSays) {
  fdl::DpMaster slave(5);  // builds the telegrams a slave's reply looks like
  const Bytes sd2 = slave.data_exchange(1, Bytes{0x02, 0x05, 0x00, 0xFF, 0x12, 0x34});
  const Bytes sc{fdl::kSc};
  const Bytes fdl_status = slave.fdl_status(1);
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    Bytes reply;  // what transfer returns
  };
  const Case cases[] = {
      {"a whole SD2 reply", {{0, sd2}}, sd2},
      {"the short acknowledgement", {{0, sc}}, sc},
      {"an SD1 reply", {{0, fdl_status}}, fdl_status},
      {"a reply in pieces with pauses between them shorter than the slot time",
       {{0, Bytes(sd2.begin(), sd2.begin() + 2)},
        {20, Bytes(sd2.begin() + 2, sd2.begin() + 7)},
        {20, Bytes(sd2.begin() + 7, sd2.end())}},
       sd2},
      {"a reply and another telegram right after it", {{0, joined(sd2, sc)}}, sd2},
      {"the short acknowledgement and more after it", {{0, joined(sc, fdl_status)}}, sc},
      {"no reply: empty after the slot time", {}, {}},
      {"a reply that stops short: what came, after the slot time",
       {{0, Bytes(sd2.begin(), sd2.begin() + 5)}},
       Bytes(sd2.begin(), sd2.begin() + 5)},
      {"bytes that begin no telegram, as they came", {{0, Bytes{0x00, 0x11}}}, Bytes{0x00, 0x11}},
  };
  PtyPeer peer;
  ASSERT_FALSE(peer.path().empty());
  std::string error;
  const std::unique_ptr<dpmaster::MasterLine> line =
      dpmaster::open_bus_line(peer.path(), 19200, error);
  ASSERT_TRUE(line) << error;
  fdl::DpMaster master(1);
  for (const Case& c : cases) {
    const Bytes request = master.slave_diag(5);
    peer.request.clear();
    std::thread answering = peer.answer(request.size(), c.pieces);
    const Bytes reply = line->transfer(request);
    answering.join();
    EXPECT_EQ(peer.request, request) << c.name;
    EXPECT_EQ(reply, c.reply) << c.name;
  }
}

// Master 1 shares the line with master 3, whose part the peer plays. Master 1 gets the token
// and sends its first request; then it is held up for longer than master 3's token time-out,
// and master 3 claims the token meanwhile. Master 1 hears that token before it sends again,
// whether it came after the reply or in its place, and gives its own up: it sends nothing
// until master 3 passes it the token again.
TEST(SerialLineRing, AHolderHeldUpHearsTheTokenAnotherStationClaimedBeforeItSends) {
  const Bytes three = fdl_test::token(3, 3);
  // Two rotations of master 3 alike complete master 1's list of stations; then its token.
  const Bytes ring = joined(joined(joined(three, three), three), fdl_test::token(1, 3));
  struct Case {
    const char* what;
    Bytes reply;       // to master 1's first request
    unsigned held_ms;  // master 1 held up after the first request
  };
  const Case cases[] = {
      {"held up between two requests", {fdl::kSc}, 200},
      {"held up while it waited for the reply", three, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyPeer peer;
    ASSERT_FALSE(peer.path().empty());
    std::string error;
    const std::unique_ptr<dpmaster::MasterLine> line =
        dpmaster::open_bus_line(peer.path(), 19200, error, 100000, 1, 3);
    ASSERT_TRUE(line) << error;
    fdl::DpMaster master(1);
    const Bytes first = master.slave_diag(5), second = master.rd_inp(5);
    Bytes got_first, early, got_second;
    std::thread other([&] {
      peer.send(ring);
      got_first = peer.heard(2000, first.size());
      peer.send(c.reply);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (c.reply != three) peer.send(three);  // master 3 claimed the token
      early = peer.heard(500);
      peer.send(ring);
      got_second = peer.heard(2000, second.size());
    });
    EXPECT_EQ(line->transfer(first), c.reply);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.held_ms));
    line->transfer(second);
    other.join();
    EXPECT_EQ(got_first, first);
    EXPECT_TRUE(early.empty()) << "master 1 sent without the token";
    EXPECT_EQ(got_second, second);
  }
}

}  // namespace
