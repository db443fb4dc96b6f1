// SPDX-License-Identifier: Apache-2.0
#include "bxlink/line.h"

#include <cctype>

namespace bxsim {
namespace {

std::string board_variable(const char* prefix, const std::string& board) {
  std::string name = prefix;
  for (char c : board) {
    const auto u = static_cast<unsigned char>(c);
    name += std::isalnum(u) ? static_cast<char>(std::toupper(u)) : '_';
  }
  return name;
}

}  // namespace

size_t line_owner(const Sim& sim, size_t board) {
  const Board& on = sim.boards[board];
  return on.line_chosen ? on.line : board;
}

bus::Medium& medium_of(Sim& sim, size_t board) {
  return *sim.boards[line_owner(sim, board)].medium;
}

std::string line_variable(const std::string& board) {
  return board_variable("BXLINK_LINE_", board);
}

std::string capture_variable(const std::string& board) {
  return board_variable("BXLINK_CAPTURE_", board);
}

}  // namespace bxsim
