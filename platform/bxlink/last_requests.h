// SPDX-License-Identifier: Apache-2.0
// The data area of the last accepted request of each opcode, in place: keeping one copies its
// bytes and allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "bxlink/answer.h"

namespace bxsim {

class LastRequests {
 public:
  // At least the board's services, each of which has one opcode.
  static constexpr size_t kOpcodes = 16;

  // Keeps the area as the opcode's last (while fewer than kOpcodes others are kept).
  void keep(uint32_t opcode, std::span<const uint8_t> area) {
    Kept* kept = find_kept(opcode);
    if (kept == nullptr && used_ < kOpcodes) kept = &kept_[used_++];
    if (kept == nullptr) return;
    kept->opcode = opcode;
    kept->len = static_cast<uint16_t>(std::min(area.size(), kept->area.size()));
    if (kept->len != 0) std::memcpy(kept->area.data(), area.data(), kept->len);
  }
  // The opcode's last area; empty data and false when none was kept.
  bool find(uint32_t opcode, std::span<const uint8_t>& area) const {
    for (size_t i = 0; i < used_; ++i)
      if (kept_[i].opcode == opcode) {
        area = {kept_[i].area.data(), kept_[i].len};
        return true;
      }
    return false;
  }

 private:
  struct Kept {
    uint32_t opcode = 0;
    uint16_t len = 0;
    std::array<uint8_t, kMaxAnswer> area;
  };
  Kept* find_kept(uint32_t opcode) {
    for (size_t i = 0; i < used_; ++i)
      if (kept_[i].opcode == opcode) return &kept_[i];
    return nullptr;
  }

  std::array<Kept, kOpcodes> kept_;
  size_t used_ = 0;
};

}  // namespace bxsim
