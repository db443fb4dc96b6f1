// SPDX-License-Identifier: Apache-2.0
// PROFIBUS rates such as 45450 and 93750 have no termios constant, so Linux's arbitrary-rate
// interface sets them; its headers clash with <termios.h>, hence this file of its own.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

#include "bus/serial_baud.h"

namespace bus {

bool set_serial_baud(int fd, uint32_t baud) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_cflag &= ~CBAUD;
  tio.c_cflag |= BOTHER;
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  return ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace bus
