// SPDX-License-Identifier: Apache-2.0
// Windows: GetCurrentThreadId (read from the thread's own block, no system call) and
// localtime_s.
#include <windows.h>

#include "os.h"

namespace quillog::os {

uint64_t thread_id() {
  return GetCurrentThreadId();
}

std::tm local_time(std::time_t seconds) {
  std::tm result{};
  localtime_s(&result, &seconds);
  return result;
}

}  // namespace quillog::os
