// SPDX-License-Identifier: Apache-2.0
// A line takes every DP rate and no figure between them, and says which it takes; the timing
// switch frees a line only when it says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bus/line_setting.h"
#include "bus/wire.h"

namespace {

using bus::LineSetting;
using fdl::BaudRate;

struct RateCase {
  const char* value;
  LineSetting::Kind kind;  // memory: refused
  BaudRate rate;
};

constexpr RateCase kRates[] = {
    {"pty,,9600", LineSetting::Kind::pty, BaudRate::b9k6},
    {"pty,,45450", LineSetting::Kind::pty, BaudRate::b45k45},
    {"pty,/tmp/line,187500", LineSetting::Kind::pty, BaudRate::b187k5},
    {"pty,,500000", LineSetting::Kind::pty, BaudRate::b500k},
    {"pty,,1500000", LineSetting::Kind::pty, BaudRate::b1m5},
    {"pty,,3000000", LineSetting::Kind::pty, BaudRate::b3m},
    {"/dev/ttyS0,6000000", LineSetting::Kind::device, BaudRate::b6m},
    {"COM3,12000000", LineSetting::Kind::device, BaudRate::b12m},
    {"pty", LineSetting::Kind::pty, BaudRate::b19k2},  // the default rate
    // Figures between the rates, and some that are no figure.
    {"pty,,250000", LineSetting::Kind::memory, BaudRate::unknown},
    {"pty,,12000001", LineSetting::Kind::memory, BaudRate::unknown},
    {"/dev/ttyS0,115200", LineSetting::Kind::memory, BaudRate::unknown},
    {"/dev/ttyS0,0", LineSetting::Kind::memory, BaudRate::unknown},
    {"COM3,19200x", LineSetting::Kind::memory, BaudRate::unknown},
    {"COM3", LineSetting::Kind::memory, BaudRate::unknown},
};

TEST(LineSettings, TakeEveryDpRateAndRefuseTheFiguresBetween) {
  for (const RateCase& c : kRates) {
    SCOPED_TRACE(c.value);
    std::string error;
    const LineSetting setting = bus::parse_line_setting(c.value, error);
    EXPECT_EQ(setting.kind, c.kind);
    if (c.kind == LineSetting::Kind::memory) {
      // The refusal lists what the line takes, up to the fastest rate.
      EXPECT_NE(error.find("is no line setting"), std::string::npos) << error;
      EXPECT_NE(error.find("187500, 500000, 1500000, 3000000, 6000000 or 12000000"),
                std::string::npos)
          << error;
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(setting.rate, c.rate);
    }
  }
}

void set_timing(const char* value) {
#ifdef _WIN32
  _putenv_s(bus::kTimingVariable, value);
#else
  if (*value == '\0')
    ::unsetenv(bus::kTimingVariable);
  else
    ::setenv(bus::kTimingVariable, value, 1);
#endif
}

struct TimingCase {
  const char* value;
  bus::Timing timing;
  bool refused;
};

constexpr TimingCase kTimings[] = {
    {"", bus::Timing::wire, false},
    {"wire", bus::Timing::wire, false},
    {"free", bus::Timing::free, false},
    {"Free", bus::Timing::wire, true},  // a mistyped switch keeps the wire's times
    {"fast", bus::Timing::wire, true},
};

TEST(Timing, OnlyFreeFreesTheLine) {
  for (const TimingCase& c : kTimings) {
    SCOPED_TRACE(c.value);
    set_timing(c.value);
    std::string error;
    EXPECT_EQ(bus::timing_from_environment(error), c.timing);
    EXPECT_EQ(!error.empty(), c.refused) << error;
    if (c.refused) {
      EXPECT_NE(error.find(c.value), std::string::npos) << error;
    }
  }
  set_timing("");
}

}  // namespace
