// SPDX-License-Identifier: Apache-2.0
// Windows: the trace file is appended to with WriteFile, which hands the bytes to the system's
// file cache; they stay there when the process is terminated.
#include <windows.h>

#include "os.h"

namespace quillog::os {

struct File {
  HANDLE handle;
};

File* open_file(const char* path, bool append) {
  // Appending with appending rights alone: every write goes to the end of the file, whoever
  // else writes it. A fresh file is written from its start.
  const DWORD access = append ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_WRITE;
  const HANDLE handle =
      CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return new File{handle};
}

bool append_file(File* file, const char* bytes, size_t length) {
  while (length > 0) {
    const DWORD part = length < 0x40000000 ? static_cast<DWORD>(length) : 0x40000000;
    DWORD wrote = 0;
    if (!WriteFile(file->handle, bytes, part, &wrote, nullptr) || wrote == 0) return false;
    bytes += wrote;
    length -= wrote;
  }
  return true;
}

void settle_file(File*) {}

void close_file(File* file) {
  CloseHandle(file->handle);
  delete file;
}

}  // namespace quillog::os
