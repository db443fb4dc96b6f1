// SPDX-License-Identifier: Apache-2.0
// A timed line's capture shows the wire's spacing: a master runs against a slave on the
// in-memory link (the board's built-in master, both targets) and on the board's
// pseudo-terminal (the dpmaster program, POSIX), and in the capture read back each request
// follows TSYN of idle, each reply starts no earlier than min TSDR after its request's last bit,
// and no two telegrams are on the wire at once. A record is stamped when the telegram's last bit
// is on the wire, so it started its characters' wire time before. Only lower bounds are
// checked: a loaded machine makes the gaps longer, never shorter.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "bus/bus_harness.h"
#include "fdl/dp_codes.h"
#include "fdl/dp_master.h"
#include "fdl/telegram.h"
#include "fdldump/pcap_reader.h"
#include "fdldump/telegram_text.h"
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "bus/pty_line_posix.h"
#include "bus/spawn_posix.h"
#endif

namespace bus_test {
namespace {

constexpr uint8_t kStation = 5;    // the master's default station
constexpr uint32_t kRecords = 40;  // the start-up and some Data_Exchange cycles
// The stamps are whole microseconds, each cut down from the time it stands for, so a gap
// between two of them reads up to 1 us short; the medium counts whole nanoseconds, which may
// take a few more off.
constexpr double kStampResolutionUs = 1.01;

struct Rate {
  uint16_t code;  // bxc_line_baud
  uint32_t baud;
};

void PrintTo(const Rate& rate, std::ostream* out) {
  *out << rate.baud << " Bd";
}

double bit_times_us(double bits, uint32_t baud) {
  return bits * 1e6 / baud;
}

// The microseconds from earlier to later, taken between the whole stamps before they become a
// double, which would round a stamp of today to a quarter microsecond.
double us_between(uint64_t later, uint64_t earlier) {
  return static_cast<double>(static_cast<int64_t>(later - earlier));
}

// Replies have the frame's request bit clear; the short acknowledge is one.
bool is_reply(const std::vector<uint8_t>& bytes, fdl::Telegram& telegram) {
  if (bytes.size() == 1) return bytes[0] == fdl::kSc;
  const fdl::DecodeResult result = fdl::decode(bytes, telegram);
  EXPECT_EQ(result.status, fdl::DecodeStatus::complete);
  return telegram.type != fdl::FrameType::sd4 && (telegram.fc & 0x40) == 0;
}

// The records of the capture at path, read whole.
std::vector<fdldump::PcapRecord> read_capture(const std::string& path) {
  fdldump::PcapReader reader;
  std::string error;
  EXPECT_TRUE(reader.open(path, error)) << error;
  std::vector<fdldump::PcapRecord> records;
  fdldump::PcapRecord record;
  while (reader.next(record)) records.push_back(record);
  EXPECT_FALSE(reader.truncated());
  EXPECT_GE(records.size(), kRecords);
  return records;
}

// Every gap between the records against the wire's lower bounds at baud: a text per gap that
// falls short (the first ten), empty when none does.
std::string short_gaps(const std::vector<fdldump::PcapRecord>& records, uint32_t baud) {
  fdldump::TelegramText text;
  std::string failures;
  int failed = 0;
  uint8_t min_tsdr = fdl::dp::kDefaultMinTsdr;
  uint64_t previous_end_us = 0;
  bool previous_request = false;
  std::string previous_line;
  for (size_t i = 0; i < records.size(); ++i) {
    const fdldump::PcapRecord& record = records[i];
    const double wire_us = bit_times_us(11.0 * static_cast<double>(record.bytes.size()), baud);
    fdl::Telegram telegram;
    const bool reply = is_reply(record.bytes, telegram);
    const std::string line = text.line(record.bytes);
    if (i != 0) {
      // A reply waits min TSDR after the last bit of its request, a request TSYN (33 bit times)
      // after the last telegram.
      const double least = reply ? bit_times_us(min_tsdr, baud) : bit_times_us(33, baud);
      const double gap = us_between(record.time_us, previous_end_us) - wire_us;
      if (reply && !previous_request) {
        failures += "  a reply after a reply: " + line + "\n";
      } else if (gap + kStampResolutionUs < least && ++failed <= 10) {
        failures += "  " + std::to_string(gap) + " us, at least " + std::to_string(least) +
                    ", from " + previous_line + "\n    to " + line + "\n";
      }
    }
    // The master's Set_Prm names the min TSDR the slave keeps from then on.
    if (!reply && telegram.has_dsap && telegram.dsap == fdl::dp::kSapSetPrm && telegram.du_len > 3)
      min_tsdr = telegram.du[3];
    previous_end_us = record.time_us;
    previous_request = !reply;
    previous_line = line;
  }
  return failures;
}

// A reply whose gap is exactly min TSDR can be stamped a whole microsecond less after its
// request than the exact times: here 131 us for a 17-byte reply at 1.5 MBd (124.67 us of wire
// after 7.33 us of TSDR), stamped on a day of 2026. The check keeps it.
TEST(ShortGaps, AReplyStampedAtItsLeastGapIsKept) {
  fdl::DpMaster master(kMaster);
  const Bytes request = master.slave_diag(kStation);
  const Bytes diagnosis = {0x00, 0x0C, 0x00, 0x01, 0x12, 0x34};
  fdl::Telegram telegram;
  ASSERT_TRUE(make_telegram(telegram, kMaster, kStation, 0x08, true, fdl::dp::kSapMaster,
                            fdl::dp::kSapSlaveDiag, diagnosis));
  Bytes reply(fdl::kMaxTelegram);
  reply.resize(fdl::encode(telegram, reply));
  ASSERT_EQ(reply.size(), 17u);
  const uint64_t request_end_us = 1798000000000000;
  const std::vector<fdldump::PcapRecord> records = {{request_end_us, request},
                                                    {request_end_us + 131, reply}};
  EXPECT_EQ(short_gaps(records, 1500000), "");
}

uint32_t recorded(const char* board) {
  uint32_t count = 0, lost = 0;
  EXPECT_EQ(bxc_capture_counts(board, &count, &lost), 0u);
  EXPECT_EQ(lost, 0u);
  return count;
}

// Serves the slave as an application does (inputs echo the outputs, inverted, as the master's
// scenario expects) until the board's capture holds kRecords telegrams; false when it does not
// within 30 s.
bool serve_until_recorded(App& app, const char* board) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (recorded(board) < kRecords) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (app.image(BX_IMAGE_DPS_STATE) == BX_DPS_DATA_EXCH) {
      Bytes inputs = app.outputs(4);
      for (uint8_t& b : inputs) b = static_cast<uint8_t>(~b);
      app.write_inputs(inputs);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

#ifndef _WIN32
// The microseconds since 1970 that a capture's stamps count.
uint64_t wall_us() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}
#endif

std::string rate_name(const testing::TestParamInfo<Rate>& info) {
  return std::to_string(info.param.baud);
}

// The board's built-in master on SIM1's in-memory link (BXLINK_MASTER=default and
// BXLINK_CAPTURE_SIM1 from CMake), the board answering the slave's start-up itself.
class MemorySpacing : public board_test::Board, public testing::WithParamInterface<Rate> {};

TEST_P(MemorySpacing, TheCaptureShowsTheWiresGaps) {
  ASSERT_EQ(bxc_line_baud("SIM1", GetParam().code), 0u);
  App app("SIM1", kStation);
  app.set_mask(0);
  app.start();  // the board chooses its line and starts its master now
  ASSERT_TRUE(serve_until_recorded(app, "SIM1"));
  bxc_reset();  // stops the master and closes the capture
  EXPECT_EQ(short_gaps(read_capture("wire_spacing_memory.pcap"), GetParam().baud), "");
}

INSTANTIATE_TEST_SUITE_P(Rates, MemorySpacing,
                         testing::Values(Rate{1, 19200}, Rate{4, 187500}, Rate{6, 1500000}),
                         rate_name);

#ifndef _WIN32
// The dpmaster program on SIM2's pseudo-terminal (BXLINK_CAPTURE_SIM2 from CMake). POSIX only,
// as the board has pseudo-terminal lines only there.
class PtySpacing : public board_test::Board, public testing::WithParamInterface<Rate> {
 protected:
  void SetUp() override {
    link_ = testing::TempDir() + "wire-spacing-" + std::to_string(::getpid());
    const std::string setting = "pty," + link_ + "," + std::to_string(GetParam().baud);
    ::setenv("BXLINK_LINE_SIM2", setting.c_str(), 1);
    board_test::Board::SetUp();
  }
  void TearDown() override {
    board_test::Board::TearDown();
    ::unsetenv("BXLINK_LINE_SIM2");
  }

  pid_t spawn_dpmaster() {
    return spawn_program({DPMASTER_PROGRAM, link_, std::to_string(GetParam().baud)}, "/dev/null");
  }

  std::string link_;
};

TEST_P(PtySpacing, TheCaptureShowsTheWiresGaps) {
  App app("SIM2", kStation);
  app.set_mask(0);
  app.start();  // the board opens its pseudo-terminal now
  const pid_t dpmaster = spawn_dpmaster();
  ASSERT_GT(dpmaster, 0);
  const bool enough = serve_until_recorded(app, "SIM2");
  ::kill(dpmaster, SIGKILL);
  int status = 0;
  ::waitpid(dpmaster, &status, 0);
  ASSERT_TRUE(enough);
  bxc_reset();  // closes the line and the capture
  EXPECT_EQ(short_gaps(read_capture("wire_spacing_pty.pcap"), GetParam().baud), "");
}

// A master on a pseudo-terminal may write a request in two parts. Its last bit is on the wire
// its whole wire time after its first part came, however short the pause between the parts.
TEST_P(PtySpacing, ARequestInTwoWritesEndsItsWireTimeAfterItsFirstPart) {
  App app("SIM2", kStation);
  app.start();  // the board opens its pseudo-terminal now
  fdl::DpMaster master(kMaster);
  const Bytes request = master.fdl_status(kStation);
  const Bytes first_part(request.begin(), request.begin() + 3);
  const Bytes last_part(request.begin() + 3, request.end());
  std::vector<uint64_t> first_parts_us;
  {
    PtyLine line(link_);
    ASSERT_TRUE(line.is_open()) << link_;
    for (int tries = 0; tries < 20 && first_parts_us.size() < 4; ++tries) {
      const uint64_t first_us = wall_us();
      line.transfer(first_part, false);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      // A pause the board took for an idle line drops the request unanswered: it is tried again.
      if (line.transfer(last_part, true).size() == request.size())
        first_parts_us.push_back(first_us);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  bxc_reset();  // closes the line and the capture
  ASSERT_EQ(first_parts_us.size(), 4u);
  const double wire_us = bit_times_us(11.0 * static_cast<double>(request.size()), GetParam().baud);
  fdldump::PcapReader reader;
  std::string error;
  ASSERT_TRUE(reader.open("wire_spacing_pty.pcap", error)) << error;
  size_t requests = 0;
  fdldump::PcapRecord record;
  while (reader.next(record)) {
    fdl::Telegram telegram;
    if (is_reply(record.bytes, telegram)) continue;
    ASSERT_LT(requests, first_parts_us.size());
    const double early_us = wire_us - us_between(record.time_us, first_parts_us[requests]);
    EXPECT_LE(early_us, kStampResolutionUs) << "request " << requests << " stamped early";
    ++requests;
  }
  EXPECT_EQ(requests, first_parts_us.size());
}

INSTANTIATE_TEST_SUITE_P(Rates, PtySpacing, testing::Values(Rate{1, 19200}, Rate{4, 187500}),
                         rate_name);
#endif

}  // namespace
}  // namespace bus_test
