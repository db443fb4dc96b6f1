// SPDX-License-Identifier: Apache-2.0
// Board names, channel handles, the pairing of channels into instances, and the status image.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"

namespace board_test {
namespace {

using NamesAndHandles = Board;

// Checks how a name given to bx_open leads to a board, a handle and an instance. Tables of these
// cases run through expect_boards, which opens each name, compares the board found and closes the
// channel again. The other tests keep channels open and follow handle numbers, pairing and the
// image address through the control interface. They count on the fixture's reset, since exact
// handle values and channel counts are compared.
struct BoardCase {
  const char* name;
  const char* board;  // null: no such board
};

// The array is taken by reference so that its length is deduced. No channel may be open on entry,
// because the count at the end must be 0.
template <size_t N>
void expect_boards(const BoardCase (&cases)[N]) {
  for (const BoardCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A marker value: a refused open must leave the caller's handle as it was.
    int32_t handle = 0x5555;
    const uint32_t result = bx_open(&handle, c.name);
    if (c.board == nullptr) {
      EXPECT_EQ(result, BX_E_NO_BOARD);
      EXPECT_EQ(handle, 0x5555);
      continue;
    }
    ASSERT_EQ(result, 0u);
    // The board reports its name as configured, not as the caller spelled it: "sim1" gives "SIM1".
    EXPECT_STREQ(info_of(handle).board, c.board);
    EXPECT_EQ(bx_close(handle), 0u);
  }
  EXPECT_EQ(bxc_open_channels(), 0u);
}

// The part before the first slash must equal a whole board name, ignoring case. "sIm2/dp/x"
// therefore finds SIM2, while "/SIM1" has an empty name and " SIM1" keeps its blank, so both fail.
TEST_F(NamesAndHandles, BoardNames) {
  const BoardCase cases[] = {
      {"SIM1", "SIM1"},      {"SIM2", "SIM2"},   {"sim1", "SIM1"},   {"SIM1/PORT", "SIM1"},
      {"sIm2/dp/x", "SIM2"}, {"SIM3", nullptr},  {"", nullptr},      {"/SIM1", nullptr},
      {"SIM", nullptr},      {"SIM1X", nullptr}, {" SIM1", nullptr},
  };
  expect_boards(cases);
}

// ctest runs this program with BXLINK_BOARDS="LAB1, lab2 ,,SIM1".
TEST_F(NamesAndHandles, MoreBoardsFromTheEnvironment) {
  if (std::getenv("BXLINK_BOARDS") == nullptr) GTEST_SKIP() << "BXLINK_BOARDS not set";
  // Blanks around an entry of the list are dropped, so "LAB2" finds " lab2 " and reports "lab2".
  // Blanks in the name passed to bx_open are not, so "LAB1 " fails.
  const BoardCase cases[] = {
      {"LAB1", "LAB1"}, {"LAB2", "lab2"}, {"lab1/A", "LAB1"}, {"LAB1 ", nullptr}, {"SIM1", "SIM1"},
  };
  expect_boards(cases);
}

TEST_F(NamesAndHandles, NullArgumentsAreRefused) {
  int32_t handle = 0;
  void* image = nullptr;
  EXPECT_EQ(bx_open(nullptr, "SIM1"), BX_E_ARGUMENT);
  EXPECT_EQ(bx_open(&handle, nullptr), BX_E_ARGUMENT);
  EXPECT_EQ(bx_send(nullptr), BX_E_ARGUMENT);
  EXPECT_EQ(bx_receive(nullptr), BX_E_ARGUMENT);
  Pair pair = open_pair();
  EXPECT_EQ(bx_get_image(pair.ind, nullptr), BX_E_ARGUMENT);
  // Handle 0 is refused here, although the bxc_ calls accept it as the latest instance.
  EXPECT_EQ(bx_get_image(0, &image), BX_E_HANDLE);
  // Just the pair counts; the two refused opens took no channel.
  EXPECT_EQ(bxc_open_channels(), 2u);
}

TEST_F(NamesAndHandles, HandlesCarryATagThatMayBeCleared) {
  Pair pair = open_pair();
  EXPECT_EQ(pair.req, 0x01000001);
  EXPECT_EQ(pair.ind, 0x01000002);
  // A handle is a tag of 0x01 in the top byte above a 24-bit number. The board accepts the tag or
  // zero there, so 0x01000002 and 2 name the same channel.
  const int32_t bare = pair.ind & 0xFFFFFF;
  void* tagged = nullptr;
  void* cleared = nullptr;
  EXPECT_EQ(bx_get_image(pair.ind, &tagged), 0u);
  EXPECT_EQ(bx_get_image(bare, &cleared), 0u);
  EXPECT_EQ(tagged, cleared);
  EXPECT_EQ(info_of(bare).req_handle, pair.req);
  EXPECT_EQ(bx_close(0x02000002), BX_E_HANDLE);                         // another tag
  EXPECT_EQ(bx_close(static_cast<int32_t>(0x81000002u)), BX_E_HANDLE);  // bit 31
  EXPECT_EQ(bx_close(bare), 0u);
  EXPECT_EQ(bxc_open_channels(), 1u);

  // A closed handle names nothing, and its number is not handed out again.
  RequestBlock block = request(OPC_IND_BUFFER, pair.ind);
  EXPECT_EQ(bx_close(pair.ind), BX_E_HANDLE);
  EXPECT_EQ(bx_send(block.bytes), BX_E_HANDLE);
  EXPECT_EQ(bx_receive(block.bytes), BX_E_HANDLE);
  EXPECT_EQ(bx_get_image(pair.ind, &tagged), BX_E_HANDLE);
  int32_t next = 0;
  EXPECT_EQ(bx_open(&next, "SIM2"), 0u);
  // Number 2 is free but skipped, and the count runs on across boards: this channel is on SIM2.
  EXPECT_EQ(next, 0x01000003);
}

TEST_F(NamesAndHandles, AtMost256ChannelsAreOpen) {
  std::vector<int32_t> handles(BX_MAX_CHANNELS);
  for (int32_t& handle : handles) ASSERT_EQ(bx_open(&handle, "SIM2"), 0u);
  int32_t one_more = 0;
  // The limit covers all boards together: the channels fill up on SIM2 and the open on SIM1 fails.
  // Closing one makes room again.
  EXPECT_EQ(bx_open(&one_more, "SIM1"), BX_E_NO_CHANNEL);
  EXPECT_EQ(bx_close(handles[7]), 0u);
  EXPECT_EQ(bx_open(&one_more, "SIM1"), 0u);
  EXPECT_EQ(bxc_open_channels(), BX_MAX_CHANNELS);
}

// Each board pairs a channel with the one opened just before it there, if that one is unpaired.
TEST_F(NamesAndHandles, ChannelsPairIntoInstancesPerBoard) {
  // SIM1 sees a_req, a_ind, lone, c_req, c_ind and SIM2 sees b_req, b_ind. The opens are
  // interleaved to show that a channel on one board does not disturb pairing on the other, and
  // that the text after the slash plays no part.
  int32_t a_req, b_req, a_ind, b_ind, lone, c_req, c_ind;
  ASSERT_EQ(bx_open(&a_req, "SIM1"), 0u);
  ASSERT_EQ(bx_open(&b_req, "SIM2/X"), 0u);
  ASSERT_EQ(bx_open(&a_ind, "SIM1/Y"), 0u);
  ASSERT_EQ(bx_open(&b_ind, "SIM2"), 0u);
  ASSERT_EQ(bx_open(&lone, "SIM1"), 0u);
  ASSERT_EQ(bx_close(lone), 0u);  // closed before a partner came: the next one starts anew
  ASSERT_EQ(bx_open(&c_req, "SIM1"), 0u);
  ASSERT_EQ(bx_open(&c_ind, "SIM1"), 0u);

  for (auto [req, ind] : {std::pair{a_req, a_ind}, {b_req, b_ind}, {c_req, c_ind}}) {
    for (int32_t either : {req, ind, ind & 0xFFFFFF}) {
      bxc_instance_info info = info_of(either);
      EXPECT_EQ(info.req_handle, req);
      EXPECT_EQ(info.ind_handle, ind);
      // Open refers to an accepted open request, and none has been sent on these channels.
      EXPECT_EQ(info.open, 0u);
    }
  }
  // The handle is closed as well, so this also fixes the order of the checks: the null pointer is
  // reported first.
  EXPECT_EQ(bxc_instance(lone, nullptr), BX_E_ARGUMENT);
  bxc_instance_info info;
  EXPECT_EQ(bxc_instance(lone, &info), BX_E_HANDLE);

  // 0 names the latest opened instance that still has a channel open.
  EXPECT_EQ(info_of(0).req_handle, c_req);
  ASSERT_EQ(bx_close(c_req), 0u);
  EXPECT_EQ(info_of(0).ind_handle, c_ind);
  // An instance survives with one channel left, and the closed side reads as 0.
  EXPECT_EQ(info_of(0).req_handle, 0);
  ASSERT_EQ(bx_close(c_ind), 0u);
  // With both c channels closed the search falls back past lone, which is closed too, to the pair
  // on SIM2.
  EXPECT_EQ(info_of(0).req_handle, b_req);
}

TEST_F(NamesAndHandles, ThirtyTwoInstancesOnOneBoard) {
  std::vector<Pair> pairs;
  for (int i = 0; i < 32; ++i) pairs.push_back(open_instance());
  // Checked in a second pass, so that a later open that disturbed an earlier instance would show.
  for (const Pair& pair : pairs) {
    bxc_instance_info info = info_of(pair.ind);
    EXPECT_EQ(info.req_handle, pair.req);
    EXPECT_EQ(info.open, 1u);
  }
  EXPECT_EQ(bxc_open_channels(), 64u);
}

TEST_F(NamesAndHandles, OneStatusImagePerBoard) {
  Pair one = open_pair("SIM1"), two = open_pair("SIM1"), other = open_pair("SIM2");
  void *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
  EXPECT_EQ(bx_get_image(one.ind, &a), 0u);
  EXPECT_EQ(bx_get_image(two.ind, &b), 0u);
  EXPECT_EQ(bx_get_image(one.req, &c), 0u);
  EXPECT_EQ(bx_get_image(other.ind, &d), 0u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_NE(a, d);

  const uint8_t value[2] = {0x34, 0x12};
  // Written through the second pair and read at the address given to the first, low byte first.
  EXPECT_EQ(bxc_image_write(two.req, BX_IMAGE_BAUD_RATE, value, 2), 0u);
  EXPECT_EQ(image_byte(a, BX_IMAGE_BAUD_RATE), 0x34);
  EXPECT_EQ(image_byte(a, BX_IMAGE_BAUD_RATE + 1), 0x12);
  EXPECT_EQ(image_byte(d, BX_IMAGE_BAUD_RATE), 0);
  // Two bytes at size - 2 end exactly at the end of the image; one offset further would run over.
  EXPECT_EQ(bxc_image_write(0, BX_IMAGE_SIZE - 2, value, 2), 0u);
  EXPECT_EQ(bxc_image_write(0, BX_IMAGE_SIZE - 1, value, 2), BX_E_ARGUMENT);
  uint8_t read[2];
  // In 32 bits 0xFFFFFFFF + 2 wraps round to 1, so a range check that merely adds offset and
  // length would let this through.
  EXPECT_EQ(bxc_image_read(0, 0xFFFFFFFF, read, 2), BX_E_ARGUMENT);

  bxc_reset();
  EXPECT_EQ(image_byte(a, BX_IMAGE_BAUD_RATE), 0);  // still there, cleared
}

}  // namespace
}  // namespace board_test
