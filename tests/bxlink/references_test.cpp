// SPDX-License-Identifier: Apache-2.0
// The board's book of outstanding references: the newest four of each kind, 32 in all, so
// indications that need no answer (global controls, address changes) cannot grow it for as long
// as a master talks. An answer to a reference the book dropped is refused like an unknown one.
#include <cstdint>
#include <initializer_list>

#include "board.h"

namespace board_test {
namespace {

using References = Board;

constexpr uint32_t kKeptPerKind = 4;  // README, "Indications"
constexpr uint32_t kKept = 32;
constexpr uint32_t kGlobalControl = 0x04;
// The sanitizers slow every board call twenty times and more; a tenth of the flood still keeps
// the book at its bound long after an unbounded one would have grown past it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint32_t kFlood = 100000;
#else
constexpr uint32_t kFlood = 1000000;
#endif

// One indication through the channel ops: injected, a buffer posted, the buffer received.
void deliver(const Pair& pair, uint32_t ind_ref, uint32_t kind) {
  ASSERT_EQ(bxc_inject(pair.ind, ind_ref, kind, nullptr, 0), 0u);
  ASSERT_EQ(post_buffer(pair.ind), 0u);
  RequestBlock block;
  ASSERT_EQ(wait_indication(block, pair.ind, 0), 1u);
  ASSERT_EQ(block.get_u32(0x48), ind_ref);
}

uint64_t answer(const Pair& pair, uint32_t ind_ref) {
  RequestBlock block = request(OPC_RESPONSE, pair.req);
  block.put_u32(kRbData, ind_ref);
  return verdict(block);
}

// A master that sends global controls for ever to an application that, as it may, never
// answers them: the book stays at its bound, and a Set_Prm delivered before them stays
// answerable.
TEST_F(References, AMillionUnansweredIndicationsLeaveTheBookAtItsBound) {
  Pair pair = open_instance();
  deliver(pair, 0xA01, 0x01);
  for (uint32_t ref = 1; ref <= kFlood; ++ref) {
    deliver(pair, ref, kGlobalControl);
    if (ref % 10000 == 0) {
      ASSERT_EQ(info_of(pair.ind).outstanding, 1 + kKeptPerKind) << ref;
    }
  }
  EXPECT_EQ(answer(pair, 0xA01), 0u);
  EXPECT_EQ(answer(pair, kFlood), 0u);                                          // newest: kept
  EXPECT_EQ(answer(pair, kFlood - kKeptPerKind + 1), 0u);                       // oldest kept
  EXPECT_EQ(answer(pair, kFlood - kKeptPerKind), refused(BX_BOARD_REFERENCE));  // dropped
  EXPECT_EQ(answer(pair, 1), refused(BX_BOARD_REFERENCE));
  EXPECT_EQ(info_of(pair.ind).outstanding, kKeptPerKind - 2);
}

// Kinds are the control interface's to choose: past 32 references in all the oldest goes,
// whatever its kind. A reference delivered twice is kept twice and answered twice.
TEST_F(References, PastThirtyTwoInAllTheOldestIsDropped) {
  Pair pair = open_instance();
  for (uint32_t kind = 1; kind <= kKept / kKeptPerKind; ++kind)
    for (uint32_t n = 0; n < kKeptPerKind; ++n) deliver(pair, kind << 8 | n, kind);
  EXPECT_EQ(info_of(pair.ind).outstanding, kKept);
  deliver(pair, 0x7777, 0x9999);
  deliver(pair, 0x7777, 0x9999);
  EXPECT_EQ(info_of(pair.ind).outstanding, kKept);
  for (uint32_t dropped : {0x100u, 0x101u})
    EXPECT_EQ(answer(pair, dropped), refused(BX_BOARD_REFERENCE));
  for (uint32_t kept : {0x102u, 0x103u, 0x200u, 0x803u, 0x7777u, 0x7777u})
    EXPECT_EQ(answer(pair, kept), 0u) << kept;
  EXPECT_EQ(answer(pair, 0x7777), refused(BX_BOARD_REFERENCE));
  EXPECT_EQ(info_of(pair.ind).outstanding, kKept - 6);
}

}  // namespace
}  // namespace board_test
