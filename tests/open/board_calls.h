/* SPDX-License-Identifier: Apache-2.0 */
// The simulated board's log as short words, so a test lists what the board saw in order:
// "open", "send OPEN req", "receive req", "image ind", "close req", ...
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bxlink/bxlink_control.h"
#include "channel/opcodes.h"
#include "channel/request_block.h"

namespace open_test {

using Block = std::array<uint8_t, 592>;

inline std::vector<bxc_log_entry> board_log() {
  std::vector<bxc_log_entry> log(bxc_log_count());
  for (uint32_t i = 0; i < log.size(); ++i) bxc_log_read(i, &log[i]);
  return log;
}

inline uint32_t opcode_of(const bxc_log_entry& entry) {
  return static_cast<uint32_t>(entry.block[0x10] | entry.block[0x11] << 8 |
                               entry.block[0x12] << 16 | entry.block[0x13] << 24);
}

inline std::string opcode_name(uint32_t opcode) {
  struct Named {
    uint32_t opcode;
    const char* name;
  };
  constexpr Named kNames[] = {{dps::OPC_OPEN, "OPEN"},
                              {dps::OPC_CLOSE, "CLOSE"},
                              {dps::OPC_IND_MASK, "IND_MASK"},
                              {dps::OPC_IND_BUFFER, "IND_BUFFER"}};
  for (const Named& named : kNames)
    if (named.opcode == opcode) return named.name;
  return "opcode " + std::to_string(opcode);
}

// The channels by role: the first handle the board handed out is the request channel, the
// second the indication channel.
inline std::vector<std::string> board_calls() {
  const std::vector<bxc_log_entry> log = board_log();
  std::vector<int32_t> opened;
  for (const bxc_log_entry& entry : log)
    if (entry.operation == BXC_OPEN && entry.handle != 0) opened.push_back(entry.handle);
  auto role = [&](int32_t handle) -> std::string {
    if (opened.size() > 0 && handle == opened[0]) return "req";
    if (opened.size() > 1 && handle == opened[1]) return "ind";
    return "handle " + std::to_string(handle);
  };

  std::vector<std::string> words;
  for (const bxc_log_entry& entry : log) {
    switch (entry.operation) {
      case BXC_OPEN:
        words.push_back("open");
        break;
      case BXC_CLOSE:
        words.push_back("close " + role(entry.handle));
        break;
      case BXC_SEND:
        words.push_back("send " + opcode_name(opcode_of(entry)) + " " + role(entry.handle));
        break;
      case BXC_RECEIVE:
        words.push_back("receive " + role(entry.handle));
        break;
      case BXC_GET_IMAGE:
        words.push_back("image " + role(entry.handle));
        break;
    }
  }
  return words;
}

// The block of the first send of opcode, as it reached the board.
inline Block sent_block(uint32_t opcode) {
  Block block{};
  for (const bxc_log_entry& entry : board_log()) {
    if (entry.operation == BXC_SEND && opcode_of(entry) == opcode) {
      std::copy(std::begin(entry.block), std::end(entry.block), block.begin());
      break;
    }
  }
  return block;
}

// The names bx_open was given, in order.
inline std::vector<std::string> opened_names() {
  std::vector<std::string> names;
  for (const bxc_log_entry& entry : board_log())
    if (entry.operation == BXC_OPEN) names.emplace_back(reinterpret_cast<const char*>(entry.block));
  return names;
}

}  // namespace open_test
