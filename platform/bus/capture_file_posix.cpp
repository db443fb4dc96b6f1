// SPDX-License-Identifier: Apache-2.0
// POSIX: the capture's file is opened and written without blocking, and a FIFO whose reader
// went away fails the write instead of ending the process with SIGPIPE.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bus/capture_file.h"

namespace bus {
namespace {

class PosixCaptureFile final : public CaptureFile {
 public:
  explicit PosixCaptureFile(int fd) : fd_(fd) {}
  ~PosixCaptureFile() override { ::close(fd_); }

  // A record of at most 271 bytes goes into a FIFO whole or not at all (PIPE_BUF is 512 or
  // more); a regular file takes part of one only at its size limit or a full disk.
  bool write(std::span<const uint8_t> bytes, std::string& error) override {
    sigset_t pipe_signal, before, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigpending(&pending);
    const bool pending_before = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    size_t done = 0;
    int why = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno != EINTR) {
        why = errno;
        break;
      }
    }
    if (why == EPIPE && !pending_before) {
      const timespec at_once{};  // takes the SIGPIPE this write raised, and only that one
      sigtimedwait(&pipe_signal, nullptr, &at_once);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (done == bytes.size()) return true;
    error = why == EAGAIN || why == EWOULDBLOCK ? "the program that reads it does not keep up"
                                                : std::strerror(why);
    if (done != 0) error += ", the record cut after " + std::to_string(done) + " bytes";
    return false;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<CaptureFile> open_capture_file(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = path + ": " +
            (errno == ENXIO ? std::string("a FIFO that no program reads (the board waits for none)")
                            : std::strerror(errno));
    return nullptr;
  }
  return std::make_unique<PosixCaptureFile>(fd);
}

}  // namespace bus
