/* SPDX-License-Identifier: Apache-2.0 */
// The capture's file, the part of the capture that differs by OS (capture_file_posix.cpp,
// capture_file_windows.cpp). Nothing here waits: the board writes its capture under its lock,
// and a file that cannot take a record (a full disk, a FIFO whose reader lags) fails the write.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace bus {

class CaptureFile {
 public:
  virtual ~CaptureFile() = default;
  // Writes the bytes with one write; false, with a text for error, when they did not all go.
  virtual bool write(std::span<const uint8_t> bytes, std::string& error) = 0;
};

// Makes (or empties) the file; null, with a text for error, when it does not open. A FIFO
// opens only while a program reads it.
std::unique_ptr<CaptureFile> open_capture_file(const std::string& path, std::string& error);

}  // namespace bus
