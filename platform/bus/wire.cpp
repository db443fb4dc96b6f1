// SPDX-License-Identifier: Apache-2.0
#include "bus/wire.h"

#include <cstdlib>

namespace bus {

std::optional<Rate> rate_of(uint32_t baud) {
  for (const Rate& rate : kRates)
    if (rate.baud == baud) return rate;
  return std::nullopt;
}

uint32_t baud_of(fdl::BaudRate rate) {
  for (const Rate& known : kRates)
    if (known.rate == rate) return known.baud;
  return 19200;
}

const char* rate_list() {
  return "9600, 19200, 45450, 93750, 187500, 500000, 1500000, 3000000, 6000000 or 12000000";
}

Duration bit_times(uint64_t bits, uint32_t baud) {
  return Duration(bits * 1000000000 / (baud == 0 ? 1 : baud));
}

int idle_gap_ms(uint32_t baud) {
  const uint32_t ms = (kTsynBits * 1000 + baud - 1) / baud;
  return static_cast<int>(ms < 2 ? 2 : ms);
}

Timing timing_from_environment(std::string& error) {
  const char* value = std::getenv(kTimingVariable);
  const std::string text = value == nullptr ? "" : value;
  if (text == "free") return Timing::free;
  if (!text.empty() && text != "wire")
    error = std::string(kTimingVariable) + ": \"" + text +
            "\" is neither wire nor free; the wire's times are kept";
  return Timing::wire;
}

}  // namespace bus
