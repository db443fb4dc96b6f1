/* SPDX-License-Identifier: Apache-2.0 */
// The board's request log as a list of steps (operation, handle, opcode), to compare the calls a
// test caused with the ones it expects, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "bxlink/bxlink_control.h"

namespace lifecycle_test {

struct Step {
  uint32_t operation;  // BXC_OPEN ... BXC_GET_IMAGE
  int32_t handle;
  uint32_t opcode;  // the block's rb_opcode for sends and receives, else 0

  bool operator==(const Step&) const = default;
};

inline void PrintTo(const Step& step, std::ostream* out) {
  static const char* const kNames[] = {"open", "close", "send", "receive", "get_image"};
  *out << (step.operation < BXC_OPERATIONS ? kNames[step.operation] : "?") << " 0x" << std::hex
       << step.handle << " opcode 0x" << step.opcode;
}

// Little-endian fields of a logged block.
inline uint32_t block_u16(const bxc_log_entry& entry, size_t offset) {
  return entry.block[offset] | entry.block[offset + 1] << 8;
}
inline uint32_t block_u32(const bxc_log_entry& entry, size_t offset) {
  return block_u16(entry, offset) | block_u16(entry, offset + 2) << 16;
}

// Every step logged since the last clear.
inline std::vector<Step> board_steps() {
  constexpr size_t kRbOpcode = 0x10;
  std::vector<Step> steps;
  bxc_log_entry entry;
  for (uint32_t i = 0; bxc_log_read(i, &entry) == 0; ++i) {
    const bool has_block = entry.operation == BXC_SEND || entry.operation == BXC_RECEIVE;
    steps.push_back({entry.operation, entry.handle, has_block ? block_u32(entry, kRbOpcode) : 0});
  }
  return steps;
}

// The steps of one successful close of the instance with these channels.
inline std::vector<Step> close_steps(int32_t req_handle, int32_t ind_handle) {
  return {{BXC_SEND, req_handle, 0x60001},
          {BXC_RECEIVE, req_handle, 0x60001},
          {BXC_CLOSE, req_handle, 0},
          {BXC_CLOSE, ind_handle, 0}};
}

}  // namespace lifecycle_test
