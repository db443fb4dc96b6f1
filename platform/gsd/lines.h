/* SPDX-License-Identifier: Apache-2.0 */
// A GSD file's text as logical lines: comments gone, continued lines joined.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gsd {

struct Line {
  int number = 0;    // of its first physical line, from 1
  std::string text;  // without comment and surrounding blanks; never empty
};

// ';' starts a comment outside a quoted text; a line whose rest ends in '\' goes on in the
// next one. Lines end at LF (a CR before it is dropped). Blank lines are left out.
std::vector<Line> logical_lines(std::string_view text);

// TEXT without the blanks (space, tab, CR, FF, VT) at either end.
std::string_view trim(std::string_view text);

}  // namespace gsd
