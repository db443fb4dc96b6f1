// SPDX-License-Identifier: Apache-2.0
#include "allocation_counter.h"

#include <link.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace heap_test {
namespace {

std::atomic<uintptr_t> g_low{0};
std::atomic<uintptr_t> g_high{0};
std::atomic<size_t> g_count{0};

void note(const void* caller) {
  const auto at = reinterpret_cast<uintptr_t>(caller);
  if (at >= g_low.load() && at < g_high.load()) ++g_count;
}

struct Search {
  uintptr_t address;
  uintptr_t low;
  uintptr_t high;
};

// Finds the loaded object whose segments hold the address, and the span of its segments.
int find_object(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  uintptr_t low = UINTPTR_MAX, high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (start < low) low = start;
    if (start + segment.p_memsz > high) high = start + segment.p_memsz;
  }
  if (search->address < low || search->address >= high) return 0;
  search->low = low;
  search->high = high;
  return 1;
}

void* counted_new(size_t size, const void* caller) {
  note(caller);
  void* p = __libc_malloc(size == 0 ? 1 : size);
  if (p == nullptr) std::abort();
  return p;
}

void* counted_aligned_new(size_t size, std::align_val_t alignment, const void* caller) {
  note(caller);
  void* p = __libc_memalign(static_cast<size_t>(alignment), size == 0 ? 1 : size);
  if (p == nullptr) std::abort();
  return p;
}

}  // namespace

void watch_object_of(const void* address) {
  Search search{reinterpret_cast<uintptr_t>(address), 0, 0};
  dl_iterate_phdr(find_object, &search);
  g_low = search.low;
  g_high = search.high;
}

size_t allocations() {
  return g_count.load();
}
void reset_allocations() {
  g_count = 0;
}

}  // namespace heap_test

using heap_test::counted_aligned_new;
using heap_test::counted_new;
using heap_test::note;

#define CALLER __builtin_return_address(0)

extern "C" {
void* malloc(size_t size) {
  note(CALLER);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  note(CALLER);
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
  note(CALLER);
  return __libc_realloc(pointer, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  note(CALLER);
  return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) {
  note(CALLER);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** pointer, size_t alignment, size_t size) {
  note(CALLER);
  *pointer = __libc_memalign(alignment, size);
  return *pointer != nullptr ? 0 : 12;  // ENOMEM
}
void free(void* pointer) {
  __libc_free(pointer);
}
}

void* operator new(size_t size) {
  return counted_new(size, CALLER);
}
void* operator new[](size_t size) {
  return counted_new(size, CALLER);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  note(CALLER);
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  note(CALLER);
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(size_t size, std::align_val_t alignment) {
  return counted_aligned_new(size, alignment, CALLER);
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return counted_aligned_new(size, alignment, CALLER);
}
void operator delete(void* p) noexcept {
  __libc_free(p);
}
void operator delete[](void* p) noexcept {
  __libc_free(p);
}
void operator delete(void* p, size_t) noexcept {
  __libc_free(p);
}
void operator delete[](void* p, size_t) noexcept {
  __libc_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  __libc_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  __libc_free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
  __libc_free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
  __libc_free(p);
}
