// SPDX-License-Identifier: Apache-2.0
// The simulated board's telegram parser on any byte stream: no read outside the stream or its
// own buffer, and never more telegrams than the shortest one (the one-byte short acknowledge)
// allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fdl/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fdl::parse_bytes(data, size) > size) abort();
  return 0;
}
