// SPDX-License-Identifier: Apache-2.0
// The trace library stand-in: its file format, filters, callbacks and many writers at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "dpslave.h"
#include "quillog/quillog.h"

namespace {

std::string temp_path(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("quillog_test_" + name + ".trc")).string();
}

std::vector<std::string> file_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

uint16_t open_trace(const std::string& path, uint64_t max_level = 0, uint64_t categories = 0,
                    uint64_t append = 0, quillog_callback callback = nullptr) {
  return static_cast<uint16_t>(Trc_init(reinterpret_cast<uint64_t>(path.c_str()), max_level,
                                        categories, append, 0, 0, 0, 0, 0, callback, 0, 0, 0));
}

// "<date> <time with microseconds> T<thread> L<level> C<category> <text>"
std::regex record_line(const std::string& level_category_text) {
  return std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} T\d+ )" + level_category_text);
}

TEST(Quillog, RecordLineThenDumpRowsOf16Bytes) {
  const std::string path = temp_path("format");
  const uint16_t handle = open_trace(path);
  ASSERT_NE(handle, 0);
  std::vector<uint8_t> bytes;
  for (uint8_t b = 0; b < 16; ++b) bytes.push_back(b);
  bytes.insert(bytes.end(), {'A', 'B', 'C', 'D'});
  EXPECT_EQ(Trc_write_txt(handle, 2, 0x100000, "<>DPS_close: user_handle: 1 "), QUILLOG_OK);
  EXPECT_EQ(Trc_write(handle, 1, 0x4000000, "cfg_data: ", bytes.data(), 20), QUILLOG_OK);
  EXPECT_EQ(Trc_write(handle, 2, 0x8000000, "empty: ", bytes.data(), 0), QUILLOG_OK);
  EXPECT_EQ(Trc_close(handle, 0, 0, 0), QUILLOG_OK);

  const auto lines = file_lines(path);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(std::regex_match(lines[0], record_line("L2 C00100000 <>DPS_close: user_handle: 1 ")))
      << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], record_line("L1 C04000000 cfg_data: "))) << lines[1];
  EXPECT_EQ(lines[2],
            "    0000  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f  ................");
  EXPECT_EQ(lines[3], "    0010  41 42 43 44 " + std::string(36, ' ') + " ABCD");
  EXPECT_TRUE(std::regex_match(lines[4], record_line("L2 C08000000 empty: "))) << lines[4];
}

TEST(Quillog, LevelAndCategoryFiltersAndAppend) {
  const std::string path = temp_path("filters");
  uint16_t handle = open_trace(path, 1, 0x4000000);
  ASSERT_NE(handle, 0);
  Trc_write_txt(handle, 2, 0x4000000, "level too high");
  Trc_write_txt(handle, 1, 0x100000, "category not wanted");
  Trc_write_txt(handle, 1, 0x4000001, "kept");
  Trc_close(handle, 0, 0, 0);
  handle = open_trace(path, 0, 0, 1);
  Trc_write_txt(handle, 9, 0x80000000, "appended");
  Trc_close(handle, 0, 0, 0);

  auto lines = file_lines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0], record_line("L1 C04000001 kept")));
  EXPECT_TRUE(std::regex_match(lines[1], record_line("L9 C80000000 appended")));

  Trc_close(open_trace(path), 0, 0, 0);  // without append the file starts empty
  EXPECT_TRUE(file_lines(path).empty());
}

std::vector<std::vector<uint64_t>> events;
uint64_t log_event(uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4) {
  events.push_back({a1, a2, a3, a4});
  return 0;
}

TEST(Quillog, CallbackHearsOpenAndCloseButNotAFailedOpen) {
  events.clear();
  const std::string bad = (std::filesystem::temp_directory_path() / "no-such" / "x").string();
  EXPECT_EQ(open_trace(bad, 0, 0, 0, &log_event), 0);
  EXPECT_TRUE(events.empty());

  const uint16_t handle = open_trace(temp_path("events"), 0, 0, 0, &log_event);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(Trc_close(handle, 0, 0, 0), QUILLOG_OK);
  EXPECT_EQ(Trc_close(handle, 0, 0, 0), QUILLOG_E_HANDLE);
  EXPECT_EQ(Trc_write_txt(handle, 1, 1, "after close"), QUILLOG_E_HANDLE);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (std::vector<uint64_t>{handle, QUILLOG_EVENT_OPENED, 0, 0}));
  EXPECT_EQ(events[1], (std::vector<uint64_t>{0, QUILLOG_EVENT_CLOSED, handle, 0}));
}

// Records written from several threads at once come out whole: each line followed by its own
// dump rows, and each thread's records in the order it wrote them.
TEST(Quillog, ConcurrentWritersKeepRecordsWhole) {
  constexpr int kThreads = 8;
  constexpr int kRecords = 200;
  const std::string path = temp_path("threads");
  const uint16_t handle = open_trace(path);
  ASSERT_NE(handle, 0);
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([handle, t] {
      std::vector<uint8_t> dump(20, static_cast<uint8_t>('a' + t));
      for (int r = 0; r < kRecords; ++r) {
        const std::string text = "writer " + std::to_string(t) + " record " + std::to_string(r);
        Trc_write(handle, 2, 1, text.c_str(), dump.data(), 20);
      }
    });
  }
  for (auto& w : writers) w.join();
  Trc_close(handle, 0, 0, 0);

  const auto lines = file_lines(path);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kRecords * 3));
  const std::regex text(R"(.* L2 C00000001 writer (\d) record (\d+))");
  std::vector<int> next(kThreads, 0);
  for (size_t i = 0; i < lines.size(); i += 3) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, text)) << lines[i];
    const int t = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), next[t]++);
    const char c = static_cast<char>('a' + t);
    EXPECT_EQ(lines[i + 1].substr(0, 10), "    0000  ");
    EXPECT_EQ(lines[i + 1].substr(lines[i + 1].size() - 16), std::string(16, c));
    EXPECT_EQ(lines[i + 2].substr(lines[i + 2].size() - 4), std::string(4, c));
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kRecords));
}

// The whole road: tracing switched on with a file, a call's record lands in it.
TEST(Quillog, ExportedCallRecordReachesTheFile) {
  const std::string path = temp_path("dpslave");
  const uint64_t handle = X_Trc_init(reinterpret_cast<uint64_t>(path.c_str()), 0, 0, 0, 0, 0, 0, 0,
                                     0, nullptr, 0, 0, 0);
  ASSERT_NE(handle, 0u);
  const uint8_t cfg[] = {0x13, 0x23};
  uint16_t in, out;
  dps_error error;
  DPS_calc_io_data_len(2, cfg, &in, &out, &error);
  X_Trc_close(handle, 0, 0, 0);
  const auto lines = file_lines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      lines[0], record_line("L2 C04000000 <>DPS_calc_io_data_len: error\\(0,0,0,0,0\\) "
                            "in_data_len: 4 out_data_len: 4 cfg_len: 2 cfg_data: ")))
      << lines[0];
  EXPECT_EQ(lines[1], "    0000  13 23 " + std::string(14 * 3, ' ') + " .#");
}

}  // namespace
