/* SPDX-License-Identifier: Apache-2.0 */
// The caller's layout of structured data (indication kind 0x40, and the answers to it): a head
// of 13 bytes whose bytes 10 and 12 give the lengths of two variable parts, the first part from
// byte 13 and the second from byte 33. On the board's side the two parts follow the head back to
// back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dps {

inline constexpr uint32_t kStructuredKind = 0x40;  // the one kind the library re-packs

inline constexpr size_t kHeadLen = 13;
inline constexpr size_t kLen1At = 10;   // head byte: length of the first part
inline constexpr size_t kLen2At = 12;   // head byte: length of the second part
inline constexpr size_t kPart1At = 13;  // caller's buffer: first part
inline constexpr size_t kPart2At = 33;  // caller's buffer: second part

// The two part lengths, as the head gives them.
struct PartLengths {
  size_t len1;
  size_t len2;
};

inline PartLengths part_lengths(const uint8_t* head) {
  return {head[kLen1At], head[kLen2At]};
}

}  // namespace dps
