// SPDX-License-Identifier: Apache-2.0
// The trace: the library's line builder against a direct writer of the same line (its fixed
// text copied in bulk, its hex digits written in place, one NUL at the end), for the short line
// of DPS_get_state and the line of a DPS_calc_io_data_len that dumps 244 bytes; and a call
// traced into a file in the working directory against the same call untraced.
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "quillog/quillog.h"
#include "trace/line.h"

namespace dps_bench {
namespace {

// What a record shows, read afresh in every operation so nothing is worked out beforehand.
struct Values {
  uint32_t user_handle = 0x80000001u;
  uint16_t dps_state = 0x2;
  uint16_t in_data_len = 0x7A;
  uint16_t out_data_len = 0x7A;
  uint16_t cfg_len = 0xF4;
  dps_error error{};
};

// The direct writer: copies of literals and hex digits, with no test of the line's room.
template <size_t N>
char* put_text(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

char* put_hex(char* p, uint32_t value) {
  const size_t digits = (32 - __builtin_clz(value | 1) + 3) / 4;
  for (size_t i = digits; i > 0; --i, value >>= 4) p[i - 1] = "0123456789abcdef"[value & 0xF];
  return p + digits;
}

char* put_status(char* p, const dps_error& e) {
  p = put_hex(put_text(p, "error("), e.error_class);
  p = put_hex(put_text(p, ","), e.error_code);
  p = put_hex(put_text(p, ","), e.detail_1);
  p = put_hex(put_text(p, ","), e.detail_2);
  p = put_hex(put_text(p, ","), e.detail_3);
  return put_text(p, ") ");
}

[[gnu::noinline]] void direct_get_state(char* line, const Values& v) {
  char* p = put_hex(put_text(line, "<>DPS_get_state: user_handle: "), v.user_handle);
  p = put_hex(put_text(p, " dps_state: "), v.dps_state);
  p = put_status(put_text(p, " "), v.error);
  *p = '\0';
}

[[gnu::noinline]] void direct_calc_io_data_len(char* line, const Values& v) {
  char* p = put_status(put_text(line, "<>DPS_calc_io_data_len: "), v.error);
  p = put_hex(put_text(p, "in_data_len: "), v.in_data_len);
  p = put_hex(put_text(p, " out_data_len: "), v.out_data_len);
  p = put_hex(put_text(p, " cfg_len: "), v.cfg_len);
  p = put_text(p, " cfg_data: ");
  *p = '\0';
}

// The same items as the records of DPS_get_state and DPS_calc_io_data_len append them. Each
// writer is a function of its own, as each record is.
[[gnu::noinline]] void builder_get_state(dps::TraceLine& line, const Values& v) {
  line.text("<>DPS_get_state: ");
  line.number("user_handle: %x ", v.user_handle);
  line.number_at("dps_state: %x ", &v.dps_state);
  line.status(&v.error);
}

[[gnu::noinline]] void builder_calc_io_data_len(dps::TraceLine& line, const Values& v) {
  line.text("<>DPS_calc_io_data_len: ");
  line.status(&v.error);
  line.number_at("in_data_len: %x ", &v.in_data_len);
  line.number_at("out_data_len: %x ", &v.out_data_len);
  line.number("cfg_len: %x ", v.cfg_len);
  line.text("cfg_data: ");
}

template <void (*build)(dps::TraceLine&, const Values&)>
void builder(uint64_t n) {
  Values v;
  for (uint64_t i = 0; i < n; ++i) {
    keep(v);
    dps::TraceLine line;
    build(line, v);
    keep(line);
  }
}

template <void (*write)(char*, const Values&)>
void direct(uint64_t n) {
  Values v;
  for (uint64_t i = 0; i < n; ++i) {
    keep(v);
    char line[dps::TraceLine::kSize];
    write(line, v);
    keep(line);
  }
}

// Both writers must give the same line, or the figure compares different work.
template <void (*build)(dps::TraceLine&, const Values&), void (*write)(char*, const Values&)>
void expect_same_line(const char* what) {
  dps::TraceLine line;
  build(line, Values{});
  char written[dps::TraceLine::kSize];
  write(written, Values{});
  expect(std::strcmp(line.c_str(), written) == 0, what);
}

// The traced call: DPS_get_state, tracing into one file through the whole figure, as an
// application traces. Between the traced runs the library's tracing is switched off through
// the trace library's test control (its callback reports handle 0), and on again the same way,
// so the file stays open and every traced run appends to it.
const char kTraceFile[] = "dps_bench.trc";
uint32_t g_handle = 0;
uint64_t g_trace = 0;

void trace_on() {
  quillog_capture_call_back(g_trace, QUILLOG_EVENT_OPENED, 0, 0);
}

void trace_off() {
  quillog_capture_call_back(0, QUILLOG_EVENT_CLOSED, g_trace, 0);
}

void open_slave_and_trace() {
  fresh_board();
  g_handle = open_instance();
  g_trace =
      X_Trc_init(reinterpret_cast<uint64_t>(kTraceFile), 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0);
  expect(g_trace != 0, "the trace file cannot be opened");
}

void close_trace_and_slave() {
  X_Trc_close(g_trace, 0, 0, 0);
  fresh_board();
  std::remove(kTraceFile);
}

void get_state(uint64_t n) {
  dps_error e;
  uint16_t dps_state = 0;
  for (uint64_t i = 0; i < n; ++i) {
    DPS_get_state(g_handle, &dps_state, &e);
    keep(dps_state);
  }
  expect(e.error_class == 0, "DPS_get_state");
}

}  // namespace

void add_trace_figures(std::vector<Figure>& figures) {
  expect_same_line<builder_get_state, direct_get_state>("the DPS_get_state line");
  expect_same_line<builder_calc_io_data_len, direct_calc_io_data_len>(
      "the DPS_calc_io_data_len line");
  figures.push_back({"trace line of DPS_get_state: line builder / direct writer",
                     Compare::time_ratio,
                     1.5,
                     {builder<builder_get_state>},
                     {direct<direct_get_state>},
                     {},
                     {}});
  figures.push_back({"trace line of a 244-byte dump: line builder / direct writer",
                     Compare::time_ratio,
                     1.5,
                     {builder<builder_calc_io_data_len>},
                     {direct<direct_calc_io_data_len>},
                     {},
                     {}});
  figures.push_back({"DPS_get_state traced to a file - untraced (ns)",
                     Compare::time_difference,
                     1000,
                     {get_state, trace_on, trace_off},
                     {get_state},
                     open_slave_and_trace,
                     close_trace_and_slave});
}

}  // namespace dps_bench
