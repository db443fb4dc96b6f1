/* SPDX-License-Identifier: Apache-2.0 */
// A trace line: a NUL-terminated text in a 240-byte buffer on the caller's stack, built by
// appending items. No append ever takes the line past 239 characters; an item that does not
// fit is left out whole (a name is cut instead, see name()).
//
// The appends are inline: every record passes its texts and formats as literals, so their
// lengths are known where the record is compiled, and an item costs a length test, a copy of
// its fixed text and its hex digits written in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dpslave.h"

namespace dps {

// Reached only when a format without exactly one "%x" is compiled: stops the compilation.
void number_format_needs_one_percent_x();

// The format of a number item, a literal holding one "%x", split around it when compiled.
class NumberFormat {
 public:
  template <size_t N>
  consteval NumberFormat(const char (&format)[N])
      : text_(format), mark_(mark_of(format, N - 1)), length_(N - 1) {}

  const char* before() const { return text_; }
  size_t before_length() const { return mark_; }
  const char* after() const { return text_ + mark_ + 2; }
  size_t after_length() const { return length_ - mark_ - 2; }
  size_t fixed_length() const { return length_ - 2; }

 private:
  static consteval size_t mark_of(const char* format, size_t length) {
    size_t mark = length;
    for (size_t i = 0; i + 1 < length; ++i) {
      if (format[i] != '%') continue;
      if (format[i + 1] != 'x' || mark != length) number_format_needs_one_percent_x();
      mark = i;
    }
    if (mark == length) number_format_needs_one_percent_x();
    return mark;
  }

  const char* text_;
  size_t mark_;
  size_t length_;
};

class TraceLine {
 public:
  static constexpr size_t kSize = 240;

  TraceLine() = default;
  TraceLine(const TraceLine&) = delete;
  TraceLine& operator=(const TraceLine&) = delete;

  // Appends s when length() + strlen(s) + 1 < kSize.
  [[gnu::always_inline]] void text(const char* s) {
    const size_t n = std::strlen(s);
    if (length_ + n + 1 >= kSize) [[unlikely]]
      return;
    std::memcpy(text_ + length_, s, n);
    length_ += n;
  }

  // Prints value into format's "%x" (lower-case hex, no leading zeros) and appends the result
  // as text() does.
  [[gnu::always_inline]] void number(NumberFormat format, uint32_t value) {
    append_number(format, value, false);
  }

  // As number(), the value read through value; a null pointer prints 0 followed by
  // " (Null-Pointer)".
  [[gnu::always_inline]] void number_at(NumberFormat format, const uint32_t* value) {
    append_number(format, value != nullptr ? *value : 0, value == nullptr);
  }
  [[gnu::always_inline]] void number_at(NumberFormat format, const uint16_t* value) {
    append_number(format, value != nullptr ? *value : 0, value == nullptr);
  }

  // Appends label, then string (null: "NULL") and ", ". A string too long for the line is cut
  // so that the line ends in "..." at 238 characters, with no ", " after it.
  void name(const char* label, const char* string);

  // Appends "error(class,code,detail_1,detail_2,detail_3) " in hex; nothing for a null record.
  // Each of its five numbers is an item of its own, left out if it does not fit; where even the
  // longest status fits, as it does everywhere a record puts it, it goes in at once.
  [[gnu::always_inline]] void status(const dps_error* error) {
    if (error == nullptr) return;
    if (length_ + kLongestStatus + 1 >= kSize) [[unlikely]] {
      number("error(%x,", error->error_class);
      number("%x,", error->error_code);
      number("%x,", error->detail_1);
      number("%x,", error->detail_2);
      number("%x) ", error->detail_3);
      return;
    }
    char* p = text_ + length_;
    std::memcpy(p, "error(", 6);
    p = put_hex(p + 6, error->error_class);
    *p = ',';
    p = put_hex(p + 1, error->error_code);
    *p = ',';
    p = put_hex(p + 1, error->detail_1);
    *p = ',';
    p = put_hex(p + 1, error->detail_2);
    *p = ',';
    p = put_hex(p + 1, error->detail_3);
    std::memcpy(p, ") ", 2);
    length_ = static_cast<size_t>(p + 2 - text_);
  }

  // Starts a fresh, empty line.
  void clear() { length_ = 0; }

  // The line, terminated here rather than after every append.
  const char* c_str() const {
    text_[length_] = '\0';
    return text_;
  }
  size_t length() const { return length_; }

 private:
  static constexpr char kNullPointer[] = " (Null-Pointer)";
  static constexpr size_t kNullPointerLength = sizeof kNullPointer - 1;

  static constexpr size_t kLongestStatus = sizeof "error(,,,,) " - 1 + 5 * 8;

  static size_t hex_digits(uint32_t value) { return (32 - __builtin_clz(value | 1) + 3) / 4; }

  // Writes value's hex digits at p; returns the end of them.
  [[gnu::always_inline]] static char* put_hex(char* p, uint32_t value) {
    const size_t digits = hex_digits(value);
    for (size_t i = digits; i > 0; --i, value >>= 4) p[i - 1] = "0123456789abcdef"[value & 0xF];
    return p + digits;
  }

  [[gnu::always_inline]] void append_number(NumberFormat format, uint32_t value, bool null) {
    const size_t item = format.fixed_length() + hex_digits(value) + (null ? kNullPointerLength : 0);
    if (length_ + item + 1 >= kSize) [[unlikely]]
      return;
    char* p = text_ + length_;
    std::memcpy(p, format.before(), format.before_length());
    p = put_hex(p + format.before_length(), value);
    std::memcpy(p, format.after(), format.after_length());
    p += format.after_length();
    if (null) std::memcpy(p, kNullPointer, kNullPointerLength);
    length_ += item;
  }

  // Copies up to n characters of s, as many as still fit.
  void put(const char* s, size_t n);

  mutable char text_[kSize];  // terminated by c_str()
  size_t length_ = 0;
};

}  // namespace dps
