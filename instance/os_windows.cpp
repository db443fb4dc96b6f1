// SPDX-License-Identifier: Apache-2.0
// Windows: a critical section for the api lock, Sleep, and DllMain for load and unload.
#include <windows.h>

#include "instance/load.h"
#include "instance/os.h"

namespace dps::os {
namespace {
CRITICAL_SECTION api_lock;
}

void lock_create() {
  InitializeCriticalSection(&api_lock);
}
void lock_enter() {
  EnterCriticalSection(&api_lock);
}
void lock_leave() {
  LeaveCriticalSection(&api_lock);
}
void lock_delete() {
  DeleteCriticalSection(&api_lock);
}

void sleep_ms(uint32_t milliseconds) {
  Sleep(milliseconds);
}

}  // namespace dps::os

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) dps::on_process_attach();
  if (reason == DLL_PROCESS_DETACH) dps::on_process_detach();
  return TRUE;  // load and unload report success in every case
}
