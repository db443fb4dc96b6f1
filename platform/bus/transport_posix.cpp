// SPDX-License-Identifier: Apache-2.0
// POSIX: a serial device (8E1, raw, parity errors marked) or a pseudo-terminal whose other side
// a master program opens, through a symlink when the setting names one.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bus/serial_baud.h"
#include "bus/transport.h"

namespace bus {

namespace {

std::string os_error(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// With PARMRK a damaged character reads as FF 00 c and a real FF as FF FF.
class MarkDecoder {
 public:
  void add(const uint8_t* raw, size_t n) { raw_.insert(raw_.end(), raw, raw + n); }
  bool empty() const { return raw_.empty(); }

  Chunk take(uint8_t* bytes, size_t room) {
    Chunk chunk;
    size_t i = 0;
    while (i < raw_.size() && chunk.size < room) {
      if (raw_[i] != 0xFF) {
        bytes[chunk.size++] = raw_[i++];
        continue;
      }
      if (i + 1 >= raw_.size()) break;  // the rest of the mark is still on its way
      if (raw_[i + 1] == 0xFF) {
        bytes[chunk.size++] = 0xFF;
        i += 2;
        continue;
      }
      if (i + 2 >= raw_.size()) break;
      i += 3;
      chunk.damaged = true;
      break;
    }
    raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(i));
    return chunk;
  }

 private:
  std::vector<uint8_t> raw_;
};

std::string lock_path(const std::string& link) {
  return link + ".lock";
}

// The refusal of a link whose lock file fd another board holds, with its process id if written.
std::string held_elsewhere(const std::string& link, int fd) {
  char owner[24] = {};
  const bool known = ::pread(fd, owner, sizeof owner - 1, 0) > 0;
  const std::string id = std::string(owner, std::strcspn(owner, "\n"));
  return link + " is the line of another running board (" + (known ? "process " + id + ", " : "") +
         lock_path(link) + ")";
}

// A board that makes a link holds LINK.lock (flock) while its line is open, so that a board in
// another process naming the same link is refused instead of taking the link over. The file
// holds the owner's process id for that refusal. Returns the locked file, or -1 with a text.
int lock_link(const std::string& link, std::string& error) {
  const std::string path = lock_path(link);
  for (int tries = 0; tries < 8; ++tries) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      error = os_error(path);
      return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      error = errno == EWOULDBLOCK ? held_elsewhere(link, fd) : os_error(path);
      ::close(fd);
      return -1;
    }
    // An owner that just let go removes the file: the lock counts only on the file still there.
    struct stat locked {};
    struct stat named {};
    if (::fstat(fd, &locked) == 0 && ::stat(path.c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
      // The id only words a refusal: the lock holds without it.
      const std::string pid = std::to_string(::getpid()) + "\n";
      const bool noted = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) > 0;
      static_cast<void>(noted);
      return fd;
    }
    ::close(fd);
  }
  error = path + ": removed and made again while the board took it";
  return -1;
}

// Removes the lock file while it is still held, so no other board locks it in between.
void release_link(const std::string& link, int lock_fd) {
  ::unlink(lock_path(link).c_str());
  ::close(lock_fd);
}

class PosixTransport final : public Transport {
 public:
  PosixTransport(int fd, int kept_fd, bool marks, std::string link, std::string target, int lock_fd)
      : fd_(fd),
        kept_fd_(kept_fd),
        marks_(marks),
        link_(std::move(link)),
        target_(std::move(target)),
        lock_fd_(lock_fd) {}

  ~PosixTransport() override {
    if (!link_.empty()) remove_own_link();
    if (lock_fd_ >= 0) release_link(link_, lock_fd_);
    if (kept_fd_ >= 0) ::close(kept_fd_);
    ::close(fd_);
  }

  Chunk read(uint8_t* bytes, size_t room, int timeout_ms) override {
    if (decoder_.empty() || !marks_) {
      pollfd wait{fd_, POLLIN, 0};
      int polled = 0;
      do polled = ::poll(&wait, 1, timeout_ms);
      while (polled < 0 && errno == EINTR);  // a signal (Ctrl-C for dpmaster) is no idle line
      if (polled <= 0 || (wait.revents & POLLIN) == 0) return {};
    }
    uint8_t raw[256];
    const ssize_t n = ::read(fd_, raw, marks_ ? sizeof raw : std::min(room, sizeof raw));
    if (!marks_) {
      if (n <= 0) return {};
      std::memcpy(bytes, raw, static_cast<size_t>(n));
      return {static_cast<size_t>(n), false};
    }
    if (n > 0) decoder_.add(raw, static_cast<size_t>(n));
    return decoder_.take(bytes, room);
  }

  void discard_input() override {
    ::tcflush(fd_, TCIFLUSH);
    decoder_ = MarkDecoder{};
  }

  // The descriptor does not block: a full buffer ends the write at once.
  bool write(std::span<const uint8_t> bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  // Removes the symlink only while it still leads to this pseudo-terminal.
  void remove_own_link() {
    char buffer[512] = {};
    const ssize_t n = ::readlink(link_.c_str(), buffer, sizeof buffer - 1);
    if (n > 0 && target_ == std::string(buffer, static_cast<size_t>(n))) ::unlink(link_.c_str());
  }

  int fd_;
  int kept_fd_;
  bool marks_;
  std::string link_;
  std::string target_;
  int lock_fd_;
  MarkDecoder decoder_;
};

void make_raw(termios& tio) {
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
}

std::unique_ptr<Transport> open_device(const LineSetting& setting, std::string& error) {
  // Non-blocking, so that a device held up by flow control never stops the reader.
  const int fd = ::open(setting.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = os_error(setting.path);
    return nullptr;
  }
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    error = os_error(setting.path);
    ::close(fd);
    return nullptr;
  }
  make_raw(tio);
  // A run before may have left the arbitrary-rate speed here, which tcsetattr refuses; any
  // standard speed will do until set_serial_baud sets the real one.
  ::cfsetspeed(&tio, B9600);
  tio.c_cflag &= ~CRTSCTS;
  tio.c_cflag = (tio.c_cflag & ~(CSIZE | PARODD | CSTOPB)) | CS8 | PARENB;
  tio.c_iflag |= INPCK | PARMRK;
  tio.c_iflag &= ~(IGNPAR | ISTRIP);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0 || !set_serial_baud(fd, setting.baud)) {
    error = os_error(setting.path + " at " + std::to_string(setting.baud) + " Bd");
    ::close(fd);
    return nullptr;
  }
  ::tcflush(fd, TCIOFLUSH);
  return std::make_unique<PosixTransport>(fd, -1, true, "", "", -1);
}

// Points link at target: a new symlink, or one that replaces an older symlink (never a file of
// another kind) in one step.
bool make_link(const std::string& link, const std::string& target, std::string& error) {
  struct stat old {};
  if (::lstat(link.c_str(), &old) == 0 && !S_ISLNK(old.st_mode)) {
    error = link + " exists and is no symlink";
    return false;
  }
  const std::string fresh = link + ".new";
  ::unlink(fresh.c_str());
  if (::symlink(target.c_str(), fresh.c_str()) != 0 || ::rename(fresh.c_str(), link.c_str()) != 0) {
    error = os_error(link);
    ::unlink(fresh.c_str());
    return false;
  }
  return true;
}

std::unique_ptr<Transport> open_pty(const LineSetting& setting, const std::string& who,
                                    std::string& error) {
  const int lock = setting.path.empty() ? -1 : lock_link(setting.path, error);
  if (!setting.path.empty() && lock < 0) return nullptr;
  const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  const char* name = fd >= 0 && ::grantpt(fd) == 0 && ::unlockpt(fd) == 0 ? ::ptsname(fd) : nullptr;
  // Replies that no program reads fill the buffer; then a write must fail, not wait.
  if (name != nullptr && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0)
    name = nullptr;
  if (name == nullptr) {
    error = os_error("pseudo-terminal");
    if (fd >= 0) ::close(fd);
    if (lock >= 0) release_link(setting.path, lock);
    return nullptr;
  }
  const std::string target = name;
  // The board keeps the other side open too, so the line stays up while no master program
  // has it open; and sets it raw for a program that does not.
  const int kept = ::open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (kept < 0 || ::tcgetattr(kept, &tio) != 0) {
    error = os_error(target);
    if (kept >= 0) ::close(kept);
    ::close(fd);
    if (lock >= 0) release_link(setting.path, lock);
    return nullptr;
  }
  make_raw(tio);
  ::tcsetattr(kept, TCSANOW, &tio);
  if (!setting.path.empty() && !make_link(setting.path, target, error)) {
    ::close(kept);
    ::close(fd);
    release_link(setting.path, lock);
    return nullptr;
  }
  std::fprintf(stderr, "%s answers on %s%s%s at %u Bd\n", who.c_str(), target.c_str(),
               setting.path.empty() ? "" : ", linked from ", setting.path.c_str(),
               static_cast<unsigned>(setting.baud));
  return std::make_unique<PosixTransport>(fd, kept, false, setting.path, target, lock);
}

}  // namespace

std::string device_identity(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::unique_ptr<Transport> open_transport(const LineSetting& setting, const std::string& who,
                                          std::string& error) {
  if (setting.kind == LineSetting::Kind::pty) return open_pty(setting, who, error);
  return open_device(setting, error);
}

}  // namespace bus
