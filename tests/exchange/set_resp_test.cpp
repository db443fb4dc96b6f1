// SPDX-License-Identifier: Apache-2.0
// DPS_set_resp: the rules an answer must pass, the plain and the structured response request,
// the answers too long for the request, and its trace record.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "exchange_fixture.h"
#include "trace/trace_capture.h"

namespace exchange_test {
namespace {

using dps::OPC_RESPONSE;

// Each test starts with one open instance in handle_. The tests pair DPS_set_resp's result with
// what the board saw: how many OPC_RESPONSE requests were sent, and what the last one carried.
class SetResp : public SlaveTest {
 protected:
  void SetUp() override {
    SlaveTest::SetUp();
    handle_ = open_slave();
  }

  // The board delivers an indication with this reference, so an answer to it is outstanding.
  void deliver(uint32_t ind_ref) {
    // An ASSERT that fails here returns from deliver alone; the calling test runs on with the
    // failure recorded.
    ASSERT_EQ(inject(ind_ref, 0x1, {}), 0u);
    ASSERT_EQ(get_ind(handle_, 0x1).ind_ref, ind_ref);
  }

  uint32_t responses_sent() const { return bxc_count(BXC_SEND, OPC_RESPONSE); }

  // The data area (from 0x48) of the last response the board took.
  static std::vector<uint8_t> last_response() {
    // 264 is the 9 bytes in front of the answer bytes (kBytes) plus room for 255 of them, so the
    // last index is 263.
    std::vector<uint8_t> area(264);
    uint16_t len = 0;
    // EXPECT, because the ASSERT macros return without a value and so cannot be used in a function
    // that returns one.
    EXPECT_EQ(bxc_last_request(0, OPC_RESPONSE, area.data(), 264, &len), 0u);
    EXPECT_EQ(len, 264);
    return area;
  }

  uint32_t handle_ = 0;
};

// Offsets in the response's data area.
constexpr size_t kRef = 0, kByte0 = 6, kLen = 7, kBytes = 9;

// Low byte first: 0x10 0x00 at offsets 7 and 8 gives 16.
uint16_t length_field(const std::vector<uint8_t>& area) {
  return static_cast<uint16_t>(area[kLen] | area[kLen + 1] << 8);
}

// The rows sit on the edges of each rule. References 1 and 32 show the two-byte answer, 33 the
// longer ones. With bytes 0 and 1 both zero, byte 2 must be 0x80, 0xFE or 0xFF in these rows;
// after 0x80, byte 3 passes at A0, A2, A8, B0, C3, C8 and FF and fails at 9F, A3, A7, C4 and C7.
// Reference 20 with a bad byte 2 still gets DPS_E_DATA_LEN, so length is judged before content.
// For 0x80, an answer starting 1, 0 passes at 242 bytes and fails at 243.
TEST_F(SetResp, TheRulesDecideInOrder) {
  struct {
    uint32_t ind_ref;
    uint16_t data_len;
    std::vector<uint8_t> head;  // the first bytes; the rest of data_len is zeros
    uint32_t code;              // 0: accepted and sent
  } cases[] = {
      {1, 2, {7, 0}, 0},
      {32, 3, {}, DPS_E_DATA_LEN},
      {33, 3, {}, 0},
      {1, 0, {}, DPS_E_DATA_LEN},
      {33, 0, {}, DPS_E_DATA_LEN},
      {33, 1, {}, DPS_E_DATA_LEN},
      {33, 5, {0, 0, 0x80, 0xA5}, DPS_E_ERROR_CODE_1},
      {33, 5, {0, 0, 0x80, 0xB0}, 0},
      {33, 5, {0, 0, 0x80, 0xA2}, 0},
      {33, 5, {0, 0, 0x80, 0xC4}, DPS_E_ERROR_CODE_1},
      {33, 5, {0, 0, 0x80, 0x00}, DPS_E_ERROR_CODE_1},
      {33, 5, {0, 0, 0x80, 0x9F}, DPS_E_ERROR_CODE_1},
      {33, 5, {0, 0, 0x80, 0xA0}, 0},
      {33, 5, {0, 0, 0x80, 0xA3}, DPS_E_ERROR_CODE_1},
      {33, 5, {0, 0, 0x80, 0xA7}, DPS_E_ERROR_CODE_1},
      {33, 5, {0, 0, 0x80, 0xA8}, 0},
      {33, 5, {0, 0, 0x80, 0xC3}, 0},
      {33, 5, {0, 0, 0x80, 0xC7}, DPS_E_ERROR_CODE_1},
      {33, 5, {0, 0, 0x80, 0xC8}, 0},
      {33, 5, {0, 0, 0x80, 0xFF}, 0},
      {33, 5, {0, 0, 0xFE, 0x00}, 0},
      {33, 5, {0, 0, 0xFF, 0x00}, 0},
      {33, 5, {0, 0, 0x81, 0x00}, DPS_E_ERROR_DECODE},
      {33, 5, {0, 0, 0x00, 0x00}, DPS_E_ERROR_DECODE},
      {33, 5, {1, 0, 0x81, 0x00}, 0},
      {33, 5, {0, 1, 0x81, 0x00}, 0},
      {20, 5, {0, 0, 0x81, 0x00}, DPS_E_DATA_LEN},
      {0x80, 243, {1, 0}, DPS_E_DATA_LEN},
      {0x800, 243, {1, 0}, DPS_E_DATA_LEN},
      {0x10080, 250, {1, 0}, DPS_E_DATA_LEN},
      {0x81, 243, {1, 0}, 0},
      {0x80, 243, {2, 0}, 0},
      {0x80, 243, {1, 1}, 0},
      {0x80, 242, {1, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ind_ref 0x" << std::hex << c.ind_ref << " data_len "
                                    << std::dec << c.data_len);
    // Only an accepted answer reaches the board, which refuses a reference it has not delivered.
    // The refused rows need no delivery, since the library turns them down itself.
    if (c.code == 0) deliver(c.ind_ref);
    // A null pointer would give DPS_E_DATA_BLK and hide the DPS_E_DATA_LEN that the zero-length
    // rows expect.
    std::vector<uint8_t> answer(std::max<size_t>(c.data_len, 1), 0);  // never null
    std::copy(c.head.begin(), c.head.end(), answer.begin());
    // The count runs on across the rows, so each one compares with the value just before its own
    // call.
    const uint32_t sent = responses_sent();
    dps_error e = poisoned_error();
    const uint32_t result = DPS_set_resp(handle_, c.ind_ref, c.data_len, answer.data(), &e);
    if (c.code == 0) {
      EXPECT_EQ(result, 0u);
      expect_status(e, 0, 0);
      EXPECT_EQ(responses_sent(), sent + 1);
      EXPECT_EQ(latest_instance().outstanding, 0u);
    } else {
      EXPECT_EQ(result, DPS_CLASS_ARGUMENT);
      expect_status(e, DPS_CLASS_ARGUMENT, c.code);
      EXPECT_EQ(responses_sent(), sent);
    }
  }
}

// Each call has several faults at once, and the code reported shows which check comes first: the
// handle before the null data, and the null data before the zero length.
TEST_F(SetResp, HandleAndDataAreCheckedFirst) {
  dps_error e = poisoned_error();
  EXPECT_EQ(DPS_set_resp(0, 1, 0, nullptr, &e), DPS_CLASS_ARGUMENT);
  expect_status(e, DPS_CLASS_ARGUMENT, DPS_E_USER_HANDLE);
  // Slots run from 1 to 32, so 33 is one past the end even with the handle bit set.
  EXPECT_EQ(DPS_set_resp(33 | kHandleBit, 1, 2, nullptr, &e), DPS_CLASS_ARGUMENT);
  expect_status(e, DPS_CLASS_ARGUMENT, DPS_E_USER_HANDLE);
  EXPECT_EQ(DPS_set_resp(handle_, 1, 0, nullptr, &e), DPS_CLASS_ARGUMENT);
  expect_status(e, DPS_CLASS_ARGUMENT, DPS_E_DATA_BLK);
  EXPECT_EQ(responses_sent(), 0u);
}

// The reference is outstanding and the answer valid, so the missing record is the only reason to
// refuse. The board is scripted to answer busy, and the send count of 0 rules out a first try as
// well as a retry.
TEST_F(SetResp, WithoutAStatusRecordNothingIsSentOrRetried) {
  deliver(33);
  ASSERT_EQ(bxc_script_answer(OPC_RESPONSE, 5, 3, DPS_E_BOARD_BUSY, 0, 0, 0, nullptr, 0), 0u);
  const uint8_t answer[3] = {1, 2, 3};
  EXPECT_EQ(DPS_set_resp(handle_, 33, 3, answer, nullptr), 4u);
  EXPECT_EQ(responses_sent(), 0u);
}

// The board checks the reference: one it never delivered, or one answered already, is refused.
TEST_F(SetResp, TheBoardsVerdictIsCopied) {
  const uint8_t answer[2] = {0, 0};
  dps_error e;
  // Two bytes for reference 33 pass the library's own rules, so this refusal, class 3, comes from
  // the board.
  EXPECT_EQ(DPS_set_resp(handle_, 33, 2, answer, &e), 3u);
  expect_status(e, 3, BX_BOARD_REFERENCE);
  deliver(33);
  // The handle is accepted without its kHandleBit too. This call uses up the reference, which is
  // why the same answer is refused next.
  EXPECT_EQ(DPS_set_resp(handle_ & ~kHandleBit, 33, 2, answer, &e), 0u);
  EXPECT_EQ(DPS_set_resp(handle_, 33, 2, answer, &e), 3u);
  expect_status(e, 3, BX_BOARD_REFERENCE);

  // The send itself now fails with 7, so the result is a channel error carrying that 7 and the
  // board's check of the reference plays no part.
  ASSERT_EQ(bxc_script_result(BXC_SEND, OPC_RESPONSE, 1, 7), 0u);
  EXPECT_EQ(DPS_set_resp(handle_, 33, 2, answer, &e), DPS_CLASS_CHANNEL);
  expect_status(e, DPS_CLASS_CHANNEL, 7);
}

// Byte 0 has its own place in the request, and the length counts from byte 2: 10 bytes give 8, and
// 257 give 255, the most that fits. Reference 0x40 stays plain here with a data_len of 2 or with
// byte 0 at 0; the next test shows it structured.
TEST_F(SetResp, PlainAnswersTravelFromByteTwo) {
  struct {
    uint32_t ind_ref;
    uint8_t byte0;
    uint16_t data_len;
  } cases[] = {{1, 9, 2}, {0x40, 9, 2}, {33, 9, 10}, {0x40, 0, 20}, {33, 9, 257}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ind_ref 0x" << std::hex << c.ind_ref << " data_len "
                                    << std::dec << c.data_len);
    deliver(c.ind_ref);
    std::vector<uint8_t> answer = counting(c.data_len, 0x20);  // exactly data_len bytes
    answer[0] = c.byte0;
    dps_error e;
    ASSERT_EQ(DPS_set_resp(handle_, c.ind_ref, c.data_len, answer.data(), &e), 0u);
    const std::vector<uint8_t> area = last_response();
    // The cast keeps the top byte's shift unsigned; as a plain int, a byte of 0x80 or more would
    // be shifted into the sign bit.
    const uint32_t ref = area[kRef] | area[kRef + 1] << 8 | area[kRef + 2] << 16 |
                         static_cast<uint32_t>(area[kRef + 3]) << 24;
    EXPECT_EQ(ref, c.ind_ref);
    EXPECT_EQ(area[kByte0], c.byte0);
    EXPECT_EQ(length_field(area), c.data_len - 2);
    std::vector<uint8_t> expected(answer.begin() + 2, answer.end());
    // The rest of the area must be zeros, so stray bytes after the answer fail the comparison as
    // well.
    expected.resize(255, 0);
    EXPECT_EQ(std::vector<uint8_t>(area.begin() + kBytes, area.end()), expected);
  }
}

// Bytes 2 to 12 of the head, then len1 bytes from 13 and len2 bytes from 33, back to back.
TEST_F(SetResp, StructuredAnswersTravelFromTheirFixedPlaces) {
  deliver(0x40);
  // Byte 10 holds len1 and byte 12 len2. With 3 and 2, bytes 13 to 15 and 33 to 34 are taken and
  // 16 to 32 skipped, so the length is 11 + 3 + 2 = 16, whatever the data_len of 20 says.
  std::vector<uint8_t> answer = counting(35, 0x50);  // the head and both parts, no more
  answer[0] = 1;
  answer[10] = 3;
  answer[12] = 2;
  dps_error e;
  ASSERT_EQ(DPS_set_resp(handle_, 0x40, 20, answer.data(), &e), 0u);
  const std::vector<uint8_t> area = last_response();
  EXPECT_EQ(area[kByte0], 1);
  ASSERT_EQ(length_field(area), 16);
  std::vector<uint8_t> expected(answer.begin() + 2, answer.begin() + 13);
  expected.insert(expected.end(), answer.begin() + 13, answer.begin() + 16);
  expected.insert(expected.end(), answer.begin() + 33, answer.begin() + 35);
  expected.resize(255, 0);
  EXPECT_EQ(std::vector<uint8_t>(area.begin() + kBytes, area.end()), expected);

  // The largest: 11 + 244 answer bytes fill the request to its end.
  deliver(0x41);
  // Part one ends at 13 + 200 = 213, beyond part two's end at 33 + 44 = 77. The parts overlap in
  // the caller's buffer and are still copied one after the other.
  answer = counting(213, 0x50);
  answer[0] = 1;
  answer[10] = 200;
  answer[12] = 44;
  ASSERT_EQ(DPS_set_resp(handle_, 0x41, 3, answer.data(), &e), 0u);
  EXPECT_EQ(length_field(last_response()), 255);
  EXPECT_EQ(last_response()[263], answer[33 + 43]);
}

// The DP-V1 answers as the header's names lay them out: the negative one travels as its five
// bytes, the positive one as head and parts; a refusal with byte 0 not 0 is a positive answer.
TEST_F(SetResp, DpV1AnswersFollowTheHeadersLayout) {
  dps_error e;
  deliver(0x40);
  uint8_t refusal[DPS_DPV1_ERROR_LEN] = {0, 0, 0, 0, 0};
  refusal[DPS_DPV1_ERROR_DECODE_AT] = DPS_DPV1_DECODE_DPV1;
  refusal[DPS_DPV1_ERROR_CODE_1_AT] = DPS_DPV1_E_ACCESS_DENIED;
  refusal[DPS_DPV1_ERROR_CODE_2_AT] = 0x07;
  ASSERT_EQ(DPS_set_resp(handle_, 0x40, DPS_DPV1_ERROR_LEN, refusal, &e), 0u);
  std::vector<uint8_t> area = last_response();
  EXPECT_EQ(area[kByte0], 0);
  ASSERT_EQ(length_field(area), 3);
  EXPECT_EQ(std::vector<uint8_t>(area.begin() + kBytes, area.begin() + kBytes + 3),
            (std::vector<uint8_t>{0x80, 0xB6, 0x07}));

  deliver(0x41);
  // The 0xEE filler differs from both parts' values, so a part read from the wrong offset shows
  // up.
  std::vector<uint8_t> answer(DPS_DPV1_PART2_AT + 2, 0xEE);
  answer[DPS_DPV1_FUNCTION_AT] = 0x5E;
  answer[DPS_DPV1_LEN1_AT] = 4;
  answer[DPS_DPV1_LEN2_AT] = 2;
  std::fill_n(answer.begin() + DPS_DPV1_PART1_AT, 4, 0x11);
  std::fill_n(answer.begin() + DPS_DPV1_PART2_AT, 2, 0x22);
  ASSERT_EQ(DPS_set_resp(handle_, 0x41, 3, answer.data(), &e), 0u);  // data_len is not read
  area = last_response();
  ASSERT_EQ(length_field(area), DPS_DPV1_HEAD_LEN - 2 + 4 + 2);
  EXPECT_EQ(area[kBytes + DPS_DPV1_HEAD_LEN - 2], 0x11);
  EXPECT_EQ(area[kBytes + DPS_DPV1_HEAD_LEN - 2 + 4], 0x22);

  // DF 00 80 B6 00 followed by its head bytes: read as a positive answer, not a refusal.
  deliver(0x42);
  // The buffer holds the whole head although data_len says 5, because the head is read in full.
  // Its two length bytes are 0, so only the head travels.
  std::vector<uint8_t> guessed(DPS_DPV1_HEAD_LEN, 0);
  const uint8_t bytes[] = {0xDF, 0x00, 0x80, 0xB6, 0x00};
  std::copy(bytes, bytes + 5, guessed.begin());
  ASSERT_EQ(DPS_set_resp(handle_, 0x42, 5, guessed.data(), &e), 0u);
  area = last_response();
  EXPECT_EQ(area[kByte0], 0xDF);
  EXPECT_EQ(length_field(area), DPS_DPV1_HEAD_LEN - 2);
}

// An answer longer than the request's 255 answer bytes is refused, never cut.
TEST_F(SetResp, AnswersThatDoNotFitAreRefused) {
  // The rows go just past the limit and far past it: 258 - 2 and 11 + 200 + 45 both make 256, one
  // too many. 11 + 255 + 255 makes 521, a sum that must not be cut to 8 bits.
  struct {
    uint32_t ind_ref;
    uint16_t data_len;
    uint8_t byte0, len1, len2;
  } cases[] = {
      {33, 258, 9, 0, 0}, {33, 0xFFFF, 9, 0, 0}, {0x40, 20, 1, 200, 45}, {0x40, 20, 1, 255, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "data_len " << c.data_len << " len1 " << int{c.len1}
                                    << " len2 " << int{c.len2});
    // With the reference outstanding, only the length can be the cause of the refusal.
    deliver(c.ind_ref);
    // 288 is 33 + 255, the furthest end len2 can name, so any length bytes stay inside the buffer.
    std::vector<uint8_t> answer(c.data_len < 288 ? 288 : c.data_len, 0);
    answer[0] = c.byte0;
    answer[10] = c.len1;
    answer[12] = c.len2;
    dps_error e;
    EXPECT_EQ(DPS_set_resp(handle_, c.ind_ref, c.data_len, answer.data(), &e), DPS_CLASS_ARGUMENT);
    expect_status(e, DPS_CLASS_ARGUMENT, DPS_E_DATA_LEN);
    EXPECT_EQ(responses_sent(), 0u);
  }
}

using SetRespTrace = OpenTracedSlaveTest;

TEST_F(SetRespTrace, OneRecordPerCall) {
  ASSERT_EQ(inject(0x21, 0x1, {}), 0u);
  ASSERT_EQ(get_ind(handle_).ind_ref, 0x21u);
  // Capture starts after the delivery, so the lines compared are those of the two DPS_set_resp
  // calls.
  quillog_capture_start();
  const uint8_t answer[3] = {4, 5, 6};
  dps_error e;
  ASSERT_EQ(DPS_set_resp(handle_, 0x21, 3, answer, &e), 0u);
  // 0x20 is 32, a reference that does not take three bytes. The refused call still leaves its
  // record, with the data bytes in it.
  EXPECT_EQ(DPS_set_resp(handle_, 0x20, 3, answer, &e), DPS_CLASS_ARGUMENT);
  trace_test::expect_lines(
      {{2, 0x10000000,
        "<>DPS_set_resp: error(0,0,0,0,0) user_handle: 80000001 ind_ref: 21 data_len: 3 "
        "data_blk: ",
        std::vector<uint8_t>{4, 5, 6}},
       {1, 0x10000000,
        "<>DPS_set_resp: error(4,20008,0,0,0) user_handle: 80000001 ind_ref: 20 data_len: 3 "
        "data_blk: ",
        std::vector<uint8_t>{4, 5, 6}}},
      trace_);
}

}  // namespace
}  // namespace exchange_test
