// SPDX-License-Identifier: Apache-2.0
#include <sys/mman.h>
#include <unistd.h>

#include "support/guarded_pages.h"

namespace dps_test::guarded_pages {

// Maps all the pages in one piece, then takes all access from the last one.
size_t page_size() {
  return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void* map_with_guard(size_t count) {
  const size_t bytes = count * page_size();
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, which is not null, so it is turned into the null that
  // callers test for.
  if (pages == MAP_FAILED) return nullptr;
  char* guard = static_cast<char*>(pages) + bytes - page_size();
  if (mprotect(guard, page_size(), PROT_NONE) != 0) {
    munmap(pages, bytes);
    return nullptr;
  }
  return pages;
}

void unmap(void* pages, size_t count) {
  munmap(pages, count * page_size());
}

}  // namespace dps_test::guarded_pages
