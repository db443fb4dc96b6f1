// SPDX-License-Identifier: Apache-2.0
#include <pthread.h>
#include <sched.h>

#include "bus/precise_wait.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace bus {

void make_this_thread_punctual() {
#ifdef __linux__
  ::prctl(PR_SET_TIMERSLACK, 1UL);  // 1 ns: 0 would mean the process's default again
#endif
  // The lowest real-time priority, where the user may have it (root, CAP_SYS_NICE or an rtprio
  // limit): on a machine whose cores are all busy, a woken thread of normal priority waits
  // milliseconds for one, longer than a reply may. Without the right it runs as others do.
  sched_param lowest{};
  lowest.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
  ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &lowest);
}

}  // namespace bus
