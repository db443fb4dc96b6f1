// SPDX-License-Identifier: Apache-2.0
// The board's side of each opcode: what it keeps, what it changes, what it refuses.
#include <cstring>
#include <vector>

#include "board.h"

namespace board_test {
namespace {

using Requests = Board;

// Sends requests on the request channel and compares the board's verdict, its kept copy of the
// request and the slave state in the image. The kept copy is the request's data without the 32
// status bytes, fetched here into 600 bytes, more than the largest area of 518, and cut to the
// reported length. Since verdict takes its block by value, a test can compare or resend the same
// block after the exchange. An instance must have accepted an open request before it takes the
// others.
std::vector<uint8_t> last_area(int32_t channel, uint32_t opcode) {
  std::vector<uint8_t> area(600);
  uint16_t len = 0;
  EXPECT_EQ(
      bxc_last_request(channel, opcode, area.data(), static_cast<uint16_t>(area.size()), &len), 0u);
  area.resize(len);
  return area;
}

TEST_F(Requests, OpenKeepsTheParameters) {
  Pair pair = open_pair();
  RequestBlock open = request(OPC_OPEN, pair.req);
  // The data area runs from 0x48 to 0x24E, which is 518 bytes or the request length of 550 less
  // 32. Neighbouring bytes differ, so a copy shifted by one would not compare equal.
  for (size_t i = kRbData; i < 0x24E; ++i) open.bytes[i] = static_cast<uint8_t>(i * 7);
  open.bytes[0x24E] = 0xEE;  // beyond the request
  EXPECT_EQ(verdict(open), 0u);

  // Sent on the request channel but read back through the indication channel: either handle names
  // the instance.
  std::vector<uint8_t> kept = last_area(pair.ind, OPC_OPEN);
  ASSERT_EQ(kept.size(), 518u);
  EXPECT_EQ(std::memcmp(kept.data(), open.bytes + kRbData, 518), 0);
  EXPECT_EQ(info_of(pair.req).open, 1u);
  uint16_t len = 0;
  EXPECT_EQ(bxc_last_request(pair.req, OPC_DIAG, nullptr, 0, &len), BX_E_ARGUMENT);
}

TEST_F(Requests, StartAndStopMoveTheSlaveState) {
  Pair pair = open_instance();
  EXPECT_EQ(image_u16(pair.req, BX_IMAGE_DPS_STATE), BX_DPS_OFFLINE);
  EXPECT_EQ(verdict(request(OPC_START, pair.req)), 0u);
  EXPECT_EQ(image_u16(pair.req, BX_IMAGE_DPS_STATE), BX_DPS_WAIT_PRM);

  // Starting a slave that runs already leaves its state.
  const uint8_t exchanging[2] = {BX_DPS_DATA_EXCH, 0};
  ASSERT_EQ(bxc_image_write(pair.req, BX_IMAGE_DPS_STATE, exchanging, 2), 0u);
  EXPECT_EQ(verdict(request(OPC_START, pair.req)), 0u);
  EXPECT_EQ(image_u16(pair.req, BX_IMAGE_DPS_STATE), BX_DPS_DATA_EXCH);

  EXPECT_EQ(verdict(request(OPC_STOP, pair.req)), 0u);
  EXPECT_EQ(image_u16(pair.req, BX_IMAGE_DPS_STATE), BX_DPS_OFFLINE);
  EXPECT_EQ(verdict(request(OPC_START, pair.req)), 0u);
  // The slave was started again just before, so the offline state below comes from the close
  // request and not from the earlier stop.
  EXPECT_EQ(verdict(request(OPC_CLOSE, pair.req)), 0u);
  EXPECT_EQ(image_u16(pair.req, BX_IMAGE_DPS_STATE), BX_DPS_OFFLINE);
  EXPECT_EQ(info_of(pair.req).open, 0u);
  EXPECT_EQ(verdict(request(OPC_START, pair.req)), refused(BX_BOARD_NOT_OPEN));
  EXPECT_EQ(verdict(request(OPC_OPEN, pair.req)), 0u);  // the pair may open again
}

TEST_F(Requests, Refusals) {
  // This pair never sends an open request, which the two "before open" cases need.
  Pair fresh = open_pair();
  Pair pair = open_instance();
  RequestBlock unknown = request(0x60005, pair.req);
  // length_of gives 0 for an opcode it does not know, and with no room the class and code of the
  // refusal could not be written into the block.
  unknown.put_u16(kRbBufLen, 32);  // room for the refusal
  RequestBlock long_start = request(OPC_START, pair.req);
  long_start.put_u16(kRbDataLen, 33);
  RequestBlock response = request(OPC_RESPONSE, pair.req);
  response.put_u32(kRbData, 0x1234);
  RequestBlock long_response = request(OPC_RESPONSE, pair.req);
  // Response data starts 9 bytes into an area of 264, which leaves 255, so 256 is one too many.
  // The reference is 0 and matches nothing either, so the refusal with BX_BOARD_DATA shows that
  // the length is checked first.
  long_response.put_u16(0x4F, 256);
  RequestBlock long_diag = request(OPC_DIAG, pair.req);
  // Diagnosis data starts 6 bytes into an area of 261, so here too 255 is the most that fits.
  long_diag.put_u16(0x4A, 256);
  struct {
    const char* name;
    RequestBlock block;
    uint32_t code;
  } cases[] = {
      {"unknown opcode", unknown, BX_BOARD_OPCODE},
      {"wrong length", long_start, BX_BOARD_LENGTH},
      {"buffer on the request channel", request(OPC_IND_BUFFER, pair.req), BX_BOARD_CHANNEL},
      {"start before open", request(OPC_START, fresh.req), BX_BOARD_NOT_OPEN},
      {"mask before open", request(OPC_IND_MASK, fresh.req), BX_BOARD_NOT_OPEN},
      {"second open", request(OPC_OPEN, pair.req), BX_BOARD_OPEN},
      {"response to no indication", response, BX_BOARD_REFERENCE},
      {"response longer than its request", long_response, BX_BOARD_DATA},
      {"diagnosis longer than its request", long_diag, BX_BOARD_DATA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verdict(c.block), refused(c.code));
  }

  // A request on the indication channel is answered there, in the order of the buffers.
  RequestBlock start = request(OPC_START, pair.ind);
  // The send itself succeeds; the refusal comes as an answer, and it needs no posted buffer to be
  // received.
  ASSERT_EQ(bx_send(start.bytes), 0u);
  RequestBlock answer;
  ASSERT_EQ(wait_indication(answer, pair.ind, 1000), 1u);
  EXPECT_EQ(answer.get_u32(kRbClass), BX_CLASS_BOARD);
  EXPECT_EQ(answer.get_u32(kRbCode), BX_BOARD_CHANNEL);
  // The refused start was not carried out: the slave state has not moved.
  EXPECT_EQ(image_u16(pair.req, BX_IMAGE_DPS_STATE), BX_DPS_OFFLINE);
}

TEST_F(Requests, ResponseMatchesAnOutstandingReference) {
  Pair pair = open_instance();
  // Injected before a buffer is posted, so the indication is pending first and moves into the
  // buffer with the post.
  ASSERT_EQ(bxc_inject(pair.ind, 0x41, 0x1, nullptr, 0), 0u);
  ASSERT_EQ(post_buffer(pair.ind), 0u);
  EXPECT_EQ(info_of(pair.req).outstanding, 0u);  // not before the receive hands it out
  RequestBlock indication;
  ASSERT_EQ(wait_indication(indication, pair.ind, 1000), 1u);
  EXPECT_EQ(info_of(pair.req).outstanding, 1u);

  RequestBlock response = request(OPC_RESPONSE, pair.req);
  response.put_u32(kRbData, 0x41);
  response.bytes[0x4E] = 0x09;
  // The length at 0x4F covers the three data bytes from 0x51 on.
  response.put_u16(0x4F, 3);
  response.bytes[0x51] = 0xA1;
  EXPECT_EQ(verdict(response), 0u);
  EXPECT_EQ(info_of(pair.req).outstanding, 0u);
  std::vector<uint8_t> kept = last_area(pair.req, OPC_RESPONSE);
  // The whole area of 264 bytes is kept, not just the three bytes of data announced.
  ASSERT_EQ(kept.size(), 264u);
  EXPECT_EQ(std::memcmp(kept.data(), response.bytes + kRbData, 264), 0);
  EXPECT_EQ(verdict(response), refused(BX_BOARD_REFERENCE));  // answered once only
}

TEST_F(Requests, DiagnosisIsKeptForTheMaster) {
  Pair pair = open_instance();
  RequestBlock diag = request(OPC_DIAG, pair.req);
  diag.put_u16(0x48, 2);
  // The largest diagnosis that fits, 6 bytes of header and 255 of data, makes the 261 bytes kept.
  diag.put_u16(0x4A, 255);
  diag.put_u16(0x4C, 0xFF);
  for (size_t i = 0; i < 255; ++i) diag.bytes[0x4E + i] = static_cast<uint8_t>(i);
  EXPECT_EQ(verdict(diag), 0u);
  std::vector<uint8_t> kept = last_area(pair.req, OPC_DIAG);
  ASSERT_EQ(kept.size(), 261u);
  EXPECT_EQ(std::memcmp(kept.data(), diag.bytes + kRbData, 261), 0);
}

// A request channel holds the answer to its latest request only.
TEST_F(Requests, ANewRequestReplacesAnAnswerNotFetched) {
  Pair pair = open_instance();
  // Codes 1 and 2 mark the answers, so the code received tells which request it belongs to.
  ASSERT_EQ(bxc_script_answer(OPC_START, 1, 0, 1, 0, 0, 0, nullptr, 0), 0u);
  ASSERT_EQ(bxc_script_answer(OPC_STOP, 1, 0, 2, 0, 0, 0, nullptr, 0), 0u);
  RequestBlock start = request(OPC_START, pair.req), stop = request(OPC_STOP, pair.req, 10);
  ASSERT_EQ(bx_send(start.bytes), 0u);
  ASSERT_EQ(bx_send(stop.bytes), 0u);
  EXPECT_EQ(bx_receive(stop.bytes), 1u);
  EXPECT_EQ(stop.get_u32(kRbCode), 2u);
  // On a request channel a timeout gives 0, unlike the 0x5000 of an indication channel. The block
  // can be reused because an answer is written from rb_class on and leaves the handle and the 10
  // ms in place.
  EXPECT_EQ(bx_receive(stop.bytes), 0u);  // nothing more within 10 ms
}

// An answer is written from rb_class on, at most rb_buf_len bytes, never past the block.
TEST_F(Requests, AnswerStaysWithinRoomAndBlock) {
  Pair pair = open_instance();
  std::vector<uint8_t> data(520, 0x5A);
  // The script answers two starts, one for each half of the test. From 0x48 on, 520 bytes reach
  // exactly to the end of a block of 592.
  ASSERT_EQ(bxc_script_answer(OPC_START, 2, 0, 0, 0, 0, 0, data.data(), 520), 0u);

  RequestBlock small = request(OPC_START, pair.req);
  ASSERT_EQ(bx_send(small.bytes), 0u);
  // Filled after the send, so that the pattern shows what the receive alone writes: 32 bytes from
  // 0x28 end just before 0x48.
  std::memset(small.bytes + kRbClass, 0xA5, sizeof small.bytes - kRbClass);
  ASSERT_EQ(bx_receive(small.bytes), 1u);  // room 32: the status alone
  EXPECT_EQ(small.get_u32(kRbClass), 0u);
  EXPECT_EQ(small.bytes[kRbData - 1], 0u);
  EXPECT_EQ(small.bytes[kRbData], 0xA5);

  // Larger than a block, so that a write past byte 591 would land in memory the test owns and show
  // up at 592.
  std::vector<uint8_t> buffer(700, 0xA5);
  RequestBlock big = request(OPC_START, pair.req);
  // Only the room is raised; the data length stays 32, as the board refuses a start of another
  // length.
  big.put_u16(kRbBufLen, 0xFFFF);
  std::memcpy(buffer.data(), big.bytes, sizeof big.bytes);
  ASSERT_EQ(bx_send(buffer.data()), 0u);
  ASSERT_EQ(bx_receive(buffer.data()), 1u);
  EXPECT_EQ(buffer[591], 0x5A);
  EXPECT_EQ(buffer[592], 0xA5);
}

}  // namespace
}  // namespace board_test
