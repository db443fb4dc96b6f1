/* SPDX-License-Identifier: Apache-2.0 */
// The boards' bus lines: each board has a medium (bus/medium.h), its in-memory line until its
// setting (BXLINK_LINE_<BOARD>) opens a device or pseudo-terminal on it; a board whose setting
// shares another's line has its slaves on that board's medium. The board's lock guards them.
#pragma once

#include <cstddef>
#include <string>

#include "bus/medium.h"
#include "bxlink/sim.h"

namespace bxsim {

using bus::now_ms;

// The board whose line the board's slaves are on: itself until its setting has been read, and
// unless the setting shares another board's line.
size_t line_owner(const Sim& sim, size_t board);

// The medium of that board.
bus::Medium& medium_of(Sim& sim, size_t board);

// The variable that holds a board's setting: BXLINK_LINE_ and the name in capitals, each
// character other than a letter or digit as '_'.
std::string line_variable(const std::string& board);

// The variable that names a board's capture file: BXLINK_CAPTURE_ and the name as above.
std::string capture_variable(const std::string& board);

}  // namespace bxsim
