// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include "support/guarded_pages.h"

namespace dps_test::guarded_pages {

// Reserves and commits all the pages in one piece, then takes all access from the last one.
size_t page_size() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

void* map_with_guard(size_t count) {
  const size_t bytes = count * page_size();
  void* pages = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages == nullptr) return nullptr;
  // VirtualProtect fails without a place for the old protection, even though it is not used here.
  DWORD old_protection = 0;
  char* guard = static_cast<char*>(pages) + bytes - page_size();
  if (!VirtualProtect(guard, page_size(), PAGE_NOACCESS, &old_protection)) {
    VirtualFree(pages, 0, MEM_RELEASE);
    return nullptr;
  }
  return pages;
}

void unmap(void* pages, size_t) {
  // MEM_RELEASE demands size 0 and frees the whole reservation.
  VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace dps_test::guarded_pages
