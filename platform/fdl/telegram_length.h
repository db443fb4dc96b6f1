/* SPDX-License-Identifier: Apache-2.0 */
// How long a telegram is, told by its first bytes: a reader knows where it ends as soon as the
// start delimiter (and an SD2's length bytes) came, and waits for no silence after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fdl {

inline constexpr size_t kNoTelegram = SIZE_MAX;

// The bytes of the telegram that BYTES begin with: 0 while more bytes must come to tell (an
// SD2 before its repeated length byte), kNoTelegram when they begin none.
size_t telegram_length(std::span<const uint8_t> bytes);

}  // namespace fdl
