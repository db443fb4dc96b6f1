// SPDX-License-Identifier: Apache-2.0
// The exact lines of every call's trace record, written through the trace library stand-in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "trace/trace_capture.h"
#include "trace/trace_records.h"

namespace {

using trace_test::expect_lines;
using trace_test::Line;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kOpenClose = 0x100000;
constexpr uint32_t kStartStop = 0x200000;
constexpr uint32_t kBaudRate = 0x400000;
constexpr uint32_t kGcCommand = 0x800000;
constexpr uint32_t kState = 0x1000000;
constexpr uint32_t kDiag = 0x2000000;
constexpr uint32_t kInd = 0x8000000;
constexpr uint32_t kResp = 0x10000000;

const dps_error kOk{0, 0, 0, 0, 0};
const dps_error kSent{1, 0, 0, 0, 0};
const dps_error kBusy{3, 0x30202, 1, 2, 3};
const dps_error kChannel{5, 0x1234, 0, 0, 0};

dps_error refused(uint32_t code) {
  return {4, code, 0, 0, 0};
}

dps_init_data user_prm_record(uint16_t prm_len, uint16_t cfg_len) {
  dps_init_data d{};
  d.user_prm_data_len = prm_len;
  memset(d.user_prm_data, 0x5A, sizeof d.user_prm_data);
  memcpy(d.user_prm_data, "\x01\x02\x03", 3);
  d.cfg_data_len = cfg_len;
  memset(d.cfg_data, 0xA5, sizeof d.cfg_data);
  memcpy(d.cfg_data, "\x13\x23", 2);
  return d;
}

const dps_init_data kUserPrm = user_prm_record(3, 2);
const dps_init_data kTooLong = user_prm_record(0x1000, 0xFFFF);
const dps_max_data kLimits{244, 244, 238, 237, 244, 0};
const uint32_t kHandle = 0x80000001;
const uint32_t kNoHandle = 0;

void open(const char* cp_name, const uint32_t* user_handle, uint32_t slave_mode,
          const dps_init_data* init_data, const dps_max_data* max_data, const dps_error& error) {
  dps::trace_open(cp_name, user_handle, slave_mode, 5, 0, 0x809C, init_data, max_data, &error);
}

std::string open_head(const char* status, const char* name_item, const char* handle_item,
                      const char* slave_mode) {
  return std::string("<>DPS_open: ") + status + name_item + handle_item +
         "slave_mode: " + slave_mode + " station_addr: 5 addr_change: 0 pno_ident_nr: 809c ";
}

struct RecordCase {
  const char* name;
  std::function<void()> call;
  std::vector<Line> lines;
};

const std::string kLongName(300, 'n');

const RecordCase kCases[] = {
    {"open, user parameterisation with record and limits: four lines",
     [] { open("board1", &kHandle, 0x20001, &kUserPrm, &kLimits, kOk); },
     {{2, kOpenClose,
       open_head("error(0,0,0,0,0) ", "cp_name: board1, ", "usr_handle: 80000001 ", "20001")},
      {2, kOpenClose, " ...user_prm_data_len: 3 user_prm_data: ", Bytes{1, 2, 3}},
      {2, kOpenClose, " ...cfg_data_len: 2 cfg_data: ", Bytes{0x13, 0x23}},
      {2, kOpenClose,
       " ...max_input_data_len: f4 max_output_data_len: f4 max_user_diag_len: ee "
       "max_user_prm_data_len: ed max_cfg_data_len: f4 max_user_ssa_data_len: 0 "}}},
    {"open, user parameterisation without record: three lines, no dump",
     [] { open("board1", &kNoHandle, 1, nullptr, nullptr, refused(0x30016)); },
     {{1, kOpenClose,
       open_head("error(4,30016,0,0,0) ", "cp_name: board1, ", "usr_handle: 0 ", "1")},
      {1, kOpenClose, " ...user_prm_data_len: 0  (Null-Pointer)"},
      {1, kOpenClose, ""}}},
    {"open, default configuration with record",
     [] { open("board1", &kHandle, 0, &kUserPrm, nullptr, kOk); },
     {{2, kOpenClose,
       open_head("error(0,0,0,0,0) ", "cp_name: board1, ", "usr_handle: 80000001 ", "0")},
      {2, kOpenClose, " ...def_cfg_data_len: 3 def_cfg_data: ", Bytes{1, 2, 3}},
      {2, kOpenClose, ""}}},
    {"open, default configuration without record",
     [] { open("board1", &kHandle, 0, nullptr, nullptr, refused(0x30016)); },
     {{1, kOpenClose,
       open_head("error(4,30016,0,0,0) ", "cp_name: board1, ", "usr_handle: 80000001 ", "0")},
      {1, kOpenClose, " ...def_cfg_data_len: 0  (Null-Pointer)"},
      {1, kOpenClose, ""}}},
    {"open, null board name and null handle pointer",
     [] { open(nullptr, nullptr, 0, &kUserPrm, nullptr, refused(0x20001)); },
     {{1, kOpenClose,
       open_head("error(4,20001,0,0,0) ", "cp_name: NULL, ", "usr_handle: 0  (Null-Pointer)", "0")},
      {1, kOpenClose, " ...def_cfg_data_len: 3 def_cfg_data: ", Bytes{1, 2, 3}},
      {1, kOpenClose, ""}}},
    {"open, 300-character board name: cut at 238, nothing after it",
     [] { open(kLongName.c_str(), &kHandle, 0, &kUserPrm, nullptr, kOk); },
     {{2, kOpenClose, "<>DPS_open: error(0,0,0,0,0) cp_name: " + kLongName.substr(0, 197) + "..."},
      {2, kOpenClose, " ...def_cfg_data_len: 3 def_cfg_data: ", Bytes{1, 2, 3}},
      {2, kOpenClose, ""}}},
    // Lengths beyond an area of the record are shown as given but dump only the area.
    {"open, lengths beyond the record's areas",
     [] { open("board1", &kHandle, 1, &kTooLong, nullptr, refused(0x30016)); },
     {{1, kOpenClose,
       open_head("error(4,30016,0,0,0) ", "cp_name: board1, ", "usr_handle: 80000001 ", "1")},
      {1, kOpenClose, " ...user_prm_data_len: 1000 user_prm_data: ",
       Bytes(kTooLong.user_prm_data, kTooLong.user_prm_data + 244)},
      {1, kOpenClose,
       " ...cfg_data_len: ffff cfg_data: ", Bytes(kTooLong.cfg_data, kTooLong.cfg_data + 244)},
      {1, kOpenClose, ""}}},
    {"close",
     [] { dps::trace_close(kHandle, &kOk); },
     {{2, kOpenClose, "<>DPS_close: user_handle: 80000001 error(0,0,0,0,0) "}}},
    {"close, channel failure",
     [] { dps::trace_close(kHandle, &kChannel); },
     {{1, kOpenClose, "<>DPS_close: user_handle: 80000001 error(5,1234,0,0,0) "}}},
    {"start, board busy",
     [] { dps::trace_start(kHandle, &kBusy); },
     {{1, kStartStop, "<>DPS_start: user_handle: 80000001 error(3,30202,1,2,3) "}}},
    {"stop, no status record",
     [] { dps::trace_stop(0x7FFFFFFF, nullptr); },
     {{1, kStartStop, "<>DPS_stop: user_handle: 7fffffff "}}},
    {"get_state",
     [] {
       const uint16_t state = 0x12;
       dps::trace_get_state(kHandle, &state, &kOk);
     },
     {{2, kState, "<>DPS_get_state: user_handle: 80000001 dps_state: 12 error(0,0,0,0,0) "}}},
    {"get_state, null state",
     [] {
       const dps_error e = refused(0x30010);
       dps::trace_get_state(kHandle, nullptr, &e);
     },
     {{1, kState,
       "<>DPS_get_state: user_handle: 80000001 dps_state: 0  (Null-Pointer)"
       "error(4,30010,0,0,0) "}}},
    {"get_baud_rate",
     [] {
       const uint16_t state = 1, baud_rate = 0xB;
       dps::trace_get_baud_rate(kHandle, &state, &baud_rate, &kOk);
     },
     {{2, kBaudRate,
       "<>DPS_get_baud_rate: user_handle: 80000001 state: 1 baud_rate: b error(0,0,0,0,0) "}}},
    {"get_gc_command, no status image",
     [] {
       const uint16_t gc_cmd = 0x14;
       const dps_error e{6, 0x30101, 0, 0, 0};
       dps::trace_get_gc_command(kHandle, &gc_cmd, &e);
     },
     {{1, kGcCommand,
       "<>DPS_get_gc_command: user_handle: 80000001 gc_cmd: 14 error(6,30101,0,0,0) "}}},
    {"set_diag",
     [] {
       const uint8_t diag[] = {0x43, 1, 2};
       dps::trace_set_diag(kHandle, diag, 3, 3, 2, &kOk);
     },
     {{2, kDiag,
       "<>DPS_set_diag: user_handle: 80000001 user_diag_len: 3 diag_state: 2 error(0,0,0,0,0) "
       "user_diag_data: ",
       Bytes{0x43, 1, 2}}}},
    {"set_diag, null data: no dump",
     [] {
       const dps_error e = refused(0x30014);
       dps::trace_set_diag(kHandle, nullptr, 5, 5, 0, &e);
     },
     {{1, kDiag,
       "<>DPS_set_diag: user_handle: 80000001 user_diag_len: 5 diag_state: 0 "
       "error(4,30014,0,0,0) user_diag_data: "}}},
    {"get_ind first line, class 1",
     [] { dps::trace_get_ind_begin(kHandle, 1000, 0xFFFFFFFF, 244, &kSent); },
     {{2, kInd,
       ">DPS_get_ind: error(1,0,0,0,0) user_handle: 80000001 timeout: 3e8 indication: ffffffff "
       "data_len: f4 "}}},
    {"get_ind second line",
     [] {
       const uint32_t ind_ref = 0x10, indication = 0x20;
       const uint16_t data_len = 3;
       const uint8_t data[244] = {7, 8, 9};
       dps::trace_get_ind_end(kHandle, &ind_ref, &indication, &data_len, data, 244, &kOk);
     },
     {{2, kInd,
       "<DPS_get_ind: error(0,0,0,0,0) user_handle: 80000001 ind_ref: 10 indication: 20 "
       "data_len: 3 data_blk: ",
       Bytes{7, 8, 9}}}},
    {"get_ind second line, N above the buffer: the buffer dumped",
     [] {
       const uint32_t ind_ref = 0x10, indication = 0x40;
       const uint16_t data_len = 0x1F8;
       const Bytes data(300, 0x44);
       const dps_error e = refused(0x30203);
       dps::trace_get_ind_end(kHandle, &ind_ref, &indication, &data_len, data.data(), 300, &e);
     },
     {{1, kInd,
       "<DPS_get_ind: error(4,30203,0,0,0) user_handle: 80000001 ind_ref: 10 indication: 40 "
       "data_len: 1f8 data_blk: ",
       Bytes(300, 0x44)}}},
    {"get_ind second line, null ind_ref",
     [] {
       const uint32_t indication = 0x20;
       const uint16_t data_len = 244;
       const Bytes data(244, 0x33);
       const dps_error e = refused(0x30007);
       dps::trace_get_ind_end(kHandle, nullptr, &indication, &data_len, data.data(), 244, &e);
     },
     {{1, kInd,
       "<DPS_get_ind: error(4,30007,0,0,0) user_handle: 80000001 ind_ref: 0  (Null-Pointer)"
       "indication: 20 data_len: f4 data_blk: ",
       Bytes(244, 0x33)}}},
    {"get_ind second line, null data_len: nothing dumped",
     [] {
       const uint32_t ind_ref = 0x10, indication = 0x20;
       const uint8_t data[244] = {7};
       const dps_error e = refused(0x20008);
       dps::trace_get_ind_end(kHandle, &ind_ref, &indication, nullptr, data, 0, &e);
     },
     {{1, kInd,
       "<DPS_get_ind: error(4,20008,0,0,0) user_handle: 80000001 ind_ref: 10 indication: 20 "
       "data_len: 0  (Null-Pointer)data_blk: ",
       Bytes{}}}},
    {"get_ind second line, every pointer null",
     [] { dps::trace_get_ind_end(kHandle, nullptr, nullptr, nullptr, nullptr, 0, nullptr); },
     {{1, kInd,
       "<DPS_get_ind: user_handle: 80000001 ind_ref: 0  (Null-Pointer)indication: 0  "
       "(Null-Pointer)data_len: 0  (Null-Pointer)data_blk: "}}},
    // A retried run receives the handle with bit 31 cleared and shows it so.
    {"set_resp, retried run",
     [] {
       const uint8_t answer[] = {0, 1};
       dps::trace_set_resp(1, 0x10, 2, answer, 2, &kBusy);
     },
     {{1, kResp,
       "<>DPS_set_resp: error(3,30202,1,2,3) user_handle: 1 ind_ref: 10 data_len: 2 data_blk: ",
       Bytes{0, 1}}}},
    {"set_resp, null data",
     [] {
       const dps_error e = refused(0x30008);
       dps::trace_set_resp(kHandle, 0x10, 2, nullptr, 2, &e);
     },
     {{1, kResp,
       "<>DPS_set_resp: error(4,30008,0,0,0) user_handle: 80000001 ind_ref: 10 data_len: 2 "
       "data_blk: "}}},
};

class Records : public trace_test::TracingOn {};

TEST_F(Records, ExactLines) {
  for (const RecordCase& c : kCases) {
    SCOPED_TRACE(c.name);
    quillog_capture_start();
    c.call();
    expect_lines(c.lines, handle_);
  }
}

TEST_F(Records, NoTraceLibraryCallWhileTracingIsOff) {
  switch_off();
  for (const RecordCase& c : kCases) c.call();
  EXPECT_EQ(trace_test::write_calls(), 0u);
}

}  // namespace
