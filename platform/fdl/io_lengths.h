/* SPDX-License-Identifier: Apache-2.0 */
// The input and output lengths that a DP configuration describes.
#pragma once

#include <cstdint>
#include <span>

namespace fdl {

struct IoLengths {
  uint16_t in = 0;
  uint16_t out = 0;
};

// Totals the identifiers (general and special format); false, with both lengths 0, for a
// malformed configuration or one whose totals pass 244 bytes.
bool io_lengths(std::span<const uint8_t> cfg, IoLengths& lengths);

}  // namespace fdl
