/* SPDX-License-Identifier: Apache-2.0 */
// The wire's figures at a line's rate: the DP baud rates, a character's 11 bits (start, 8 data,
// even parity, stop), the idle time TSYN before a request, and the slave's min TSDR.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fdl/application_port.h"

namespace bus {

struct Rate {
  uint32_t baud;
  fdl::BaudRate rate;
};

// Every DP baud rate, slowest first.
inline constexpr Rate kRates[] = {
    {9600, fdl::BaudRate::b9k6},     {19200, fdl::BaudRate::b19k2},
    {45450, fdl::BaudRate::b45k45},  {93750, fdl::BaudRate::b93k75},
    {187500, fdl::BaudRate::b187k5}, {500000, fdl::BaudRate::b500k},
    {1500000, fdl::BaudRate::b1m5},  {3000000, fdl::BaudRate::b3m},
    {6000000, fdl::BaudRate::b6m},   {12000000, fdl::BaudRate::b12m},
};

// The rate of a baud figure; none for a figure that is no DP rate.
std::optional<Rate> rate_of(uint32_t baud);
// The baud figure of a rate (19200 for unknown).
uint32_t baud_of(fdl::BaudRate rate);
// "9600, 19200, ..., 12000000", for the texts that refuse a rate.
const char* rate_list();

inline constexpr uint32_t kBitsPerCharacter = 11;
inline constexpr uint32_t kTsynBits = 33;

using Duration = std::chrono::nanoseconds;

// Bit times at the rate.
Duration bit_times(uint64_t bits, uint32_t baud);
// The time a telegram of size characters occupies the wire.
inline Duration wire_time(size_t size, uint32_t baud) {
  return bit_times(uint64_t{kBitsPerCharacter} * size, baud);
}

// The time without a character after which a user-space reader counts the line idle: TSYN, at
// least 2 ms (a user-space reader sees no finer gaps).
int idle_gap_ms(uint32_t baud);

// Whether a medium keeps the wire's times (wire) or passes telegrams on at once (free, for fast
// tests), from the environment variable BXLINK_TIMING: unset, empty or "wire" is wire, "free"
// is free; any other value is wire with a text for error.
enum class Timing { wire, free };
inline constexpr const char* kTimingVariable = "BXLINK_TIMING";
Timing timing_from_environment(std::string& error);

}  // namespace bus
