/* SPDX-License-Identifier: Apache-2.0 */
// A medium's bytes to a real bus or to another program: a serial device, a pseudo-terminal or a
// Windows COM port. The OS code lives in transport_posix.cpp and transport_windows.cpp; the
// in-memory line has no transport, its master hands requests to the medium itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "bus/line_setting.h"

namespace bus {

struct Chunk {
  size_t size = 0;       // clean characters read
  bool damaged = false;  // a character with a parity or framing error came after them
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Waits up to timeout_ms for characters and reads what has come; size 0 and no damage when
  // the line stayed idle that long.
  virtual Chunk read(uint8_t* bytes, size_t room, int timeout_ms) = 0;
  // Sends the bytes without waiting for room: false when they did not all go, because the
  // line's buffer is full (nobody takes what it sends) or the line failed. What did not fit is
  // dropped, as on a wire that nobody listens to.
  virtual bool write(std::span<const uint8_t> bytes) = 0;
  // Drops what has come and not been read, so that nothing stale joins the next reply.
  virtual void discard_input() = 0;
};

// One name for a serial device however a setting spells it, so that two boards naming it two
// ways share its one line: on Windows without the device namespace and in capitals (com33 and
// \\.\COM33 are COM33), on POSIX its real path (through symlinks, when it exists).
std::string device_identity(const std::string& path);

// Opens the device or pseudo-terminal of the setting; null, with a text for error, when it
// cannot. A pseudo-terminal's path is printed on stderr after who ("bxlink: board SIM1").
std::unique_ptr<Transport> open_transport(const LineSetting& setting, const std::string& who,
                                          std::string& error);

}  // namespace bus
