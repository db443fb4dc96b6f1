// SPDX-License-Identifier: Apache-2.0
// A thread waiting in DPS_get_ind holds no lock: other threads answer, open, close and
// query the status, and a close of the waiting instance ends the wait with the channel
// library's result.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "channel/bxlink.h"
#include "exchange_fixture.h"

namespace exchange_test {
namespace {

using dps::OPC_IND_BUFFER;

constexpr uint32_t kLongWait = 20000;  // ms; the tests end every wait long before

// Returns once n indication waits have reached the board (the latest one is then waiting).
void until_waiting(uint32_t n) {
  while (bxc_count(BXC_RECEIVE, OPC_IND_BUFFER) < n)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Sends on the indication channel ind since the board was reset.
uint32_t sends_on(int32_t ind) {
  uint32_t sends = 0;
  bxc_log_entry entry;
  for (uint32_t i = 0; bxc_log_read(i, &entry) == 0; ++i)
    if (entry.operation == BXC_SEND && entry.handle == ind) ++sends;
  return sends;
}

// A DPS_get_ind of one indication in a thread of its own, waiting while the test's calls go by.
class Waiter {
 public:
  explicit Waiter(uint32_t handle)
      : thread_([this, handle] {
          call_ = get_ind(handle, 0x1, 244, kLongWait);
          returned_ = true;
        }) {}
  ~Waiter() {
    if (thread_.joinable()) thread_.join();
  }
  bool returned() const { return returned_.load(); }
  // The call, once it returned.
  IndCall join() {
    thread_.join();
    return call_;
  }

 private:
  std::atomic<bool> returned_{false};
  IndCall call_;
  std::thread thread_;  // last: it starts once the others are there
};

using Threads = SlaveTest;

TEST_F(Threads, AWaitingCallDelaysNoOtherCall) {
  const uint32_t handle = open_slave();
  const bxc_instance_info waiting = latest_instance();
  ASSERT_EQ(inject(0x21, 0x1, {}), 0u);
  ASSERT_EQ(get_ind(handle).ind_ref, 0x21u);  // outstanding, to be answered below

  Waiter waiter(handle);
  until_waiting(2);

  dps_error e;
  const uint8_t answer[2] = {0, 0};
  EXPECT_EQ(DPS_set_resp(handle, 0x21, 2, answer, &e), 0u);
  const uint32_t other = open_slave(DPS_SLAVE_MODE_USER_PRM, "SIM2");
  EXPECT_NE(other, 0u);
  EXPECT_EQ(DPS_close(other, &e), 0u);
  EXPECT_FALSE(waiter.returned());  // all of that went by while the waiter waited

  ASSERT_EQ(bxc_inject(waiting.ind_handle, 0x22, 0x1, nullptr, 0), 0u);
  const IndCall waited = waiter.join();
  EXPECT_EQ(waited.result, 0u);
  EXPECT_EQ(waited.ind_ref, 0x22u);
}

// Status queries, on the waiting instance and on another, go by while the wait goes on.
TEST_F(Threads, AWaitingCallDelaysNoStatusQuery) {
  const uint32_t handle = open_slave();
  const bxc_instance_info waiting = latest_instance();
  const uint32_t other = open_slave(DPS_SLAVE_MODE_USER_PRM, "SIM2");
  Waiter waiter(handle);
  until_waiting(1);

  uint16_t dps_state = 0xEEEE;
  dps_error e;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(DPS_get_state(other, &dps_state, &e), 0u);
    ASSERT_EQ(DPS_get_state(handle, &dps_state, &e), 0u);
  }
  EXPECT_EQ(dps_state, BX_DPS_OFFLINE);
  EXPECT_FALSE(waiter.returned());

  ASSERT_EQ(bxc_inject(waiting.ind_handle, 0x23, 0x1, nullptr, 0), 0u);
  const IndCall waited = waiter.join();
  EXPECT_EQ(waited.result, 0u);
  EXPECT_EQ(waited.ind_ref, 0x23u);
}

// The slot is freed and taken again by a new instance while the old one's wait goes on: the
// wait ends with the channel library's result, and the next buffer goes to the old channel, not
// to the new instance's.
TEST_F(Threads, ACloseDuringTheWaitEndsIt) {
  const uint32_t handle = open_slave();
  const bxc_instance_info old_instance = latest_instance();
  Waiter waiter(handle);
  until_waiting(1);

  // The close frees the slot, but the board keeps the indication channel open for now.
  ASSERT_EQ(bxc_script_result(BXC_CLOSE, BXC_ANY_OPCODE, 2, 0), 0u);
  dps_error e;
  ASSERT_EQ(DPS_close(handle, &e), 0u);
  EXPECT_EQ(open_slave(), handle);  // the same slot, new channels
  const bxc_instance_info new_instance = latest_instance();
  ASSERT_NE(new_instance.ind_handle, old_instance.ind_handle);

  ASSERT_EQ(bx_close(old_instance.ind_handle), 0u);
  const IndCall waited = waiter.join();
  EXPECT_EQ(waited.result, DPS_CLASS_CHANNEL);
  expect_status(waited.error, DPS_CLASS_CHANNEL, BX_E_CLOSED);
  EXPECT_TRUE(waited.outputs_untouched(0x1, 244));
  EXPECT_EQ(sends_on(old_instance.ind_handle), 2u);  // the open's buffer and the next one
  EXPECT_EQ(sends_on(new_instance.ind_handle), 1u);  // only its own open's
}

}  // namespace
}  // namespace exchange_test
