/* SPDX-License-Identifier: Apache-2.0 */
// What the trace library needs of the operating system: the calling thread's id, local time and
// a file that records are appended to. The os_*_windows.cpp or the os_*_posix.cpp files are
// built, never both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace quillog::os {

// Cheap enough to call for every record.
uint64_t thread_id();

std::tm local_time(std::time_t seconds);

// A trace file open for appending. What append() has added is in the system's file cache when
// it returns, so it is in the file however the process ends afterwards.
struct File;

// Null when the file cannot be opened. append: keep what the file holds; else start it empty.
File* open_file(const char* path, bool append);

// The most one append_file is given at once.
inline constexpr size_t kLongestAppend = 4096;
bool append_file(File* file, const char* bytes, size_t length);
// Cuts the file to what was appended (it may have been grown ahead); appending may go on.
void settle_file(File* file);
void close_file(File* file);

}  // namespace quillog::os
