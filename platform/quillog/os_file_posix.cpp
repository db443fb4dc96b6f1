// SPDX-License-Identifier: Apache-2.0
// POSIX: the trace file is written through a shared memory mapping, so a record costs a copy
// instead of a system call, and the mapped pages belong to the system's file cache, which keeps
// them when the process is killed. The file is grown a chunk ahead of the records and cut back
// to them when the trace is closed (or settled at exit); a file left grown by a killed process
// is cut back to its last whole line when it is opened next.
//
// Only the process that holds the file's lock maps it. Another writer of the same file appends
// with write() and never cuts the file, which would pull the pages from under the mapping.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "os.h"

namespace quillog::os {

struct File {
  int fd = -1;
  bool mapped = false;  // false: each append is a write() at the end of the file
  char* window = nullptr;
  off_t window_start = 0;
  off_t end = 0;  // the length of what was appended, where the next record goes
};

namespace {

constexpr size_t kChunk = size_t{1} << 20;

// Where a file left grown ends: at the end of its last whole line before the NUL bytes it was
// grown by, and before the first NUL byte of the last append, which a kill may have cut short
// anywhere (a copy need not go from front to back); no record holds a NUL byte. A file that
// does not end in a NUL byte is left as it is.
off_t written_length(int fd, off_t size) {
  char last = 0;
  if (size == 0 || pread(fd, &last, 1, size - 1) != 1 || last != '\0') return size;
  const off_t tail = std::min<off_t>(size, off_t{kChunk + 2 * kLongestAppend});
  std::vector<char> bytes(static_cast<size_t>(tail));
  if (pread(fd, bytes.data(), bytes.size(), size - tail) != tail) return size;
  auto end = bytes.end();
  while (end != bytes.begin() && end[-1] == '\0') --end;
  const auto last_append =
      end - bytes.begin() > off_t{kLongestAppend} ? end - kLongestAppend : bytes.begin();
  end = std::find(last_append, end, '\0');
  const auto line_end = std::find(std::make_reverse_iterator(end), bytes.rend(), '\n').base();
  if (line_end == bytes.begin() && tail < size) return size - tail + (end - bytes.begin());
  return size - tail + (line_end - bytes.begin());
}

bool write_all(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t wrote = write(fd, bytes, length);
    if (wrote <= 0) return false;
    bytes += wrote;
    length -= static_cast<size_t>(wrote);
  }
  return true;
}

void unmap(File* file) {
  if (file->window != nullptr) munmap(file->window, kChunk);
  file->window = nullptr;
}

// Maps the next chunk from the page that holds the end; false leaves the file unmapped.
bool map_next_chunk(File* file) {
  unmap(file);
  static const off_t page = sysconf(_SC_PAGESIZE);
  file->window_start = file->end / page * page;
  // Reserving the blocks first: a full disk fails here rather than in a copy to the mapping.
  if (posix_fallocate(file->fd, file->window_start, kChunk) != 0) return false;
  void* window =
      mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_SHARED, file->fd, file->window_start);
  if (window == MAP_FAILED) return false;
  file->window = static_cast<char*>(window);
  return true;
}

// From mapped appends to plain ones, for good: the file is cut to what was appended.
bool stop_mapping(File* file) {
  unmap(file);
  file->mapped = false;
  return ftruncate(file->fd, file->end) == 0 && lseek(file->fd, file->end, SEEK_SET) == file->end;
}

// A file appended to with write(), as opened with extra_flags.
File* plain_file(const char* path, int extra_flags) {
  const int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC | extra_flags, 0666);
  if (fd < 0) return nullptr;
  File* file = new File;
  file->fd = fd;
  return file;
}

}  // namespace

File* open_file(const char* path, bool append) {
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return plain_file(path, O_CREAT | (append ? 0 : O_TRUNC));  // write-only, say
  struct stat status;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);  // someone else writes it, or it is no plain file: append to it as it stands
    return plain_file(path, 0);
  }
  File* file = new File;
  file->fd = fd;
  file->end = append ? written_length(fd, status.st_size) : 0;
  if (ftruncate(fd, file->end) != 0) {
    close_file(file);
    return nullptr;
  }
  file->mapped = true;
  return file;
}

bool append_file(File* file, const char* bytes, size_t length) {
  while (file->mapped && length > 0) {
    const off_t window_end = file->window_start + static_cast<off_t>(kChunk);
    if (file->window == nullptr || file->end == window_end) {
      if (!map_next_chunk(file) && !stop_mapping(file)) return false;
      continue;
    }
    const size_t room = static_cast<size_t>(window_end - file->end);
    const size_t part = length < room ? length : room;
    std::memcpy(file->window + (file->end - file->window_start), bytes, part);
    file->end += static_cast<off_t>(part);
    bytes += part;
    length -= part;
  }
  if (file->mapped) return true;
  if (!write_all(file->fd, bytes, length)) return false;
  file->end += static_cast<off_t>(length);
  return true;
}

void settle_file(File* file) {
  if (!file->mapped || file->window == nullptr) return;
  unmap(file);
  if (ftruncate(file->fd, file->end) != 0) stop_mapping(file);
}

void close_file(File* file) {
  settle_file(file);
  close(file->fd);
  delete file;
}

}  // namespace quillog::os
