// SPDX-License-Identifier: Apache-2.0
// The operating system's part of GuardedBlock: pages mapped readable and writable, the last of
// them then made inaccessible.
#pragma once

#include <cstddef>

namespace dps_test::guarded_pages {

size_t page_size();

// count pages, all but the last readable and writable; null when the system refuses.
void* map_with_guard(size_t count);

void unmap(void* pages, size_t count);

}  // namespace dps_test::guarded_pages
