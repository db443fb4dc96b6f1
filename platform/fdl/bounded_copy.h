// SPDX-License-Identifier: Apache-2.0
// Copies and views whose length the destination sets: what comes from the line only shortens
// them, so no telegram can carry a copy past the member it goes to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fdl {

// Copies the part of from that fits into to; returns the bytes copied.
inline size_t copy_bounded(std::span<const uint8_t> from, std::span<uint8_t> to) {
  const size_t n = std::min(from.size(), to.size());
  std::copy_n(from.begin(), n, to.begin());
  return n;
}

// The first n bytes of area (an array or a span), or all of it when it is shorter.
template <class Area>
auto head(Area& area, size_t n) {
  const auto all = std::span(area);
  return all.first(std::min(n, all.size()));
}

}  // namespace fdl
