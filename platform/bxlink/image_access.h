// SPDX-License-Identifier: Apache-2.0
// How the board writes its status image. Applications read the u16 fields without the board's
// lock while the board's threads change them, so each field is stored with one atomic 16-bit
// store: a reader that loads it with one 16-bit load sees the old or the new value, never half.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bxlink/bxlink_control.h"

namespace bxsim {

using ImageWord = std::atomic_ref<uint16_t>;

static_assert(std::endian::native == std::endian::little, "the image's fields are little-endian");
static_assert(ImageWord::is_always_lock_free);
static_assert(ImageWord::required_alignment == sizeof(uint16_t));
static_assert(BX_IMAGE_GC_CMD % 2 == 0 && BX_IMAGE_STATE % 2 == 0 && BX_IMAGE_BAUD_RATE % 2 == 0 &&
              BX_IMAGE_DPS_STATE % 2 == 0);
// The image is allocated with new[], which aligns it at least this far.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= ImageWord::required_alignment);

inline ImageWord image_word(uint8_t* image, size_t offset) {
  return ImageWord(*reinterpret_cast<uint16_t*>(image + offset));
}

inline void put_image_u16(uint8_t* image, size_t offset, uint16_t value) {
  image_word(image, offset).store(value, std::memory_order_relaxed);
}

inline uint16_t image_u16(uint8_t* image, size_t offset) {
  return image_word(image, offset).load(std::memory_order_relaxed);
}

// Any bytes into the image: each aligned pair with one 16-bit store, so a field written whole
// is stored whole; a byte without its pair with a one-byte store.
inline void put_image_bytes(uint8_t* image, size_t offset, std::span<const uint8_t> bytes) {
  const size_t len = bytes.size();
  size_t i = 0;
  while (i < len) {
    const size_t at = offset + i;
    if (at % 2 == 0 && i + 1 < len) {
      put_image_u16(image, at, static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
      i += 2;
    } else {
      std::atomic_ref<uint8_t>(image[at]).store(bytes[i], std::memory_order_relaxed);
      i += 1;
    }
  }
}

}  // namespace bxsim
