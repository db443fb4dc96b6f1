/* SPDX-License-Identifier: Apache-2.0 */
// Counts the heap allocations made from code in one loaded object (the library under test):
// malloc, calloc, realloc, the aligned allocations and every operator new are replaced for the
// whole process, and a call counts when its return address lies in the watched object.
#pragma once

#include <cstddef>

namespace heap_test {

// Watches the object (shared library or program) that holds the code at address.
void watch_object_of(const void* address);

// Allocations from the watched object since the last reset.
size_t allocations();
void reset_allocations();

}  // namespace heap_test
