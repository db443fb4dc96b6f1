/* SPDX-License-Identifier: Apache-2.0 */
// The bus as the simulated master sees it: a request's characters go out, the slave's reply (if
// any) comes back, and time passes between requests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace dpmaster {

class MasterLine {
 public:
  virtual ~MasterLine() = default;
  // Sends a request and returns the reply's characters; empty when no reply came within the
  // slot time (or the request wants none).
  virtual std::vector<uint8_t> transfer(std::span<const uint8_t> request) = 0;
  // Milliseconds of a monotonic clock.
  virtual uint64_t now_ms() = 0;
  // Lets ms milliseconds pass. False when the line is going away: the scenario stops.
  virtual bool pause_ms(uint32_t ms) = 0;
};

}  // namespace dpmaster
