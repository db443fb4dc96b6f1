// SPDX-License-Identifier: Apache-2.0
// The GSD's value syntax, item by item.
#include "gsd/cursor.h"

#include "gsd/lines.h"

namespace gsd {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_word_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

}  // namespace

void Cursor::blanks() {
  while (!text_.empty() && (text_[0] == ' ' || text_[0] == '\t')) text_.remove_prefix(1);
}

bool Cursor::at_end() {
  blanks();
  return trim(text_).empty();
}

bool Cursor::take(char c) {
  blanks();
  if (text_.empty() || text_[0] != c) return false;
  text_.remove_prefix(1);
  return true;
}

bool Cursor::number(int64_t& value, bool signed_allowed) {
  blanks();
  std::string_view s = text_;
  const bool negative = signed_allowed && !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && hex_digit(s[2]) >= 0) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty() || hex_digit(s[0]) < 0 || (base == 10 && !is_digit(s[0]))) return false;
  int64_t n = 0;
  size_t used = 0;
  for (; used < s.size(); ++used) {
    const int digit = hex_digit(s[used]);
    if (digit < 0 || (base == 10 && digit > 9)) break;
    n = n * base + digit;
    if (n > kMaxNumber + 1) return false;  // keeps the product far from overflowing
  }
  // A number runs into no letter: "12ab" and "0x1g" are none.
  if (used < s.size() && is_word_char(s[used])) return false;
  if (negative) n = -n;
  if (n < kMinNumber || n > kMaxNumber) return false;
  value = n;
  text_ = s.substr(used);
  return true;
}

bool Cursor::quoted(std::string& text) {
  blanks();
  if (text_.empty() || text_[0] != '"') return false;
  const size_t end = text_.find('"', 1);
  if (end == std::string_view::npos) return false;
  text.assign(text_.substr(1, end - 1));
  text_.remove_prefix(end + 1);
  return true;
}

bool Cursor::word(std::string& text) {
  blanks();
  size_t n = 0;
  while (n < text_.size() && is_word_char(text_[n])) ++n;
  if (n == 0) return false;
  text.assign(text_.substr(0, n));
  text_.remove_prefix(n);
  return true;
}

bool Cursor::bytes(std::vector<uint8_t>& out) {
  out.clear();
  do {
    int64_t n = 0;
    if (!number(n) || n > 0xFF) return false;
    out.push_back(static_cast<uint8_t>(n));
  } while (take(','));
  return true;
}

std::string_view Cursor::rest() {
  return trim(text_);
}

bool whole_number(std::string_view text, int64_t& value, bool signed_allowed) {
  Cursor cursor(text);
  return cursor.number(value, signed_allowed) && cursor.at_end();
}

}  // namespace gsd
