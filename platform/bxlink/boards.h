/* SPDX-License-Identifier: Apache-2.0 */
// The board names: SIM1 and SIM2, plus those listed in BXLINK_BOARDS. A channel is opened by
// "NAME" or "NAME/PORT"; the name is matched without regard to case and any port reaches it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bxsim {

inline constexpr size_t kMaxBoardName = 63;

// The default boards, then each comma-separated name of extra (may be null) that is new, not
// empty, without '/' and at most kMaxBoardName characters long, blanks around it dropped.
std::vector<std::string> board_names(const char* extra);

// Whether a bx_open name ("NAME" or "NAME/PORT") names the board.
bool names_board(const char* name, const std::string& board);

}  // namespace bxsim
