// SPDX-License-Identifier: Apache-2.0
#include "record_format.h"

#include <cstring>

namespace quillog {
namespace {

constexpr size_t kRowBytes = 16;
// Serves both bases: decimal output uses just the first ten characters.
constexpr char kHex[] = "0123456789abcdef";

// Writes value's decimal digits at out; returns their count.
size_t put_decimal(char* out, uint64_t value) {
  // The largest 64-bit value, 18446744073709551615, has exactly 20 digits.
  char digits[20];
  size_t count = 0;
  // Runs at least once, so 0 gives "0". Digits come out lowest first, 305 as 5, 0, 3, and the loop
  // after it turns them round.
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

// Writes value as exactly width digits (leading zeros) at out.
void put_fixed(char* out, uint64_t value, size_t width, unsigned base) {
  // Fills from the right; digits beyond width are dropped, so callers choose a width that holds
  // their value.
  for (size_t i = width; i > 0; --i) {
    out[i - 1] = kHex[value % base];
    value /= base;
  }
}

// "YYYY-MM-DD HH:MM:SS" of the second the last record of this thread fell in, kept, since the
// local time of a second only changes with it.
struct SecondText {
  int64_t second = -1;
  char text[19];
};
// One per thread, so it needs no lock, and no other thread can change the text while it is being
// copied.
thread_local SecondText last_second;

// The result is 19 characters without a closing NUL; the caller has to copy by length.
const char* second_text(int64_t second) {
  if (second != last_second.second) {
    const std::tm t = os::local_time(static_cast<std::time_t>(second));
    char* p = last_second.text;
    // tm_year counts from 1900 and tm_mon from 0, hence the additions; the remainder keeps the
    // year to four digits.
    put_fixed(p, static_cast<uint64_t>(t.tm_year + 1900) % 10000, 4, 10);
    p[4] = '-';
    put_fixed(p + 5, static_cast<uint64_t>(t.tm_mon + 1), 2, 10);
    p[7] = '-';
    put_fixed(p + 8, static_cast<uint64_t>(t.tm_mday), 2, 10);
    p[10] = ' ';
    put_fixed(p + 11, static_cast<uint64_t>(t.tm_hour), 2, 10);
    p[13] = ':';
    put_fixed(p + 14, static_cast<uint64_t>(t.tm_min), 2, 10);
    p[16] = ':';
    put_fixed(p + 17, static_cast<uint64_t>(t.tm_sec), 2, 10);
    last_second.second = second;
  }
  return last_second.text;
}

}  // namespace

// The buffer is emptied even when the append fails, so writing can go on. ok_ is not set back
// here, so one failure shows in finish() whatever succeeds later.
void RecordWriter::hand_over() {
  if (used_ > 0 && !os::append_file(file_, buffer_, used_)) ok_ = false;
  used_ = 0;
}

// Takes any length by splitting it over as many buffers as needed.
void RecordWriter::put(const char* bytes, size_t length) {
  while (length > 0) {
    if (used_ == sizeof buffer_) hand_over();
    const size_t room = sizeof buffer_ - used_;
    const size_t part = length < room ? length : room;
    std::memcpy(buffer_ + used_, bytes, part);
    used_ += part;
    bytes += part;
    length -= part;
  }
}

// Gives at least kRoom bytes in one piece. What is written there counts only once commit() is told
// its length.
char* RecordWriter::room() {
  if (sizeof buffer_ - used_ < kRoom) hand_over();
  return buffer_ + used_;
}

// Has to come last: bytes still in the buffer would otherwise not reach the file.
bool RecordWriter::finish() {
  hand_over();
  return ok_;
}

void put_record_line(RecordWriter& out, std::chrono::system_clock::time_point when,
                     uint64_t thread_id, uint16_t level, uint32_t category, const char* text) {
  using namespace std::chrono;
  const int64_t since_epoch = duration_cast<microseconds>(when.time_since_epoch()).count();
  // Before 1970 the remainder is negative: the second before, and the microseconds into it.
  int64_t second = since_epoch / 1000000;
  int64_t micros = since_epoch % 1000000;
  // For -1500000 the division gives second -1 and micros -500000, corrected here to second -2 and
  // 500000 microseconds into it.
  if (micros < 0) {
    second -= 1;
    micros += 1000000;
  }
  // One room() covers the whole head: with a 20-digit thread id and a 5-digit level it comes to 66
  // bytes.
  char* p = out.room();
  std::memcpy(p, second_text(second), 19);
  p[19] = '.';
  put_fixed(p + 20, static_cast<uint64_t>(micros), 6, 10);
  size_t n = 26;
  std::memcpy(p + n, " T", 2);
  n += 2;
  n += put_decimal(p + n, thread_id);
  std::memcpy(p + n, " L", 2);
  n += 2;
  n += put_decimal(p + n, level);
  std::memcpy(p + n, " C", 2);
  n += 2;
  put_fixed(p + n, category, 8, 16);
  n += 8;
  p[n++] = ' ';
  out.commit(n);
  // The text can be longer than room() offers, so it goes through put(). Null leaves just the head
  // and the newline.
  if (text != nullptr) out.put(text, std::strlen(text));
  out.put("\n", 1);
}

void put_dump_rows(RecordWriter& out, const uint8_t* data, size_t length) {
  for (size_t offset = 0; offset < length; offset += kRowBytes) {
    // The last row may be short: 20 bytes give rows of 16 and 4, at offsets 0000 and 0010.
    const size_t count = length - offset < kRowBytes ? length - offset : kRowBytes;
    // "    0010  " + 16 * "41 " + " " + 16 printable + "\n": 75 bytes at most.
    char* p = out.room();
    std::memcpy(p, "    ", 4);
    // Four hex digits are enough for the offsets of a 16-bit length.
    put_fixed(p + 4, offset, 4, 16);
    std::memcpy(p + 8, "  ", 2);
    char* hex = p + 10;
    char* printable = hex + 3 * kRowBytes + 1;
    for (size_t i = 0; i < kRowBytes; ++i) {
      if (i < count) {
        const uint8_t b = data[offset + i];
        hex[3 * i] = kHex[b >> 4];
        hex[3 * i + 1] = kHex[b & 0xF];
        printable[i] = (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
      } else {
        // Blanks in place of missing bytes keep the printable column of a short row in line with
        // the rows above.
        hex[3 * i] = ' ';
        hex[3 * i + 1] = ' ';
      }
      hex[3 * i + 2] = ' ';
    }
    hex[3 * kRowBytes] = ' ';
    printable[count] = '\n';
    // Ends right after the newline, without padding: a row of 4 bytes is 59 + 4 + 1 = 64
    // characters.
    out.commit(static_cast<size_t>(printable + count + 1 - p));
  }
}

}  // namespace quillog
