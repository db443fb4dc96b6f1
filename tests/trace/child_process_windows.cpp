// SPDX-License-Identifier: Apache-2.0
// Windows: CreateProcess with the program's standard output on a pipe, TerminateProcess.
#include <windows.h>

#include "trace/child_process.h"

namespace trace_test {

std::string program_folder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  const std::string self(path, n);
  return self.substr(0, self.find_last_of("\\/"));
}

bool ChildProcess::start(const std::string& name, const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherited, 0)) return false;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  const std::string program = program_folder() + "\\" + name + ".exe";
  std::string command = "\"" + program + "\"";
  for (const std::string& arg : args) command += " \"" + arg + "\"";
  PROCESS_INFORMATION started{};
  const BOOL ok = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                 nullptr, nullptr, &startup, &started);
  CloseHandle(write_end);
  if (!ok) {
    CloseHandle(read_end);
    return false;
  }
  CloseHandle(started.hThread);
  process_ = reinterpret_cast<intptr_t>(started.hProcess);
  output_ = reinterpret_cast<intptr_t>(read_end);
  return true;
}

bool ChildProcess::read_more() {
  char buffer[4096];
  DWORD n = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(output_), buffer, sizeof buffer, &n, nullptr) || n == 0)
    return false;
  pending_.append(buffer, n);
  return true;
}

void ChildProcess::kill() {
  if (process_ == 0) return;
  const HANDLE process = reinterpret_cast<HANDLE>(process_);
  TerminateProcess(process, 9);
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
  process_ = 0;
}

ChildProcess::~ChildProcess() {
  kill();
  if (output_ != -1) CloseHandle(reinterpret_cast<HANDLE>(output_));
}

}  // namespace trace_test
