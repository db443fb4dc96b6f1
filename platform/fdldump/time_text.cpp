// SPDX-License-Identifier: Apache-2.0
#include "fdldump/time_text.h"

#include <cstdio>

namespace fdldump {

std::string time_since(uint64_t first_us, uint64_t time_us) {
  const bool before = time_us < first_us;
  const uint64_t us = before ? first_us - time_us : time_us - first_us;
  char seconds[24];
  std::snprintf(seconds, sizeof seconds, "%s%llu", before ? "-" : "",
                static_cast<unsigned long long>(us / 1000000));
  char text[40];
  std::snprintf(text, sizeof text, "%6s.%06llu", seconds,
                static_cast<unsigned long long>(us % 1000000));
  return text;
}

}  // namespace fdldump
