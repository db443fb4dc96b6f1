// SPDX-License-Identifier: Apache-2.0
// A program started beside the test program, whose standard output the test reads line by line
// and which the test kills at once: SIGKILL on POSIX, TerminateProcess on Windows, neither of
// which lets the program do anything more. child_process_posix.cpp or _windows.cpp is built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trace_test {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // kills the program if it still runs

  // Starts the program of that name in the test program's folder; false if it cannot be.
  bool start(const std::string& name, const std::vector<std::string>& args);

  // The next line of its output, without the line end; false at the end of its output.
  bool read_line(std::string* line);

  // Kills it and waits until it has ended.
  void kill();

 private:
  bool read_more();

  intptr_t process_ = 0;  // pid or process handle; 0: none
  intptr_t output_ = -1;  // descriptor or handle of the pipe's reading end; -1: none
  std::string pending_;
};

// The folder the test program lies in.
std::string program_folder();

inline bool ChildProcess::read_line(std::string* line) {
  for (;;) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      *line = pending_.substr(0, end);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      pending_.erase(0, end + 1);
      return true;
    }
    if (output_ == -1 || !read_more()) return false;
  }
}

}  // namespace trace_test
