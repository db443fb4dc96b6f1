// SPDX-License-Identifier: Apache-2.0
// POSIX: posix_spawn with the program's standard output on a pipe, kill with SIGKILL.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include "trace/child_process.h"

// Runs a program from the test program's own folder and collects what it prints. start keeps the
// pid and the pipe's reading end, read_more appends arriving bytes to pending_ for read_line, and
// the destructor kills the program before it closes the pipe.
extern char** environ;

namespace trace_test {

std::string program_folder() {
  char path[PATH_MAX];
  // readlink adds no terminating null, so the string is built from the length n.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  const std::string self(path, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/'));
}

bool ChildProcess::start(const std::string& name, const std::vector<std::string>& args) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  const std::string program = program_folder() + "/" + name;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the writing end open, read would never report the end of the output.
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    return false;
  }
  process_ = pid;
  output_ = pipe_ends[0];
  return true;
}

bool ChildProcess::read_more() {
  char buffer[4096];
  const ssize_t n = read(static_cast<int>(output_), buffer, sizeof buffer);
  // End of output and a read error both end the reading.
  if (n <= 0) return false;
  pending_.append(buffer, static_cast<size_t>(n));
  return true;
}

void ChildProcess::kill() {
  if (process_ == 0) return;
  ::kill(static_cast<pid_t>(process_), SIGKILL);
  int status = 0;
  // Reaps the ended child so no zombie stays; clearing process_ then makes a second kill do
  // nothing.
  waitpid(static_cast<pid_t>(process_), &status, 0);
  process_ = 0;
}

ChildProcess::~ChildProcess() {
  kill();
  if (output_ >= 0) close(static_cast<int>(output_));
}

}  // namespace trace_test
