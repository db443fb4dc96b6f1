// SPDX-License-Identifier: Apache-2.0
// A traced program killed at once (SIGKILL; TerminateProcess on Windows) loses no record of a
// call that returned: trace_kill_child traces DPS_calc_io_data_len calls and names each call
// once it has returned; after the kill its trace file holds every record of every call it named,
// whole. Opened again, the file goes on after the last whole line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quillog/quillog.h"
#include "trace/child_process.h"

namespace {

using trace_test::ChildProcess;

std::string trace_path(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("kill_test_" + name + ".trc")).string();
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The record of call i: its line after the time stamp and thread, then its dump rows.
std::vector<std::string> record_of_call(long i) {
  const unsigned length = static_cast<unsigned>(i % 244 + 1);
  char text[160];
  std::snprintf(text, sizeof text,
                " L2 C04000000 <>DPS_calc_io_data_len: error(0,0,0,0,0) in_data_len: %x "
                "out_data_len: 0 cfg_len: %x cfg_data: ",
                length, length);
  std::vector<std::string> lines{text};
  for (unsigned offset = 0; offset < length; offset += 16) {
    const unsigned count = length - offset < 16 ? length - offset : 16;
    char head[16];
    std::snprintf(head, sizeof head, "    %04x  ", offset);
    std::string row = head;
    for (unsigned b = 0; b < 16; ++b) row += b < count ? "10 " : "   ";
    lines.push_back(row + " " + std::string(count, '.'));
  }
  return lines;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The file's text before the NUL bytes a killed writer may leave: the rest of the space the file
// was grown by, and holes in a record it was copying when killed.
std::string text_before_padding(const std::string& bytes) {
  return bytes.substr(0, bytes.find('\0'));
}

// Every call up to named_calls has its record, whole and in order, from the file's start.
void expect_records(const std::vector<std::string>& lines, long named_calls) {
  size_t at = 0;
  for (long i = 0; i < named_calls; ++i) {
    for (const std::string& want : record_of_call(i)) {
      ASSERT_LT(at, lines.size()) << "call " << i << " has no whole record";
      const std::string& got = lines[at++];
      if (want.rfind(" L2", 0) == 0) {  // the line: time stamp and thread first
        ASSERT_GE(got.size(), want.size()) << "call " << i;
        EXPECT_EQ(got.substr(got.size() - want.size()), want) << "call " << i;
      } else {
        ASSERT_EQ(got, want) << "call " << i;
      }
    }
  }
}

// Starts the child on path; it makes calls (all of them if calls < 0) and names each.
void start_child(ChildProcess& child, const std::string& path, long calls) {
  std::remove(path.c_str());
  std::vector<std::string> args{path};
  if (calls >= 0) args.push_back(std::to_string(calls));
  ASSERT_TRUE(child.start("trace_kill_child", args));
}

// Reads the child's output until it has named count calls; the number it named last.
long read_named_calls(ChildProcess& child, long count) {
  std::string line;
  long named = 0;
  while (named < count && child.read_line(&line)) {
    EXPECT_EQ(line, std::to_string(named));
    ++named;
  }
  return named;
}

size_t lines_of_calls(long calls) {
  size_t lines = 0;
  for (long i = 0; i < calls; ++i) lines += record_of_call(i).size();
  return lines;
}

// Killed while it waits right after its last call returned: the file holds exactly the records
// of all its calls.
TEST(TraceKill, KilledRightAfterACallReturnedKeepsEveryRecord) {
  const std::string path = trace_path("after_call");
  ChildProcess child;
  start_child(child, path, 600);
  ASSERT_EQ(read_named_calls(child, 600), 600);
  child.kill();
  const std::vector<std::string> lines = lines_of(text_before_padding(file_bytes(path)));
  expect_records(lines, 600);
  EXPECT_EQ(lines.size(), lines_of_calls(600));
}

// Killed while it goes on tracing, some megabytes into the file: every call it named has its
// record. The next open of the file cuts what the kill left after the last whole line, and the
// file then goes on from there.
TEST(TraceKill, KilledWhileTracingKeepsEveryRecordOfAReturnedCall) {
  const std::string path = trace_path("while_tracing");
  ChildProcess child;
  start_child(child, path, -1);
  ASSERT_EQ(read_named_calls(child, 4000), 4000);
  child.kill();
  expect_records(lines_of(text_before_padding(file_bytes(path))), 4000);

  const uint16_t trace = static_cast<uint16_t>(
      Trc_init(reinterpret_cast<uint64_t>(path.c_str()), 0, 0, 1, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
  ASSERT_NE(trace, 0);
  Trc_write_txt(trace, 2, 1, "after the kill");
  Trc_close(trace, 0, 0, 0);
  const std::string bytes = file_bytes(path);
  EXPECT_EQ(bytes.find('\0'), std::string::npos);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\n');
  const std::vector<std::string> lines = lines_of(bytes);
  expect_records(lines, 4000);
  const std::string last = " L2 C00000001 after the kill";
  ASSERT_GE(lines.back().size(), last.size());
  EXPECT_EQ(lines.back().substr(lines.back().size() - last.size()), last);
  std::remove(path.c_str());
}

}  // namespace
