/* SPDX-License-Identifier: Apache-2.0 */
// Reads the values of a GSD line from left to right: numbers (decimal, or hex with 0x),
// quoted texts, words and the separators between them. Blanks between items are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gsd {

// The values a number may take: Unsigned32 and Signed32 together.
inline constexpr int64_t kMinNumber = -0x80000000LL;
inline constexpr int64_t kMaxNumber = 0xFFFFFFFFLL;

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // Nothing but blanks left.
  bool at_end();
  // Takes C when it comes next.
  bool take(char c);
  // A number, with a '-' before it only when SIGNED; false (nothing taken) when none comes
  // next or it lies outside kMinNumber to kMaxNumber.
  bool number(int64_t& value, bool signed_allowed = false);
  // A text in double quotes, without them.
  bool quoted(std::string& text);
  // Letters, digits and '_'.
  bool word(std::string& text);
  // Numbers 0 to 255 separated by ',', at least one.
  bool bytes(std::vector<uint8_t>& out);
  // What is left, without blanks at either end.
  std::string_view rest();

 private:
  void blanks();
  std::string_view text_;
};

// TEXT whole as one number (see Cursor::number).
bool whole_number(std::string_view text, int64_t& value, bool signed_allowed = false);

}  // namespace gsd
