/* SPDX-License-Identifier: Apache-2.0 */
// A line to a real bus or to another program: a serial device or a pseudo-terminal. The OS
// code lives in line_device_posix.cpp and line_device_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "bxlink/line_setting.h"

namespace bxsim {

struct LineChunk {
  size_t size = 0;       // clean characters read
  bool damaged = false;  // a character with a parity or framing error came after them
};

class LineDevice {
 public:
  virtual ~LineDevice() = default;
  // Waits up to timeout_ms for characters and reads what has come; size 0 and no damage when
  // the line stayed idle that long.
  virtual LineChunk read(uint8_t* bytes, size_t room, int timeout_ms) = 0;
  // Sends the bytes without waiting for room: false when they did not all go, because the
  // line's buffer is full (nobody takes what it sends) or the line failed. What did not fit is
  // dropped, as on a wire that nobody listens to.
  virtual bool write(std::span<const uint8_t> bytes) = 0;
};

// One name for a serial device however a setting spells it, so that two boards naming it two
// ways share its one line: on Windows without the device namespace and in capitals (com33 and
// \\.\COM33 are COM33), on POSIX its real path (through symlinks, when it exists).
std::string device_identity(const std::string& path);

// Opens the device or pseudo-terminal of the setting for the board; null, with a text for
// error, when it cannot. A pseudo-terminal's path is printed on stderr.
std::unique_ptr<LineDevice> open_line_device(const LineSetting& setting, const std::string& board,
                                             std::string& error);

}  // namespace bxsim
