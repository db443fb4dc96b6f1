// SPDX-License-Identifier: Apache-2.0
#include "bxlink/boards.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace bxsim {
namespace {

bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void add_name(std::vector<std::string>& names, const std::string& name) {
  if (name.empty() || name.size() > kMaxBoardName || name.find('/') != std::string::npos) return;
  if (std::none_of(names.begin(), names.end(),
                   [&](const std::string& known) { return same_name(known, name); }))
    names.push_back(name);
}

}  // namespace

std::vector<std::string> board_names(const char* extra) {
  std::vector<std::string> names = {"SIM1", "SIM2"};
  std::string rest = extra == nullptr ? "" : extra;
  for (size_t start = 0; start <= rest.size();) {
    size_t comma = rest.find(',', start);
    if (comma == std::string::npos) comma = rest.size();
    add_name(names, trimmed(rest.substr(start, comma - start)));
    start = comma + 1;
  }
  return names;
}

bool names_board(const char* name, const std::string& board) {
  const char* slash = std::strchr(name, '/');
  return same_name(slash == nullptr ? std::string(name) : std::string(name, slash), board);
}

}  // namespace bxsim
