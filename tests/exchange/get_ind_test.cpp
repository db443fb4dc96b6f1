// SPDX-License-Identifier: Apache-2.0
// DPS_get_ind: its argument check, the mask it sends, the time-out path, the plain copy and the
// re-pack of structured indications, the failures of each step, and its trace lines.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "exchange_fixture.h"
#include "trace/trace_capture.h"

namespace exchange_test {
namespace {

using dps::OPC_IND_BUFFER;
using dps::OPC_IND_MASK;

using GetInd = SlaveTest;

TEST_F(GetInd, ArgumentsAreCheckedInOrder) {
  const uint32_t handle = open_slave();
  enum Null { kNone = 0, kRef = 1, kInd = 2, kLen = 4, kBlk = 8 };
  struct {
    const char* what;
    uint32_t handle;
    int nulls;
    uint32_t mask;
    uint16_t size;
    uint32_t code;
  } cases[] = {
      {"no instance, all null", 0, kRef | kInd | kLen | kBlk, 0, 244, DPS_E_USER_HANDLE},
      {"slot 33", 33 | kHandleBit, kNone, 0, 244, DPS_E_USER_HANDLE},
      {"data_len before ind_ref", handle, kRef | kLen, 0, 244, DPS_E_DATA_LEN},
      {"243 before ind_ref", handle, kRef | kInd | kBlk, 0, 243, DPS_E_DATA_BUF_SIZE},
      {"ind_ref before data_blk", handle, kRef | kBlk | kInd, 0, 244, DPS_E_IND_REF},
      {"data_blk before indication", handle, kBlk | kInd, 0, 244, DPS_E_DATA_BLK},
      {"indication null", handle, kInd, 0, 244, DPS_E_INDICATION},
      {"mask 0x40", handle, kNone, 0x40, 244, DPS_E_INDICATION},
      {"mask 0x80", handle, kNone, 0x80, 244, DPS_E_INDICATION},
      {"mask 0x2000", handle, kNone, 0x2000, 244, DPS_E_INDICATION},
      {"mask 0x3F", handle, kNone, 0x3F, 244, 0},
      {"mask 0x4000", handle, kNone, 0x4000, 244, 0},
      {"every mask bit allowed, 244", handle, kNone, kEveryKind, 244, 0},
      {"bit 31 clear names the same slot", handle & ~kHandleBit, kNone, 0x1, 244, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t masks_sent = bxc_count(BXC_SEND, OPC_IND_MASK);
    uint32_t ind_ref = 0xEEEEEEEE, indication = c.mask;
    uint16_t data_len = c.size;
    std::vector<uint8_t> data(c.size, kPoison);
    dps_error e = poisoned_error();
    const uint32_t result = DPS_get_ind(
        c.handle, c.nulls & kRef ? nullptr : &ind_ref, 0, c.nulls & kInd ? nullptr : &indication,
        c.nulls & kLen ? nullptr : &data_len, c.nulls & kBlk ? nullptr : data.data(), &e);
    if (c.code == 0) {
      EXPECT_EQ(result, 0u);
      EXPECT_EQ(latest_instance().mask, c.mask);
      continue;
    }
    EXPECT_EQ(result, DPS_CLASS_ARGUMENT);
    expect_status(e, DPS_CLASS_ARGUMENT, c.code);
    EXPECT_EQ(bxc_count(BXC_SEND, OPC_IND_MASK), masks_sent);  // nothing sent
    EXPECT_EQ(ind_ref, 0xEEEEEEEEu);
    EXPECT_EQ(indication, c.mask);
    EXPECT_EQ(data_len, c.size);
    EXPECT_EQ(data, std::vector<uint8_t>(c.size, kPoison));
  }
}

TEST_F(GetInd, WithoutAStatusRecordNothingHappens) {
  const uint32_t handle = open_slave();
  ASSERT_EQ(inject(1, 0x1, {1, 2, 3}), 0u);
  const uint32_t sends = bxc_count(BXC_SEND, BXC_ANY_OPCODE);
  uint32_t ind_ref = 0xEEEEEEEE, indication = 0x1;
  uint16_t data_len = 244;
  std::vector<uint8_t> data(244, kPoison);
  EXPECT_EQ(DPS_get_ind(handle, &ind_ref, 0, &indication, &data_len, data.data(), nullptr), 4u);
  EXPECT_EQ(bxc_count(BXC_SEND, BXC_ANY_OPCODE), sends);
  EXPECT_EQ(ind_ref, 0xEEEEEEEEu);
  EXPECT_EQ(indication, 0x1u);
  EXPECT_EQ(data_len, 244);
  EXPECT_EQ(data, std::vector<uint8_t>(244, kPoison));
}

// Nothing within the time-out: zeros out, data untouched, the board's answer to the mask kept,
// and the buffer posted by the open still waits for the next indication.
TEST_F(GetInd, TimeOutLeavesTheBufferPosted) {
  const uint32_t handle = open_slave();
  ASSERT_EQ(bxc_script_answer(OPC_IND_MASK, 1, 0, 0x77, 1, 2, 3, nullptr, 0), 0u);
  IndCall c = get_ind(handle, 0x1);
  EXPECT_EQ(c.result, 0u);
  expect_status(c.error, 0, 0x77, 1, 2, 3);
  EXPECT_EQ(c.ind_ref, 0u);
  EXPECT_EQ(c.indication, 0u);
  EXPECT_EQ(c.data_len, 0);
  EXPECT_EQ(c.data, std::vector<uint8_t>(244, kPoison));
  EXPECT_EQ(buffers_posted(), 1u);
  EXPECT_EQ(latest_instance().posted, 1u);

  // A receive that answers 0 is a time-out too.
  ASSERT_EQ(bxc_script_result(BXC_RECEIVE, OPC_IND_BUFFER, 1, 0), 0u);
  c = get_ind(handle, 0x1);
  EXPECT_EQ(c.result, 0u);
  EXPECT_EQ(c.indication, 0u);
  EXPECT_EQ(buffers_posted(), 1u);

  ASSERT_EQ(inject(9, 0x1, {0xAB}), 0u);
  c = get_ind(handle, 0x1);
  EXPECT_EQ(c.result, 0u);
  EXPECT_EQ(c.ind_ref, 9u);
  EXPECT_EQ(buffers_posted(), 2u);
  EXPECT_EQ(latest_instance().posted, 1u);
}

// The variable at indication is the mask going in and the kind coming out.
TEST_F(GetInd, TheKindReceivedIsTheNextMask) {
  const uint32_t handle = open_slave();
  ASSERT_EQ(inject(1, 0x40, {}), 0u);
  IndCall c = get_ind(handle, kGroupedKinds);
  ASSERT_EQ(c.result, 0u);
  ASSERT_EQ(c.indication, 0x40u);
  uint32_t ind_ref = 0;
  dps_error e;
  c.data_len = 244;
  EXPECT_EQ(DPS_get_ind(handle, &ind_ref, 0, &c.indication, &c.data_len, c.data.data(), &e),
            DPS_CLASS_ARGUMENT);
  EXPECT_EQ(e.error_code, DPS_E_INDICATION);

  c = get_ind(handle, 0x1);  // nothing pending: the kind reads 0 ...
  ASSERT_EQ(c.indication, 0u);
  c.data_len = 244;
  EXPECT_EQ(DPS_get_ind(handle, &ind_ref, 0, &c.indication, &c.data_len, c.data.data(), &e), 0u);
  EXPECT_EQ(latest_instance().mask, 0u);  // ... and goes out as the next mask
}

TEST_F(GetInd, PlainDataIsCopiedAsReceived) {
  const uint32_t handle = open_slave();
  struct {
    uint32_t kind;
    size_t n;
  } cases[] = {{0x1, 200}, {0x1, 0}, {0x10000, 244}, {0x40, 13}, {0x40, 5}, {0x41, 19}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "kind 0x" << std::hex << k.kind << " n " << std::dec << k.n);
    const std::vector<uint8_t> sent = counting(k.n, 4);  // byte 10 (len1) 14, byte 12 16
    ASSERT_EQ(inject(0x55, k.kind, sent), 0u);
    const uint32_t posted = buffers_posted();
    IndCall c = get_ind(handle, kEveryKind);
    EXPECT_EQ(c.result, 0u);
    expect_status(c.error, 0, 0);
    EXPECT_EQ(c.ind_ref, 0x55u);
    EXPECT_EQ(c.indication, k.kind);
    EXPECT_EQ(c.data_len, k.n);
    std::vector<uint8_t> expected = sent;
    expected.resize(244, kPoison);
    EXPECT_EQ(c.data, expected);
    EXPECT_EQ(buffers_posted(), posted + 1);
    EXPECT_EQ(latest_instance().posted, 1u);
  }
}

// Kind 0x40 above 13 bytes: head as received, the first part from 13, the second from 33.
TEST_F(GetInd, StructuredDataIsRepacked) {
  const uint32_t handle = open_slave();
  struct {
    uint8_t len1, len2;
  } cases[] = {{4, 2}, {25, 3}, {0, 5}, {20, 0}, {1, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "len1 " << int{k.len1} << " len2 " << int{k.len2});
    std::vector<uint8_t> head = counting(13, 0xA0);
    head[10] = k.len1;
    head[12] = k.len2;
    const std::vector<uint8_t> part1 = counting(k.len1, 0x10), part2 = counting(k.len2, 0x80);
    std::vector<uint8_t> sent = head;
    sent.insert(sent.end(), part1.begin(), part1.end());
    sent.insert(sent.end(), part2.begin(), part2.end());
    ASSERT_EQ(inject(0x66, 0x40, sent), 0u);
    IndCall c = get_ind(handle, kGroupedKinds);
    EXPECT_EQ(c.result, 0u);
    EXPECT_EQ(c.indication, 0x40u);
    EXPECT_EQ(c.data_len, sent.size());  // N, not the extent of the caller's layout

    std::vector<uint8_t> expected(244, kPoison);
    std::copy(head.begin(), head.end(), expected.begin());
    std::copy(part1.begin(), part1.end(), expected.begin() + 13);
    std::copy(part2.begin(), part2.end(), expected.begin() + 33);
    EXPECT_EQ(c.data, expected);
  }
}

TEST_F(GetInd, TheExampleLayoutsOfStructuredData) {
  const uint32_t handle = open_slave();
  // 19 bytes, len1 4, len2 2: 13 to 16 the first part, 33 and 34 the second, 17 to 32 untouched.
  std::vector<uint8_t> sent = counting(19, 0x30);
  sent[10] = 4;
  sent[12] = 2;
  ASSERT_EQ(inject(1, 0x40, sent), 0u);
  IndCall c = get_ind(handle, kGroupedKinds);
  ASSERT_EQ(c.data_len, 19);
  for (size_t i = 0; i < 17; ++i) EXPECT_EQ(c.data[i], sent[i]) << i;
  for (size_t i = 17; i < 33; ++i) EXPECT_EQ(c.data[i], kPoison) << i;
  EXPECT_EQ(c.data[33], sent[17]);
  EXPECT_EQ(c.data[34], sent[18]);
  EXPECT_EQ(c.data[35], kPoison);

  // len1 25, len2 3: the first part fills 13 to 37, then the second overwrites 33 to 35.
  sent = counting(41, 0x30);
  sent[10] = 25;
  sent[12] = 3;
  ASSERT_EQ(inject(2, 0x40, sent), 0u);
  c = get_ind(handle, kGroupedKinds);
  ASSERT_EQ(c.data_len, 41);
  for (size_t i = 0; i < 33; ++i) EXPECT_EQ(c.data[i], sent[i]) << i;
  for (size_t i = 33; i < 36; ++i) EXPECT_EQ(c.data[i], sent[i + 5]) << i;
  for (size_t i = 36; i < 38; ++i) EXPECT_EQ(c.data[i], sent[i]) << i;
  EXPECT_EQ(c.data[38], kPoison);
}

// Every failure after the mask: none of the four outputs is written; a failure of the receive
// or of the indication itself still posts the next buffer, a failed mask exchange waits not.
TEST_F(GetInd, FailuresLeaveTheOutputsAlone) {
  const uint32_t handle = open_slave();
  struct {
    const char* what;
    void (*script)();
    dps_error expected;
    bool waited;
  } cases[] = {
      {"mask send fails",
       [] { bxc_script_result(BXC_SEND, OPC_IND_MASK, 1, 7); },
       {DPS_CLASS_CHANNEL, 7, 0, 0, 0},
       false},
      {"board refuses the mask",
       [] { bxc_script_answer(OPC_IND_MASK, 1, 3, 0x30A04, 4, 5, 6, nullptr, 0); },
       {3, 0x30A04, 4, 5, 6},
       false},
      {"receive fails",
       [] { bxc_script_result(BXC_RECEIVE, OPC_IND_BUFFER, 1, 0x1234); },
       {DPS_CLASS_CHANNEL, 0x1234, 0, 0, 0},
       true},
      {"indication carries an error status",
       [] {
         const std::vector<uint8_t> raw = {3, 0, 0, 0, 0x21, 0x43, 0, 0, 7, 8, 9};
         inject_raw(0x42, 0x1, raw);
       },
       {3, 0x4321, 7, 8, 9},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.script();
    const uint32_t posted = buffers_posted();
    const uint32_t waits = bxc_count(BXC_RECEIVE, OPC_IND_BUFFER);
    IndCall call = get_ind(handle, 0x1);
    EXPECT_EQ(call.result, c.expected.error_class);
    expect_status(call.error, c.expected.error_class, c.expected.error_code, c.expected.detail_1,
                  c.expected.detail_2, c.expected.detail_3);
    EXPECT_TRUE(call.outputs_untouched(0x1, 244));
    EXPECT_EQ(bxc_count(BXC_RECEIVE, OPC_IND_BUFFER), waits + (c.waited ? 1 : 0));
    EXPECT_EQ(buffers_posted(), posted + (c.waited ? 1 : 0));
    bxc_script_clear();
  }
}

// The post after a delivered indication decides the record; after an error it is not reported.
// A post scripted to fail posts nothing, so each case starts with a fresh instance.
TEST_F(GetInd, TheNextBufferIsPostedWithoutWaiting) {
  struct {
    uint32_t send_result;
    uint32_t error_class, error_code;
  } cases[] = {{0, 0, 0}, {0x5000, 0, 0}, {0x99, DPS_CLASS_CHANNEL, 0x99}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.send_result);
    close_all_instances();
    const uint32_t handle = open_slave();
    ASSERT_EQ(inject(0x31, 0x2, {5, 6}), 0u);
    if (k.send_result != 0) bxc_script_result(BXC_SEND, OPC_IND_BUFFER, 1, k.send_result);
    IndCall c = get_ind(handle, 0x2);
    EXPECT_EQ(c.result, k.error_class);
    expect_status(c.error, k.error_class, k.error_code);
    EXPECT_EQ(c.ind_ref, 0x31u);  // delivered before the post
    EXPECT_EQ(c.data_len, 2);
    // The post is the bare header of OPC_IND_BUFFER on the indication channel.
    bxc_log_entry last{};
    ASSERT_EQ(bxc_log_read(bxc_log_count() - 1, &last), 0u);
    EXPECT_EQ(last.operation, BXC_SEND);
    EXPECT_EQ(last.handle, latest_instance().ind_handle);
    EXPECT_EQ(last.block[0x10], 0x0B);
  }

  close_all_instances();
  const uint32_t handle = open_slave();
  ASSERT_EQ(bxc_script_result(BXC_RECEIVE, OPC_IND_BUFFER, 1, 0x1234), 0u);
  ASSERT_EQ(bxc_script_result(BXC_SEND, OPC_IND_BUFFER, 1, 0x99), 0u);
  IndCall c = get_ind(handle, 0x2);
  expect_status(c.error, DPS_CLASS_CHANNEL, 0x1234);
}

// A post that failed leaves no buffer on the board; the next call posts one before it waits,
// reports a second failure as the first, and what waited meanwhile arrives in order. Both ways
// of failing a post are covered: after a delivered indication (reported) and after a failed
// receive (not reported, the receive's failure is).
TEST_F(GetInd, AFailedPostIsMadeGoodByTheNextCall) {
  const struct {
    const char* what;
    bool receive_fails;
  } cases[] = {{"post after a delivered indication fails", false},
               {"post after a failed receive fails", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    close_all_instances();
    const uint32_t handle = open_slave();
    ASSERT_EQ(inject(1, 0x1, {0x11}), 0u);
    if (k.receive_fails) bxc_script_result(BXC_RECEIVE, OPC_IND_BUFFER, 1, 0x1234);
    bxc_script_result(BXC_SEND, OPC_IND_BUFFER, 1, 0x99);
    IndCall c = get_ind(handle, 0x1);
    expect_status(c.error, DPS_CLASS_CHANNEL, k.receive_fails ? 0x1234 : 0x99);
    EXPECT_EQ(latest_instance().posted, 0u);
    for (uint32_t ref = 2; ref <= 3; ++ref) ASSERT_EQ(inject(ref, 0x1, {0x22}), 0u);

    bxc_script_result(BXC_SEND, OPC_IND_BUFFER, 1, 0x98);
    const uint32_t waits = bxc_count(BXC_RECEIVE, OPC_IND_BUFFER);
    c = get_ind(handle, 0x1);
    EXPECT_EQ(c.result, DPS_CLASS_CHANNEL);
    expect_status(c.error, DPS_CLASS_CHANNEL, 0x98);
    EXPECT_TRUE(c.outputs_untouched(0x1, 244));
    EXPECT_EQ(bxc_count(BXC_RECEIVE, OPC_IND_BUFFER), waits) << "waited with no buffer posted";

    const uint32_t first = k.receive_fails ? 1 : 2;
    for (uint32_t ref = first; ref <= 3; ++ref) {
      c = get_ind(handle, 0x1);
      EXPECT_EQ(c.result, 0u);
      EXPECT_EQ(c.ind_ref, ref);
      EXPECT_EQ(c.indication, 0x1u);
    }
    // A scripted receive failure leaves its filled buffer on the board, and the call posts the
    // next one all the same: that instance ends with one buffer more.
    const uint32_t posted = k.receive_fails ? 2 : 1;
    EXPECT_EQ(latest_instance().posted, posted);
    c = get_ind(handle, 0x1);
    EXPECT_EQ(c.result, 0u);
    EXPECT_EQ(c.indication, 0u) << "nothing is left";
    EXPECT_EQ(latest_instance().posted, posted);
  }
}

using GetIndTrace = OpenTracedSlaveTest;

TEST_F(GetIndTrace, ADeliveredIndicationWritesTwoLines) {
  ASSERT_EQ(inject(0x21, 0x1, {0xA, 0xB, 0xC}), 0u);
  IndCall c = get_ind(handle_, kEveryKind, 300, 5);
  ASSERT_EQ(c.result, 0u);
  trace_test::expect_lines(
      {{2, 0x8000000,
        ">DPS_get_ind: error(0,0,0,0,0) user_handle: 80000001 timeout: 5 indication: ffffc03f "
        "data_len: 12c "},
       {2, 0x8000000,
        "<DPS_get_ind: error(0,0,0,0,0) user_handle: 80000001 ind_ref: 21 indication: 1 "
        "data_len: 3 data_blk: ",
        std::vector<uint8_t>{0xA, 0xB, 0xC}}},
      trace_);
}

// The first line shows the mask exchange's outcome, the second the call's.
TEST_F(GetIndTrace, AFailedPostShowsInTheSecondLineOnly) {
  ASSERT_EQ(inject(0x21, 0x1, {0xA}), 0u);
  ASSERT_EQ(bxc_script_result(BXC_SEND, OPC_IND_BUFFER, 1, 0x99), 0u);
  IndCall c = get_ind(handle_, 0x1, 244, 0);
  ASSERT_EQ(c.result, DPS_CLASS_CHANNEL);
  const std::vector<trace_test::Captured> lines = trace_test::captured();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line.level, 2);
  EXPECT_EQ(lines[0].line.text.rfind(">DPS_get_ind: error(0,0,0,0,0) ", 0), 0u);
  EXPECT_EQ(lines[1].line.level, 1);
  EXPECT_EQ(lines[1].line.text.rfind("<DPS_get_ind: error(5,99,0,0,0) ", 0), 0u);
}

// An indication refused for its size hands out an N that can exceed the buffer, which it left
// unwritten: the dump stops at the buffer's end (exactly 244 bytes, so AddressSanitizer sees
// one byte more).
TEST_F(GetIndTrace, AnIndicationTooBigDumpsAtMostTheBuffer) {
  ASSERT_EQ(inject_raw(0x70, 0x40, raw_indication(0x70, 0x40, 0xFFFF, {})), 0u);
  IndCall c = get_ind(handle_, kEveryKind, 244);
  ASSERT_EQ(c.result, DPS_CLASS_ARGUMENT);
  trace_test::expect_lines(
      {{2, 0x8000000,
        ">DPS_get_ind: error(0,0,0,0,0) user_handle: 80000001 timeout: 0 indication: ffffc03f "
        "data_len: f4 "},
       {1, 0x8000000,
        "<DPS_get_ind: error(4,30204,0,0,0) user_handle: 80000001 ind_ref: 70 indication: 40 "
        "data_len: ffff data_blk: ",
        std::vector<uint8_t>(244, kPoison)}},
      trace_);
}

TEST_F(GetIndTrace, ARefusedCallWritesOnlyTheSecondLine) {
  IndCall c = get_ind(handle_, 0x1, 243);
  ASSERT_EQ(c.result, DPS_CLASS_ARGUMENT);
  trace_test::expect_lines(
      {{1, 0x8000000,
        "<DPS_get_ind: error(4,30203,0,0,0) user_handle: 80000001 ind_ref: eeeeeeee "
        "indication: 1 data_len: f3 data_blk: ",
        std::vector<uint8_t>(243, kPoison)}},
      trace_);

  quillog_capture_start();
  uint32_t indication = 0x1;
  EXPECT_EQ(DPS_get_ind(handle_, nullptr, 0, &indication, nullptr, nullptr, nullptr), 4u);
  trace_test::expect_lines(
      {{1, 0x8000000,
        "<DPS_get_ind: user_handle: 80000001 ind_ref: 0  (Null-Pointer)indication: 1 data_len: "
        "0  (Null-Pointer)data_blk: "}},
      trace_);
}

}  // namespace
}  // namespace exchange_test
