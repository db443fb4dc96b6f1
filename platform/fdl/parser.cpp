// SPDX-License-Identifier: Apache-2.0
// The byte-stream parser: resynchronisation after damage and the station filter.
#include "fdl/parser.h"

#include <algorithm>

namespace fdl {

bool Parser::push(uint8_t byte) {
  // decode() never asks for more than kMaxTelegram bytes, so the buffer is never full here;
  // the guard makes that plain without relying on it.
  if (pending_ == buffer_.size()) drop(1);
  buffer_[pending_++] = byte;
  while (pending_ > 0) {
    const DecodeResult result = decode({buffer_.data(), pending_}, telegram_);
    if (result.status == DecodeStatus::incomplete) return false;
    if (result.status == DecodeStatus::invalid) {
      drop(1);
      continue;
    }
    in_sync_ = true;
    drop(result.size);
    if (addressed_to_us(telegram_)) return true;
  }
  return false;
}

bool Parser::addressed_to_us(const Telegram& t) const {
  return t.type == FrameType::sc || station_ == kAnyStation || t.da == station_ ||
         t.da == kBroadcast;
}

void Parser::drop(size_t count) {
  std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(count),
            buffer_.begin() + static_cast<std::ptrdiff_t>(pending_), buffer_.begin());
  pending_ -= count;
}

size_t parse_bytes(const uint8_t* data, size_t size) {
  Parser parser;
  size_t found = 0;
  for (size_t i = 0; i < size; ++i) {
    if (parser.push(data[i])) ++found;
  }
  return found;
}

}  // namespace fdl
