// SPDX-License-Identifier: Apache-2.0
// Splits a logical line at its first '=' outside a quoted text.
#include "gsd/statement.h"

namespace gsd {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

size_t equals_sign(std::string_view text) {
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == '=' && !quoted) return i;
  }
  return std::string_view::npos;
}

}  // namespace

bool same_keyword(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool split_statement(const Line& line, Statement& statement, std::string& why) {
  statement = Statement{};
  statement.line = line.number;
  statement.text = line.text;
  const size_t equals = equals_sign(line.text);
  if (equals == std::string_view::npos) return true;
  statement.has_value = true;
  const std::string_view text = line.text;
  std::string_view key = trim(text.substr(0, equals));
  statement.value = std::string(trim(text.substr(equals + 1)));
  if (key.empty()) return why = "\"" + line.text + "\" has no keyword before '='", false;
  const size_t open = key.find('(');
  if (open != std::string_view::npos) {
    if (key.back() != ')') return why = std::string(key) + ": '(' without ')'", false;
    statement.has_argument = true;
    statement.argument = std::string(trim(key.substr(open + 1, key.size() - open - 2)));
    key = trim(key.substr(0, open));
  }
  statement.keyword = std::string(key);
  return true;
}

}  // namespace gsd
