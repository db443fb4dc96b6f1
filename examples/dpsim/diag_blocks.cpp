// SPDX-License-Identifier: Apache-2.0
// Each block's header byte gives its kind in bits 7 and 6 and, for two kinds, its length
// (header included) in bits 0 to 5.
#include "diag_blocks.h"

namespace {

struct BlockKind {
  const char* name;
  bool sized;    // the length is in the header; otherwise it is fixed
  size_t least;  // the fewest bytes a block of the kind has
};

// Indexed by the header's bits 7 and 6.
constexpr BlockKind kKinds[4] = {{"a device-related", true, 2},
                                 {"an identifier-related", true, 1},
                                 {"a channel-related", false, 3},
                                 {"a one-byte", false, 1}};

}  // namespace

bool diag_blocks_whole(const std::vector<uint8_t>& diag, bool alarm_rule, std::string& where) {
  for (size_t at = 0; at < diag.size();) {
    const BlockKind& kind = kKinds[diag[at] >> 6];
    const size_t length = kind.sized ? size_t(diag[at] & 0x3F) : kind.least;
    const size_t left = diag.size() - at;
    const std::string block = "byte " + std::to_string(at) + " starts " + kind.name + " block of " +
                              std::to_string(length) + " bytes";
    if (length < kind.least || length > left) {
      where = block + (length < kind.least ? " (at least " + std::to_string(kind.least) + ")"
                                           : ", " + std::to_string(left) + " left");
      return false;
    }
    // The alarm block holds at least its header, type, slot and specifier, and ends the blocks.
    const bool alarm = alarm_rule && &kind == &kKinds[0] && (diag[at + 1] & 0x80) == 0;
    if (alarm && (length < 4 || length != left)) {
      where = block + ", an alarm block" + (length < 4 ? " (at least 4)" : " that is not the last");
      return false;
    }
    at += length;
  }
  return true;
}
