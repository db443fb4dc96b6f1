/* SPDX-License-Identifier: Apache-2.0 */
// The simulated DP master inside the board: with BXLINK_MASTER set (a configuration file, or
// "default"), the first slave started on a board whose line is the in-memory link brings up a
// master thread that runs the scenario on that link and prints each step on stdout.
#pragma once

#include <cstddef>

#include "bxlink/board_threads.h"

namespace bxsim {

// Under the board's lock, when the board's line has been chosen as the in-memory link.
void start_board_master(Sim& sim, LineThreads& threads, size_t board);

}  // namespace bxsim
