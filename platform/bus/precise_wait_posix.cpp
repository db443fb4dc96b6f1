// SPDX-License-Identifier: Apache-2.0
#include "bus/precise_wait.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace bus {

void make_this_thread_punctual() {
#ifdef __linux__
  ::prctl(PR_SET_TIMERSLACK, 1UL);  // 1 ns: 0 would mean the process's default again
#endif
}

}  // namespace bus
