// SPDX-License-Identifier: Apache-2.0
// Threads make random opens, starts, indication waits, answers, diagnoses, status queries,
// channel-handle queries and closes over all 32 slots, a fixed number each, and script channel
// failures on the board meanwhile. Beside them, counting threads each feed their own instance a
// fixed number of numbered indications and fetch them. Checked: every call returns, with a
// class it may; every channel-handle query gives the pair of one instance or the handle error;
// every counted indication arrives once and in order, whatever failed meanwhile; the open count
// equals the slots taken (a further open takes exactly the free ones, then is refused for the
// count); the board has two channels open per instance, and none once all are closed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "bxlink/bxlink_control.h"
#include "channel/opcodes.h"
#include "dpslave.h"
#include "support/slave_fixture.h"

namespace stress_test {
namespace {

using namespace dps_test;

constexpr int kRandomThreads = 4;
constexpr int kCallsPerThread = 1000;
constexpr uint32_t kCounters = 3;  // slots 1 to 3, one counting thread each
constexpr uint16_t kCountedIndications = 300;
// Each scripted failure costs a counting thread at most one call; the random threads script
// one failure in 12 calls.
constexpr int kCountingCalls = kCountedIndications + kRandomThreads * kCallsPerThread / 12 + 50;
constexpr auto kDeadline = std::chrono::seconds(60);

// The random threads' indications are of this kind, the counted ones of the other; each counting
// thread's mask lets only its own through, so no indication is fetched by the wrong thread.
constexpr uint32_t kRandomKind = 0x1;
constexpr uint32_t kCountedKind = 0x2;

// A record class any of these calls may return with other threads closing and opening
// meanwhile: success, a board refusal, a refused argument, a channel failure (scripted or a
// channel gone), no slot left or no status image.
bool expected_class(uint32_t error_class) {
  return error_class == 0 || error_class == 3 || error_class == 4 || error_class == 5 ||
         error_class == 6;
}

uint32_t open_one() {
  const dps_init_data init = default_init();
  uint32_t handle = 0;
  dps_error e;
  return DPS_open(kBoard, &handle, DPS_SLAVE_MODE_USER_PRM, 5, 0, 0x1234, 0, &init, nullptr, 0, &e);
}

// The board numbers channels 1, 2, ... as they open, and every open opens the request channel
// and then the indication channel (no open is scripted to fail): a pair is (odd, next even).
bool a_pair_of_one_instance(int32_t req, int32_t ind) {
  const uint32_t r = static_cast<uint32_t>(req), i = static_cast<uint32_t>(ind);
  return (r & 0xFF000000) == BX_HANDLE_TAG && (r & 1) == 1 && i == r + 1;
}

// Channel failures the books survive: none leaves a slot taken whose instance the board has
// closed. The result is a channel library code.
struct Failure {
  uint32_t operation, opcode;
};
constexpr Failure kFailures[] = {
    {BXC_SEND, dps::OPC_IND_BUFFER}, {BXC_RECEIVE, dps::OPC_IND_BUFFER},
    {BXC_SEND, dps::OPC_IND_MASK},   {BXC_SEND, dps::OPC_DIAG},
    {BXC_SEND, dps::OPC_START},      {BXC_SEND, dps::OPC_CLOSE},
};

struct Tally {
  int unexpected_class = 0;
  int bad_pair = 0;
};

void note(Tally& tally, uint32_t error_class) {
  if (!expected_class(error_class)) ++tally.unexpected_class;
}

// One random call; slots 1 to kCounters belong to the counting threads, so only the queries
// touch them.
void random_call(std::mt19937& random, uint32_t& last_ind_ref, Tally& tally) {
  const uint32_t any_slot = static_cast<uint32_t>(random() % 32 + 1);
  const uint32_t other_slot = static_cast<uint32_t>(random() % (32 - kCounters) + kCounters + 1);
  const uint32_t handle = other_slot | kHandleBit;
  dps_error e;
  switch (random() % 12) {
    case 0:
    case 1:
      return note(tally, open_one());
    case 2:
      return note(tally, DPS_start(handle, &e));
    case 3:
      // To the latest opened instance, which may be a counted one: its mask holds it back.
      bxc_inject(0, 0x100 | (random() % 0xFF00) << 8, kRandomKind, nullptr, 0);
      [[fallthrough]];
    case 4: {
      uint32_t kind = kRandomKind;
      uint16_t len = 244;
      uint8_t data[244];
      return note(tally, DPS_get_ind(handle, &last_ind_ref, 0, &kind, &len, data, &e));
    }
    case 5: {
      const uint8_t answer[] = {1, 0};
      return note(tally, DPS_set_resp(handle, last_ind_ref | 0x100, sizeof answer, answer, &e));
    }
    case 6: {
      const uint8_t diag[] = {0x41};
      return note(tally, DPS_set_diag(handle, diag, sizeof diag, 0, &e));
    }
    case 7: {
      int32_t req = 0, ind = 0;
      const uint32_t result = DPS_get_ci_hdl(any_slot | kHandleBit, &req, &ind, &e);
      if (result == 0 && !a_pair_of_one_instance(req, ind)) ++tally.bad_pair;
      return note(tally, result);
    }
    case 8: {
      uint16_t state = 0, baud = 0;
      note(tally, DPS_get_state(any_slot | kHandleBit, &state, &e));
      note(tally, DPS_get_gc_command(any_slot | kHandleBit, &state, &e));
      return note(tally, DPS_get_baud_rate(any_slot | kHandleBit, &state, &baud, &e));
    }
    case 9: {
      const Failure& f = kFailures[random() % std::size(kFailures)];
      bxc_script_result(f.operation, f.opcode, 1, BX_E_HANDLE);
      return;
    }
    default:
      return note(tally, DPS_close(handle, &e));
  }
}

// What a counting thread saw of its own instance.
struct Counted {
  uint16_t received = 0;
  int out_of_order = 0;
  int unexpected_class = 0;
  int wrong_handles = 0;
};

// Feeds the instance one numbered indication per call until all are sent, and fetches one per
// call; a call that a scripted failure spoils is simply followed by the next.
Counted count_indications(uint32_t handle, uint8_t id, int32_t req_hdl, int32_t ind_hdl) {
  Counted seen;
  uint16_t sent = 0;
  for (int call = 0; call < kCountingCalls && seen.received < kCountedIndications; ++call) {
    if (sent < kCountedIndications) {
      ++sent;
      const uint8_t data[] = {id, static_cast<uint8_t>(sent), static_cast<uint8_t>(sent >> 8)};
      bxc_inject(req_hdl, sent, kCountedKind, data, sizeof data);
    }
    uint32_t ind_ref = 0, kind = kCountedKind;
    uint16_t len = 244;
    uint8_t data[244];
    dps_error e;
    const uint32_t result = DPS_get_ind(handle, &ind_ref, 0, &kind, &len, data, &e);
    if (result != 0 && result != DPS_CLASS_CHANNEL) ++seen.unexpected_class;
    // Delivered also when the post after it failed (class 5); references count from 1.
    if (ind_ref != 0) {
      const uint16_t number = static_cast<uint16_t>(data[1] | data[2] << 8);
      ++seen.received;
      if (kind != kCountedKind || data[0] != id || number != seen.received || ind_ref != number)
        ++seen.out_of_order;
    }
    int32_t req = 0, ind = 0;
    if (DPS_get_ci_hdl(handle, &req, &ind, &e) != 0 || req != req_hdl || ind != ind_hdl)
      ++seen.wrong_handles;
  }
  return seen;
}

uint32_t taken_slots() {
  uint32_t taken = 0;
  for (uint32_t slot = 1; slot <= 32; ++slot) {
    int32_t req = 0, ind = 0;
    dps_error e;
    if (DPS_get_ci_hdl(slot | kHandleBit, &req, &ind, &e) == 0) ++taken;
  }
  return taken;
}

// Nothing more arrives on a counted instance once its indications are in.
bool nothing_left(uint32_t handle) {
  uint32_t ind_ref = 0, kind = kCountedKind;
  uint16_t len = 244;
  uint8_t data[244];
  dps_error e;
  return DPS_get_ind(handle, &ind_ref, 0, &kind, &len, data, &e) == 0 && kind == 0;
}

template <typename T>
T result_in_time(std::future<T>& thread) {
  if (thread.wait_for(kDeadline) != std::future_status::ready) {
    ADD_FAILURE() << "a call did not return: deadlock";
    std::abort();  // the threads cannot be joined
  }
  return thread.get();
}

using Stress = SlaveTest;

TEST_F(Stress, RandomCallsOverEverySlotKeepTheBooks) {
  struct Instance {
    uint32_t handle;
    int32_t req, ind;
  };
  std::vector<Instance> counted;
  for (uint32_t n = 0; n < kCounters; ++n) {
    Instance i{open_slave(), 0, 0};
    dps_error e;
    ASSERT_EQ(DPS_get_ci_hdl(i.handle, &i.req, &i.ind, &e), 0u);
    ASSERT_TRUE(nothing_left(i.handle));  // its mask from now on: the counted kind only
    counted.push_back(i);
  }

  std::vector<std::future<Tally>> random_threads;
  for (int t = 0; t < kRandomThreads; ++t) {
    random_threads.push_back(std::async(std::launch::async, [t] {
      std::mt19937 random(static_cast<uint32_t>(1000 + t));
      uint32_t last_ind_ref = 0;
      Tally tally;
      for (int i = 0; i < kCallsPerThread; ++i) random_call(random, last_ind_ref, tally);
      return tally;
    }));
  }
  std::vector<std::future<Counted>> counting_threads;
  for (uint32_t n = 0; n < kCounters; ++n) {
    const Instance i = counted[n];
    counting_threads.push_back(std::async(std::launch::async, [i, n] {
      return count_indications(i.handle, static_cast<uint8_t>(n + 1), i.req, i.ind);
    }));
  }

  for (auto& thread : random_threads) {
    const Tally tally = result_in_time(thread);
    EXPECT_EQ(tally.unexpected_class, 0) << "a call returned a class it never should";
    EXPECT_EQ(tally.bad_pair, 0) << "DPS_get_ci_hdl gave handles no instance had";
  }
  for (uint32_t n = 0; n < kCounters; ++n) {
    SCOPED_TRACE("counted instance " + std::to_string(n + 1));
    const Counted seen = result_in_time(counting_threads[n]);
    EXPECT_EQ(seen.received, kCountedIndications);
    EXPECT_EQ(seen.out_of_order, 0);
    EXPECT_EQ(seen.unexpected_class, 0);
    EXPECT_EQ(seen.wrong_handles, 0);
  }
  bxc_script_clear();
  for (const Instance& i : counted) EXPECT_TRUE(nothing_left(i.handle));

  const uint32_t taken = taken_slots();
  EXPECT_EQ(bxc_open_channels(), 2 * taken);
  for (uint32_t free = 32 - taken; free > 0; --free) EXPECT_EQ(open_one(), 0u);
  dps_error e;
  uint32_t handle = 0;
  const dps_init_data init = default_init();
  EXPECT_EQ(
      DPS_open(kBoard, &handle, DPS_SLAVE_MODE_USER_PRM, 5, 0, 0x1234, 0, &init, nullptr, 0, &e),
      DPS_CLASS_RESOURCE);
  expect_status(e, DPS_CLASS_RESOURCE, DPS_E_TOO_MANY_OPEN);

  for (uint32_t slot = 1; slot <= 32; ++slot) EXPECT_EQ(DPS_close(slot, &e), 0u);
  EXPECT_EQ(bxc_open_channels(), 0u);
}

}  // namespace
}  // namespace stress_test
