// SPDX-License-Identifier: Apache-2.0
// The board from several threads at once: receives that wait while others exchange, open and
// close, and indications that reach the right waiter.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "board.h"

namespace board_test {
namespace {

using Threads = Board;

void until_receiving(uint32_t receives) {
  while (bxc_count(BXC_RECEIVE, OPC_IND_BUFFER) < receives)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(Threads, OneWaitsWhileOthersExchange) {
  constexpr int kExchangers = 4;
  constexpr int kRounds = 200;
  Pair waiting = open_instance();
  std::vector<Pair> busy;
  for (int i = 0; i < kExchangers; ++i) busy.push_back(open_instance());
  ASSERT_EQ(post_buffer(waiting.ind), 0u);

  RequestBlock received;
  uint32_t result = 0;
  std::thread waiter([&] { result = wait_indication(received, waiting.ind, 60000); });
  until_receiving(1);

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (const Pair& pair : busy) {
    threads.emplace_back([&failures, pair] {
      for (int i = 0; i < kRounds; ++i)
        if (verdict(request(i % 2 ? OPC_STOP : OPC_START, pair.req)) != 0) ++failures;
    });
  }
  // The waiting instance's own request channel stays usable, and channels come and go.
  threads.emplace_back([&failures, waiting] {
    for (int i = 0; i < kRounds; ++i)
      if (verdict(request(OPC_START, waiting.req)) != 0) ++failures;
  });
  threads.emplace_back([&failures] {
    for (int i = 0; i < kRounds / 4; ++i) {
      Pair pair = open_pair("SIM2");
      if (verdict(request(OPC_OPEN, pair.req)) != 0) ++failures;
      if (bx_close(pair.req) != 0 || bx_close(pair.ind) != 0) ++failures;
    }
  });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(info_of(waiting.ind).posted, 1u);  // still waiting

  ASSERT_EQ(bxc_inject(waiting.ind, 0x99, 0x1, nullptr, 0), 0u);
  waiter.join();
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(received.get_u32(0x48), 0x99u);
}

TEST_F(Threads, EachWaiterGetsItsOwnIndication) {
  constexpr int kInstances = 8;
  std::vector<Pair> pairs;
  for (int i = 0; i < kInstances; ++i) pairs.push_back(open_instance(i % 2 ? "SIM2" : "SIM1"));
  std::vector<uint32_t> refs(kInstances), results(kInstances);
  std::vector<std::thread> waiters;
  for (int i = 0; i < kInstances; ++i) {
    ASSERT_EQ(post_buffer(pairs[i].ind), 0u);
    waiters.emplace_back([&, i] {
      RequestBlock block;
      results[i] = wait_indication(block, pairs[i].ind, 60000);
      refs[i] = block.get_u32(0x48);
    });
  }
  until_receiving(kInstances);
  for (int i = kInstances; i-- > 0;)
    ASSERT_EQ(bxc_inject(pairs[i].ind, 0x100 + i, 0x1, nullptr, 0), 0u);
  for (std::thread& waiter : waiters) waiter.join();
  for (int i = 0; i < kInstances; ++i) {
    EXPECT_EQ(results[i], 1u);
    EXPECT_EQ(refs[i], 0x100u + i);
  }
}

// Two receives waiting on one channel: each answer that arrives wakes one of them, and a close
// wakes both. They wait without end: a wake-up that went missing hangs the test rather than
// passing once a time-out has run out.
TEST_F(Threads, EveryWaiterOnAChannelIsWoken) {
  struct Case {
    const char* what;
    bool close;
    uint32_t result;
  };
  const Case cases[] = {{"two indications", false, 1u}, {"a close", true, BX_E_CLOSED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bxc_reset();
    Pair pair = open_instance();
    ASSERT_EQ(post_buffer(pair.ind), 0u);
    ASSERT_EQ(post_buffer(pair.ind), 0u);
    const uint32_t receives = bxc_count(BXC_RECEIVE, OPC_IND_BUFFER);
    uint32_t results[2] = {};
    std::vector<std::thread> waiters;
    for (uint32_t& result : results)
      waiters.emplace_back([&result, pair] {
        RequestBlock block;
        result = wait_indication(block, pair.ind, 0xFFFFFFFFu);
      });
    until_receiving(receives + 2);
    if (c.close) {
      EXPECT_EQ(bx_close(pair.ind), 0u);
    } else {
      EXPECT_EQ(bxc_inject(pair.ind, 0x201, 0x1, nullptr, 0), 0u);
      EXPECT_EQ(bxc_inject(pair.ind, 0x301, 0x1, nullptr, 0), 0u);
    }
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(results[0], c.result);
    EXPECT_EQ(results[1], c.result);
  }
}

}  // namespace
}  // namespace board_test
