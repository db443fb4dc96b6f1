// SPDX-License-Identifier: Apache-2.0
// No exported call allocates on the heap, with tracing off and on, on its main path and its
// failure paths: each call runs between two readings of the allocation counter, which counts
// only what the library's own code allocates (the stand-ins allocate as they like).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "bxlink/bxlink_control.h"
#include "dpslave.h"
#include "support/slave_fixture.h"

namespace heap_test {
namespace {

using namespace dps_test;

// One call and the class it must return, so each path is the one meant.
struct Call {
  std::string name;
  std::function<uint32_t()> run;
  uint32_t result = DPS_CLASS_SUCCESS;
};

class NoAllocation : public SlaveTest {
 protected:
  void SetUp() override {
    SlaveTest::SetUp();
    watch_object_of(reinterpret_cast<const void*>(&DPS_open));
  }

  // Runs each call between two readings of the counter; names the calls that allocated.
  static void expect_no_allocation(const std::vector<Call>& calls) {
    for (const Call& call : calls) {
      reset_allocations();
      EXPECT_EQ(call.run(), call.result) << call.name;
      EXPECT_EQ(allocations(), 0u) << call.name;
    }
  }

  // Every export, in the order an application uses them, on an instance it opens itself.
  std::vector<Call> every_export() {
    return {
        {"DPS_open",
         [this] {
           const dps_init_data init = default_init();
           return DPS_open(kBoard, &handle_, DPS_SLAVE_MODE_USER_PRM, 5, 0, 0x1234, 0, &init,
                           nullptr, 0, &e_);
         }},
        {"DPS_start", [this] { return DPS_start(handle_, &e_); }},
        {"DPS_get_state", [this] { return DPS_get_state(handle_, &u16_, &e_); }},
        {"DPS_get_baud_rate", [this] { return DPS_get_baud_rate(handle_, &u16_, &u16_, &e_); }},
        {"DPS_get_gc_command", [this] { return DPS_get_gc_command(handle_, &u16_, &e_); }},
        {"DPS_get_ci_hdl", [this] { return DPS_get_ci_hdl(handle_, &req_, &ind_, &e_); }},
        {"DPS_set_diag",
         [this] {
           const uint8_t diag[] = {0x41};  // one identifier-related block
           return DPS_set_diag(handle_, diag, sizeof diag, 0, &e_);
         }},
        {"inject", [] { return bxc_inject(0, 0x101, 0x1, data_, 4); }},
        {"DPS_get_ind",
         [this] {
           uint32_t kind = 0x1;
           uint16_t len = sizeof buffer_;
           return DPS_get_ind(handle_, &ind_ref_, 100, &kind, &len, buffer_, &e_);
         }},
        {"DPS_get_ind, nothing comes",
         [this] {
           uint32_t kind = 0x1;
           uint16_t len = sizeof buffer_;
           return DPS_get_ind(handle_, &ind_ref_, 0, &kind, &len, buffer_, &e_);
         }},
        {"DPS_set_resp",
         [this] {
           const uint8_t answer[] = {1, 0};
           return DPS_set_resp(handle_, 0x101, sizeof answer, answer, &e_);
         }},
        {"DPS_calc_io_data_len",
         [this] {
           const uint8_t cfg[] = {0x13, 0x23, 0xC1, 0x03, 0x05, 0x00};
           return DPS_calc_io_data_len(sizeof cfg, cfg, &u16_, &u16_, &e_);
         }},
        {"DPS_stop", [this] { return DPS_stop(handle_, &e_); }},
        {"DPS_close", [this] { return DPS_close(handle_, &e_); }},
        {"DPS_close, not open", [this] { return DPS_close(handle_, &e_); }, DPS_CLASS_ARGUMENT},
        {"DPS_get_state, no record", [this] { return DPS_get_state(handle_, &u16_, nullptr); },
         DPS_CLASS_ARGUMENT},
    };
  }

  uint32_t handle_ = 0;
  uint32_t ind_ref_ = 0;
  int32_t req_ = 0, ind_ = 0;
  uint16_t u16_ = 0;
  uint8_t buffer_[244] = {};
  static constexpr uint8_t data_[4] = {1, 2, 3, 4};
  dps_error e_{};
};

TEST_F(NoAllocation, TheCounterSeesAnAllocation) {
  watch_object_of(reinterpret_cast<const void*>(&watch_object_of));  // this program
  reset_allocations();
  auto made = std::make_unique<int>(1);
  EXPECT_GE(allocations(), 1u);
}

TEST_F(NoAllocation, NoCallAllocatesWithTracingOff) {
  expect_no_allocation(every_export());
}

TEST_F(NoAllocation, NoCallAllocatesWithTracingOn) {
  uint64_t trace = 0;
  std::vector<Call> calls = {
      {"X_Trc_init",
       [&] {
         trace = X_Trc_init(0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0);
         return trace != 0 ? 0u : 1u;
       }},
      {"X_Trc_write_txt",
       [&] {
         return static_cast<uint32_t>(X_Trc_write_txt(static_cast<uint16_t>(trace), 2, 1, "text"));
       }},
      {"X_Trc_write",
       [&] {
         return static_cast<uint32_t>(
             X_Trc_write(static_cast<uint16_t>(trace), 2, 1, "dump", data_, sizeof data_));
       }},
  };
  for (Call& call : every_export()) calls.push_back(std::move(call));
  calls.push_back({"X_Trc_close", [&] { return X_Trc_close(trace, 0, 0, 0); }});
  expect_no_allocation(calls);
}

TEST_F(NoAllocation, NoFailureAllocates) {
  expect_no_allocation({
      {"DPS_open, board missing",
       [this] {
         const dps_init_data init = default_init();
         return DPS_open("NONE", &handle_, DPS_SLAVE_MODE_USER_PRM, 5, 0, 0x1234, 0, &init, nullptr,
                         0, &e_);
       },
       DPS_CLASS_CHANNEL},
      {"DPS_start, no instance", [this] { return DPS_start(7, &e_); }, DPS_CLASS_ARGUMENT},
      {"DPS_get_ind, no instance",
       [this] {
         uint32_t kind = 0x1;
         uint16_t len = sizeof buffer_;
         return DPS_get_ind(7, &ind_ref_, 0, &kind, &len, buffer_, &e_);
       },
       DPS_CLASS_ARGUMENT},
      {"DPS_calc_io_data_len, malformed",
       [this] {
         const uint8_t cfg[] = {0x0F};
         return DPS_calc_io_data_len(sizeof cfg, cfg, &u16_, &u16_, &e_);
       },
       DPS_CLASS_ARGUMENT},
  });
}

}  // namespace
}  // namespace heap_test
