// SPDX-License-Identifier: Apache-2.0
// POSIX: the kernel's thread id, asked once per thread, and localtime_r.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "os.h"

namespace quillog::os {
namespace {

// A forked child's only thread has a new id but inherits its parent's cached one: each fork
// starts a new generation of cached ids.
std::atomic<uint32_t> fork_generation{1};

struct CachedId {
  uint32_t generation = 0;
  uint64_t id = 0;
};
thread_local CachedId cached_id;

[[maybe_unused]] const int kAtForkRegistered =
    pthread_atfork(nullptr, nullptr, [] { ++fork_generation; });

}  // namespace

uint64_t thread_id() {
  const uint32_t generation = fork_generation.load(std::memory_order_relaxed);
  if (cached_id.generation != generation) {
    cached_id.id = static_cast<uint64_t>(syscall(SYS_gettid));
    cached_id.generation = generation;
  }
  return cached_id.id;
}

std::tm local_time(std::time_t seconds) {
  std::tm result{};
  localtime_r(&seconds, &result);
  return result;
}

}  // namespace quillog::os
