// SPDX-License-Identifier: Apache-2.0
// Indication buffers: filled when the board has an indication the mask enables; the wait for
// them, in milliseconds, and what ends it.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "board.h"

namespace board_test {
namespace {

using Indications = Board;

// Plays both sides of the indication path: a test injects an indication through the control
// interface, posts a buffer on the indication channel and receives into a block. An injected
// indication stays pending until a posted buffer and the mask let it through, then counts as
// filled, and as outstanding once a receive has handed it out. Because filling happens inside the
// inject, post or mask call, many waits use a timeout of 0. Tests that need a blocked receive run
// it in a second thread and hold back until the board has counted it.
void set_mask(const Pair& pair, uint32_t mask) {
  RequestBlock block = request(OPC_IND_MASK, pair.req);
  block.put_u32(kRbData, mask);
  EXPECT_EQ(verdict(block), 0u);
}

// Returns once another thread waits in a receive on an indication channel: a receive is counted
// and starts to wait under one hold of the board's lock, which bxc_count takes too.
void until_receiving(uint32_t receives) {
  while (bxc_count(BXC_RECEIVE, OPC_IND_BUFFER) < receives)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The buffer is posted before the injection here, so the inject call itself fills it and the count
// of filled buffers is 1 before anything is received.
TEST_F(Indications, AFilledBufferCarriesReferenceKindLengthAndData) {
  Pair pair = open_instance();
  std::vector<uint8_t> data(200);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
  ASSERT_EQ(post_buffer(pair.ind), 0u);
  ASSERT_EQ(bxc_inject(pair.ind, 0x12345678, 0x4, data.data(), 200), 0u);
  EXPECT_EQ(info_of(pair.ind).filled, 1u);

  RequestBlock block = request(OPC_IND_BUFFER, pair.ind, 1000);
  block.put_u16(kRbBufLen, 550);
  // The pattern goes in after the header fields are set and starts at rb_class, so it leaves the
  // handle, timeout and room that the receive needs. Bytes that still read 0xA5 afterwards were
  // not written by the board.
  std::memset(block.bytes + kRbClass, 0xA5, sizeof block.bytes - kRbClass);
  ASSERT_EQ(bx_receive(block.bytes), 1u);
  EXPECT_EQ(block.get_u32(kRbClass), 0u);
  EXPECT_EQ(block.get_u32(kRbCode), 0u);
  EXPECT_EQ(block.get_u32(0x48), 0x12345678u);
  EXPECT_EQ(block.get_u32(0x4C), 0u);
  EXPECT_EQ(block.get_u32(0x50), 0x4u);
  EXPECT_EQ(block.get_u16(0x54), 200);
  EXPECT_EQ(std::memcmp(block.bytes + 0x56, data.data(), 200), 0);
  EXPECT_EQ(block.bytes[0x56 + 200], 0xA5);  // nothing written past the indication
  bxc_instance_info info = info_of(pair.ind);
  // The sum leaves out outstanding on purpose: the reference has been handed out and not answered.
  EXPECT_EQ(info.posted + info.pending + info.filled, 0u);
}

TEST_F(Indications, OneBufferPerIndicationInOrder) {
  Pair pair = open_instance();
  ASSERT_EQ(bxc_inject(pair.ind, 1, 0x1, nullptr, 0), 0u);
  ASSERT_EQ(bxc_inject(pair.ind, 2, 0x1, nullptr, 0), 0u);
  RequestBlock block;
  // Pending indications alone do not end a wait. Without a posted buffer the receive times out
  // with 0x5000 and both stay queued.
  EXPECT_EQ(wait_indication(block, pair.ind, 0), 0x5000u);  // no buffer posted
  EXPECT_EQ(info_of(pair.ind).pending, 2u);
  // Each post takes the oldest pending indication, so the references come out as 1, then 2.
  for (uint32_t ref : {1u, 2u}) {
    ASSERT_EQ(post_buffer(pair.ind), 0u);
    ASSERT_EQ(wait_indication(block, pair.ind, 1000), 1u);
    EXPECT_EQ(block.get_u32(0x48), ref);
  }
  ASSERT_EQ(post_buffer(pair.ind), 0u);
  EXPECT_EQ(wait_indication(block, pair.ind, 0), 0x5000u);
  EXPECT_EQ(info_of(pair.ind).posted, 1u);  // the buffer stays posted
}

TEST_F(Indications, TheMaskDecidesWhichKindsFillBuffers) {
  // Kinds up to 0x20 need their own mask bit, while 0x40, 0x80, 0x2000 and 0x4000 pass on mask bit
  // 0x4000. In the last row 0xFFFFC03F has bit 0x80 clear but bit 0x4000 set, so kind 0x80 is
  // delivered.
  struct {
    uint32_t mask, kind;
    bool delivered;
  } cases[] = {
      {0, 0x1, false},
      {0x1, 0x1, true},
      {0x1, 0x2, false},
      {0x3F, 0x20, true},
      {0x3F, 0x40, false},
      {0x4000, 0x40, true},
      {0x4000, 0x2000, true},
      {0x4000, 0x4000, true},
      {0x4000, 0x8000, false},
      {0x4000, 0x1, false},
      {0xFFFFFFFF, 0x10000, true},
      {0xFFFFC03F, 0x80, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "mask 0x" << c.mask << " kind 0x" << c.kind);
    // Cases that deliver nothing leave a posted buffer and a pending indication behind, so each
    // row starts on a fresh board.
    bxc_reset();
    Pair pair = open_instance();
    set_mask(pair, c.mask);
    ASSERT_EQ(post_buffer(pair.ind), 0u);
    ASSERT_EQ(bxc_inject(pair.ind, 7, c.kind, nullptr, 0), 0u);
    RequestBlock block;
    EXPECT_EQ(wait_indication(block, pair.ind, 0), c.delivered ? 1u : 0x5000u);
  }
}

// A kind the mask holds back waits without blocking the kinds after it.
TEST_F(Indications, HeldBackKindsWaitForTheirMask) {
  Pair pair = open_instance();
  set_mask(pair, 0x1);
  ASSERT_EQ(bxc_inject(pair.ind, 10, 0x2, nullptr, 0), 0u);
  ASSERT_EQ(bxc_inject(pair.ind, 11, 0x1, nullptr, 0), 0u);
  ASSERT_EQ(post_buffer(pair.ind), 0u);
  ASSERT_EQ(post_buffer(pair.ind), 0u);
  RequestBlock block;
  ASSERT_EQ(wait_indication(block, pair.ind, 0), 1u);
  EXPECT_EQ(block.get_u32(0x48), 11u);
  // The second buffer is still posted, but the only indication left is kind 0x2, which mask 0x1
  // holds back.
  EXPECT_EQ(wait_indication(block, pair.ind, 0), 0x5000u);
  // Widening the mask is enough to fill the buffer already posted with reference 10; no new post
  // or injection follows.
  set_mask(pair, 0x3);
  ASSERT_EQ(wait_indication(block, pair.ind, 0), 1u);
  EXPECT_EQ(block.get_u32(0x48), 10u);
}

// Raw bytes reach the block as given (a status and a hostile length included), cut at the
// room of 550.
TEST_F(Indications, RawIndicationsAreCopiedVerbatim) {
  Pair pair = open_instance();
  // Two bytes more than the receive has room for: 0x28 + 550 ends at 0x24E, so the last two raw
  // bytes must not arrive.
  std::vector<uint8_t> raw(552, 0x3C);
  raw[0] = 0x07;             // rb_class
  raw[32] = 0x21;            // reference at 0x48
  raw[40] = 0x40;            // kind at 0x50
  raw[44] = raw[45] = 0xFF;  // N = 0xFFFF at 0x54
  ASSERT_EQ(bxc_inject_raw(pair.ind, 0x21, 0x40, raw.data(), 552), 0u);
  ASSERT_EQ(post_buffer(pair.ind), 0u);
  RequestBlock block = request(OPC_IND_BUFFER, pair.ind, 1000);
  // The room that counts is the one in the receive's block. post_buffer asked for only 296 bytes,
  // yet 550 are copied.
  block.put_u16(kRbBufLen, 550);
  std::memset(block.bytes + kRbClass, 0xA5, sizeof block.bytes - kRbClass);
  ASSERT_EQ(bx_receive(block.bytes), 1u);
  // The first four raw bytes are 07 3C 3C 3C, read as a little-endian number.
  EXPECT_EQ(block.get_u32(kRbClass), 0x3C3C3C07u);
  EXPECT_EQ(block.get_u16(0x54), 0xFFFF);
  EXPECT_EQ(std::memcmp(block.bytes + kRbClass, raw.data(), 550), 0);
  EXPECT_EQ(block.bytes[0x24E], 0xA5);
  // The reference is booked from the arguments of the inject call, even though the raw status is
  // not zero.
  EXPECT_EQ(info_of(pair.ind).outstanding, 1u);
  EXPECT_EQ(bxc_inject_raw(pair.ind, 1, 0x1, raw.data(), 553), BX_E_ARGUMENT);
  // Data starts 46 bytes after rb_class (0x56 - 0x28), so 507 bytes would make 553, one past the
  // limit of 552 that the raw call above shows.
  EXPECT_EQ(bxc_inject(pair.ind, 1, 0x1, raw.data(), 507), BX_E_ARGUMENT);
  EXPECT_EQ(bxc_inject(pair.ind, 1, 0, nullptr, 0), BX_E_ARGUMENT);
}

TEST_F(Indications, AScriptedAnswerFillsTheNextBufferAtOnce) {
  Pair pair = open_instance();
  // With mask 0 no injected kind would get through, which shows that a scripted answer reaches the
  // buffer regardless of the mask.
  set_mask(pair, 0);
  ASSERT_EQ(bxc_script_answer(OPC_IND_BUFFER, 1, 3, 0x30A0F, 1, 2, 3, nullptr, 0), 0u);
  ASSERT_EQ(post_buffer(pair.ind), 0u);
  RequestBlock block;
  ASSERT_EQ(wait_indication(block, pair.ind, 0), 1u);
  EXPECT_EQ(block.get_u32(kRbClass), 3u);
  EXPECT_EQ(block.get_u32(kRbCode), 0x30A0Fu);
  EXPECT_EQ(block.bytes[kRbDetail3], 3);
}

TEST_F(Indications, TheWaitEndsWhenAnIndicationComes) {
  Pair pair = open_instance();
  ASSERT_EQ(post_buffer(pair.ind), 0u);
  RequestBlock block;
  uint32_t result = 0;
  std::thread waiter([&] { result = wait_indication(block, pair.ind, 60000); });
  // Without this the injection could come first and fill the buffer, and the test would pass
  // without a wait ever being interrupted. The receives in open_instance carry other opcodes and
  // do not count here.
  until_receiving(1);
  ASSERT_EQ(bxc_inject(pair.ind, 5, 0x1, nullptr, 0), 0u);
  // The waiter writes result and block without a lock; they may be read only after the join.
  waiter.join();
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(block.get_u32(0x48), 5u);
}

TEST_F(Indications, TheTimeOutIsInMilliseconds) {
  Pair pair = open_instance();
  ASSERT_EQ(post_buffer(pair.ind), 0u);
  RequestBlock block;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(wait_indication(block, pair.ind, 150), 0x5000u);
  // Only the lower bound is checked, since a loaded machine may wake the thread late. The posted
  // but empty buffer must not end the wait early.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

// Closing the channel or resetting the board ends a wait on it with BX_E_CLOSED.
TEST_F(Indications, ClosingTheChannelEndsTheWait) {
  for (bool by_reset : {false, true}) {
    SCOPED_TRACE(by_reset ? "reset" : "close");
    bxc_reset();
    Pair pair = open_instance();
    RequestBlock block;
    uint32_t result = 0;
    std::thread waiter([&] { result = wait_indication(block, pair.ind, 60000); });
    // The receive must already be waiting: one that starts after bx_close gets BX_E_HANDLE instead
    // of BX_E_CLOSED.
    until_receiving(1);
    if (by_reset)
      bxc_reset();
    else
      ASSERT_EQ(bx_close(pair.ind), 0u);
    waiter.join();
    EXPECT_EQ(result, BX_E_CLOSED);
  }
}

TEST_F(Indications, CloseRequestDropsWhatWaits) {
  Pair pair = open_instance();
  ASSERT_EQ(post_buffer(pair.ind), 0u);
  ASSERT_EQ(bxc_inject(pair.ind, 1, 0x1, nullptr, 0), 0u);
  RequestBlock block;
  ASSERT_EQ(wait_indication(block, pair.ind, 0), 1u);  // reference 1 now outstanding
  ASSERT_EQ(post_buffer(pair.ind), 0u);
  ASSERT_EQ(bxc_inject(pair.ind, 2, 0x1, nullptr, 0), 0u);  // fills it
  // Narrowing the mask now leaves reference 2 in its buffer but holds back reference 3, so the
  // buffer posted next stays empty. That brings each of the four counters to 1.
  set_mask(pair, 0x1);
  ASSERT_EQ(bxc_inject(pair.ind, 3, 0x2, nullptr, 0), 0u);  // held back
  ASSERT_EQ(post_buffer(pair.ind), 0u);
  bxc_instance_info before = info_of(pair.ind);
  EXPECT_EQ(before.posted, 1u);
  EXPECT_EQ(before.pending, 1u);
  EXPECT_EQ(before.filled, 1u);
  EXPECT_EQ(before.outstanding, 1u);
  // This is the close request, not bx_close: the channels stay open, so the instance can still be
  // queried below.
  EXPECT_EQ(verdict(request(OPC_CLOSE, pair.req)), 0u);
  bxc_instance_info info = info_of(pair.ind);
  EXPECT_EQ(info.posted + info.pending + info.filled + info.outstanding, 0u);
}

}  // namespace
}  // namespace board_test
