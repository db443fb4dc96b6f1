// SPDX-License-Identifier: Apache-2.0
#include "bus/precise_wait.h"

namespace bus {

// Windows' timed waits have no slack of their own to take away; the spin covers their lateness.
void make_this_thread_punctual() {}

}  // namespace bus
