// SPDX-License-Identifier: Apache-2.0
// Windows: the capture's file through the C library, each record flushed with one write.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bus/capture_file.h"

namespace bus {
namespace {

// Room for the longest record, so each record leaves the buffer with one write at the flush.
constexpr size_t kBuffer = 4096;

class WindowsCaptureFile final : public CaptureFile {
 public:
  explicit WindowsCaptureFile(std::FILE* file) : file_(file) {
    std::setvbuf(file_, nullptr, _IOFBF, kBuffer);
  }
  ~WindowsCaptureFile() override { std::fclose(file_); }

  bool write(std::span<const uint8_t> bytes, std::string& error) override {
    if (std::fwrite(bytes.data(), bytes.size(), 1, file_) == 1 && std::fflush(file_) == 0)
      return true;
    error = std::strerror(errno);
    return false;
  }

 private:
  std::FILE* file_;
};

}  // namespace

std::unique_ptr<CaptureFile> open_capture_file(const std::string& path, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<WindowsCaptureFile>(file);
}

}  // namespace bus
