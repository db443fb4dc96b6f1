/* SPDX-License-Identifier: Apache-2.0 */
// A serial line's baud rate, for the board's device lines and the master program alike.
#pragma once

#include <cstdint>

namespace bus {

// Sets any rate, also those without a termios constant; false when the device refuses it.
bool set_serial_baud(int fd, uint32_t baud);

}  // namespace bus
