// SPDX-License-Identifier: Apache-2.0
// POSIX: a pthread mutex for the api lock, nanosleep, and the shared object's load and unload
// hooks.
#include <pthread.h>
#include <time.h>

#include <cerrno>

#include "instance/load.h"
#include "instance/os.h"

namespace dps::os {
namespace {
pthread_mutex_t api_lock;
}

void lock_create() {
  pthread_mutex_init(&api_lock, nullptr);
}
void lock_enter() {
  pthread_mutex_lock(&api_lock);
}
void lock_leave() {
  pthread_mutex_unlock(&api_lock);
}
void lock_delete() {
  pthread_mutex_destroy(&api_lock);
}

void sleep_ms(uint32_t milliseconds) {
  timespec rest{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

}  // namespace dps::os

namespace {
__attribute__((constructor)) void library_loaded() {
  dps::on_process_attach();
}
__attribute__((destructor)) void library_unloaded() {
  dps::on_process_detach();
}
}  // namespace
