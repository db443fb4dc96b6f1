// SPDX-License-Identifier: Apache-2.0
// What a successful DPS_open hands the board: the open request at every byte, for both forms of
// init_data, with and without limits, with addr_change 0 and not; then the indication mask and
// the first indication buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bxlink/bxlink_control.h"
#include "open/board_calls.h"
#include "open/open_call.h"
#include "support/slave_fixture.h"

namespace open_test {
namespace {

using dps_test::kHandleBit;

constexpr int32_t kFirstHandle = BX_HANDLE_TAG | 1;  // after a reset: the request channel
constexpr uint16_t kNone = 0xFFFF;                   // no max_data record

void put16(Block& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Block& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// A request header as the board must see it; the library sends every other byte cleared.
Block header(int32_t channel, uint32_t opcode, uint16_t length) {
  Block b{};
  put32(b, 0x00, static_cast<uint32_t>(channel));
  put32(b, 0x08, opcode);
  put32(b, 0x0C, 10000);
  put32(b, 0x10, opcode);
  put16(b, 0x18, length);
  put16(b, 0x1A, length);
  return b;
}

struct RequestCase {
  const char* name;
  uint32_t slave_mode;
  uint16_t addr_change;
  uint16_t first_len;  // user_prm_data_len or def_cfg_data_len
  uint16_t cfg_len;    // cfg_data_len
  dps_max_data max;    // max_input_data_len kNone: no record
  uint16_t limits[6];  // what the board receives
};

const RequestCase kCases[] = {
    {"user prm, limits, addr_change 0: ssa sent as 0",
     0x80030007,
     0,
     237,
     244,
     {0x101, 0x102, 300, 0x104, 0x105, 0x106},
     {0x101, 0x102, 300, 0x104, 0x105, 0}},
    {"user prm, limits, addr_change 1: ssa copied",
     DPS_SLAVE_MODE_USER_PRM,
     1,
     3,
     15,
     {0, 0xFFFF - 1, 0, 0, 0, 0xBEEF},
     {0, 0xFFFF - 1, 0, 0, 0, 0xBEEF}},
    {"user prm, defaults, addr_change 0",
     DPS_SLAVE_MODE_USER_PRM,
     0,
     0,
     1,
     {kNone, 0, 0, 0, 0, 0},
     {244, 244, 238, 237, 244, 0}},
    {"default cfg, defaults, addr_change 5: ssa 244",
     0x4,
     5,
     20,
     0,
     {kNone, 0, 0, 0, 0, 0},
     {244, 244, 238, 237, 244, 244}},
    {"default cfg, limits, addr_change 0",
     0x10000,
     0,
     244,
     0,
     {1, 2, 3, 4, 5, 6},
     {1, 2, 3, 4, 5, 0}},
};

// The call: every area filled to its end with a pattern, the lengths from the case.
OpenCall call_for(const RequestCase& row) {
  OpenCall call;
  call.slave_mode = row.slave_mode;
  call.station_addr = 0x7E;
  call.addr_change = row.addr_change;
  call.pno_ident_nr = 0xA55A;
  call.open_option = 0xC33C;
  fill_area(call.init.user_prm_data, 0x40);
  fill_area(call.init.cfg_data, 0x80);
  call.init.cfg_data_len = row.cfg_len;
  call.init.user_prm_data_len = row.first_len;
  if (row.slave_mode & DPS_SLAVE_MODE_USER_PRM) {
    put_configuration(call.init.cfg_data, row.cfg_len, 0x11);
  } else {
    put_configuration(call.init.def_cfg_data, row.first_len, 0x22);
  }
  if (row.max.max_input_data_len != kNone) call.limits(row.max);
  return call;
}

// The open request the board must get, written out offset by offset.
Block expected_open(const RequestCase& row, const OpenCall& call) {
  Block b = header(kFirstHandle, 0x60000, 550);
  put32(b, 0x48, row.slave_mode);
  put16(b, 0x4C, 0x7E);
  put16(b, 0x4E, row.addr_change);
  put16(b, 0x50, 0xA55A);
  put16(b, 0x52, 0xC33C);
  const bool user_prm = row.slave_mode & DPS_SLAVE_MODE_USER_PRM;
  const uint16_t cfg_len = user_prm ? row.cfg_len : row.first_len;
  const uint8_t* cfg = user_prm ? call.init.cfg_data : call.init.def_cfg_data;
  put16(b, 0x56, cfg_len);
  for (uint16_t i = 0; i < cfg_len; ++i) b[0x58 + i] = cfg[i];
  if (user_prm) {
    put16(b, 0x14C, row.first_len);
    for (uint16_t i = 0; i < row.first_len; ++i) b[0x14E + i] = call.init.user_prm_data[i];
  }
  for (size_t i = 0; i < 6; ++i) put16(b, 0x242 + 2 * i, row.limits[i]);
  return b;
}

std::vector<size_t> differences(const Block& got, const Block& want) {
  std::vector<size_t> at;
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) at.push_back(i);
  return at;
}

class OpenRequest : public dps_test::SlaveTest {};

TEST_F(OpenRequest, CarriesTheArgumentsAtEveryOffset) {
  for (const RequestCase& row : kCases) {
    SCOPED_TRACE(row.name);
    dps_test::close_all_instances();
    OpenCall call = call_for(row);
    ASSERT_EQ(call.run(), 0u) << std::hex << call.error.error_code;
    EXPECT_EQ(differences(sent_block(dps::OPC_OPEN), expected_open(row, call)),
              std::vector<size_t>{});
  }
}

TEST_F(OpenRequest, ThenEnablesEveryIndicationAndPostsTheFirstBuffer) {
  OpenCall call;
  ASSERT_EQ(call.run(), 0u);
  EXPECT_EQ(call.handle, 1 | kHandleBit);
  const std::vector<std::string> want = {"open",          "open",
                                         "send OPEN req", "receive req",
                                         "image ind",     "send IND_MASK req",
                                         "receive req",   "send IND_BUFFER ind"};
  EXPECT_EQ(board_calls(), want);

  const Block mask = sent_block(dps::OPC_IND_MASK);
  Block mask_header = header(kFirstHandle, 0x6000A, 36);
  EXPECT_TRUE(std::equal(mask.begin(), mask.begin() + 0x1C, mask_header.begin()));
  EXPECT_EQ(mask[0x48] & mask[0x49] & mask[0x4A] & mask[0x4B], 0xFF);

  const Block buffer = sent_block(dps::OPC_IND_BUFFER);
  Block buffer_header = header(kFirstHandle + 1, 0x6000B, 296);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 0x1C, buffer_header.begin()));

  const bxc_instance_info board = latest_instance();
  EXPECT_EQ(board.open, 1u);
  EXPECT_EQ(board.mask, 0xFFFFFFFFu);
  EXPECT_EQ(board.posted, 1u);
}

}  // namespace
}  // namespace open_test
