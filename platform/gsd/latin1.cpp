// SPDX-License-Identifier: Apache-2.0
// ISO-8859-1 is the first 256 code points of Unicode: a byte from 0x80 on is two UTF-8 bytes.
#include "gsd/latin1.h"

namespace gsd {

std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

bool same_name(std::string_view name, std::string_view given) {
  return name == given || latin1_to_utf8(name) == given;
}

}  // namespace gsd
