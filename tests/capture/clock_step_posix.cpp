// SPDX-License-Identifier: Apache-2.0
// The capture's stamps when the system clock steps back: this program's own clock_gettime
// stands in for the C library's (the board and the C++ library call it by name), so a test can
// step the wall clock without changing the machine's. POSIX only: Windows programs have no such
// call to stand in for.
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bus/bus_harness.h"
#include "fdldump/pcap_reader.h"

namespace {

std::atomic<long> wall_clock_back_s{0};  // how far the wall clock has stepped back

}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* at) {
  const int result = static_cast<int>(::syscall(SYS_clock_gettime, clock, at));
  if (result == 0 && clock == CLOCK_REALTIME) at->tv_sec -= wall_clock_back_s.load();
  return result;
}

namespace {

uint64_t real_wall_us() {
  timespec at{};
  ::syscall(SYS_clock_gettime, CLOCK_REALTIME, &at);
  return static_cast<uint64_t>(at.tv_sec) * 1000000 + static_cast<uint64_t>(at.tv_nsec) / 1000;
}

class CaptureClock : public board_test::Board {
 protected:
  void SetUp() override {
    ::setenv("BXLINK_CAPTURE_SIM1", kPath, 1);
    board_test::Board::SetUp();
  }
  void TearDown() override {
    board_test::Board::TearDown();
    ::unsetenv("BXLINK_CAPTURE_SIM1");
    wall_clock_back_s = 0;
  }
  static constexpr const char* kPath = "capture_clock.pcap";
};

// The stamps come from a monotonic clock set once to the wall clock when the capture opens: an
// hour's step back of the wall clock later leaves them rising, and the first is the wall time.
TEST_F(CaptureClock, AStepBackOfTheWallClockLeavesTheStampsRising) {
  const uint64_t opened_us = real_wall_us();
  {
    bus_test::App app("SIM1", 5);
    app.start();  // the line opens, and its capture
    bus_test::MemoryLine line("SIM1");
    fdl::DpMaster master(bus_test::kMaster);
    line.transfer(master.fdl_status(5), true);
    wall_clock_back_s = 3600;
    // The step reaches the C++ library's clock, which the board reads.
    const auto wall_us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    ASSERT_LT(static_cast<uint64_t>(wall_us.count()), real_wall_us() - 3599000000u);
    line.transfer(master.fdl_status(5), true);
    line.transfer(master.fdl_status(5), true);
  }
  bxc_reset();  // closes the file
  fdldump::PcapReader reader;
  std::string error;
  ASSERT_TRUE(reader.open(kPath, error)) << error;
  std::vector<uint64_t> stamps;
  for (fdldump::PcapRecord record; reader.next(record);) stamps.push_back(record.time_us);
  ASSERT_EQ(stamps.size(), 6u);  // three requests and their replies
  EXPECT_LT(stamps.front() > opened_us ? stamps.front() - opened_us : opened_us - stamps.front(),
            60000000u);
  for (size_t i = 1; i < stamps.size(); ++i)
    EXPECT_GE(stamps[i], stamps[i - 1]) << "record " << i << " is stamped before record " << i - 1;
}

}  // namespace
