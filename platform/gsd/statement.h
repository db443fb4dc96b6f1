/* SPDX-License-Identifier: Apache-2.0 */
// One logical line of a GSD file taken apart: "Keyword(argument) = value", or a line without
// '=' (EndModule, a module's reference number, a parameter's data type line).
#pragma once

#include <string>
#include <string_view>

#include "gsd/lines.h"

namespace gsd {

struct Statement {
  int line = 0;
  std::string text;        // the whole line
  bool has_value = false;  // the line has an '=' outside quotes
  std::string keyword;     // before '=', without "(argument)"
  bool has_argument = false;
  std::string argument;  // inside the parentheses
  std::string value;     // after '='
};

// False with WHY when the keyword has a '(' without its ')' or nothing stands before '='.
bool split_statement(const Line& line, Statement& statement, std::string& why);

// ASCII letters compared without case, as GSD keywords are.
bool same_keyword(std::string_view a, std::string_view b);

}  // namespace gsd
