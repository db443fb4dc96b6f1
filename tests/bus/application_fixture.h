/* SPDX-License-Identifier: Apache-2.0 */
// The application's side of a slave that a master drives on the bus: the indications it fetches
// through DPS_get_ind and the answers it gives through DPS_set_resp.
#pragma once

#include <cstdint>

#include "bus/bus_harness.h"
#include "dpslave.h"
#include "support/slave_fixture.h"

namespace bus_test {

inline constexpr uint32_t kAllKinds = 0xFFFFC03F;  // every mask bit a caller may set

struct Fetched {
  uint32_t ref = 0;
  uint32_t kind = 0;
  Bytes data;
};

class ApplicationTest : public dps_test::SlaveTest {
 protected:
  // The next indication of the kinds in MASK; kind 0 when none came within TIMEOUT_MS.
  Fetched get_ind(uint32_t timeout_ms = 2000, uint32_t mask = kAllKinds) {
    Fetched got;
    uint32_t kind = mask;
    uint16_t len = 244;
    uint8_t data[244] = {};
    dps_error e;
    EXPECT_EQ(DPS_get_ind(handle_, &got.ref, timeout_ms, &kind, &len, data, &e), 0u);
    got.kind = kind;
    got.data.assign(data, data + len);
    return got;
  }
  uint32_t set_resp(uint32_t ref, const Bytes& answer) {
    dps_error e;
    return DPS_set_resp(handle_, ref, static_cast<uint16_t>(answer.size()), answer.data(), &e);
  }

  uint32_t handle_ = 0;
};

}  // namespace bus_test
