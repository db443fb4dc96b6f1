// SPDX-License-Identifier: Apache-2.0
#include "bxlink/line_setting.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "bxlink/line_device.h"

namespace bxsim {
namespace {

struct Rate {
  uint32_t baud;
  fdl::BaudRate rate;
};

// The rates a user-space line keeps up with.
constexpr Rate kRates[] = {
    {9600, fdl::BaudRate::b9k6},    {19200, fdl::BaudRate::b19k2},   {45450, fdl::BaudRate::b45k45},
    {93750, fdl::BaudRate::b93k75}, {187500, fdl::BaudRate::b187k5},
};

bool take_baud(const std::string& text, LineSetting& setting) {
  for (const Rate& rate : kRates) {
    if (text == std::to_string(rate.baud)) {
      setting.baud = rate.baud;
      setting.rate = rate.rate;
      return true;
    }
  }
  return false;
}

// The value split at commas.
std::string field(const std::string& value, size_t index) {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    start = value.find(',', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  return value.substr(start, value.find(',', start) - start);
}

size_t fields(const std::string& value) {
  size_t count = 1;
  for (char c : value) count += c == ',' ? 1 : 0;
  return count;
}

std::string board_variable(const char* prefix, const std::string& board) {
  std::string name = prefix;
  for (char c : board) {
    const auto u = static_cast<unsigned char>(c);
    name += std::isalnum(u) ? static_cast<char>(std::toupper(u)) : '_';
  }
  return name;
}

}  // namespace

bool same_line(const LineSetting& a, const LineSetting& b) {
  const bool opened = a.kind == LineSetting::Kind::device || a.kind == LineSetting::Kind::pty;
  if (!opened || a.kind != b.kind || a.path.empty()) return false;
  return a.kind == LineSetting::Kind::pty ? a.path == b.path
                                          : device_identity(a.path) == device_identity(b.path);
}

std::string line_variable(const std::string& board) {
  return board_variable("BXLINK_LINE_", board);
}

std::string capture_variable(const std::string& board) {
  return board_variable("BXLINK_CAPTURE_", board);
}

LineSetting parse_line_setting(const char* value, std::string& error) {
  const std::string text = value == nullptr ? "" : value;
  LineSetting setting;
  if (text.empty() || text == "memory") return setting;
  constexpr std::string_view kShared = "shared:";
  if (text.starts_with(kShared) && text.size() > kShared.size()) {
    setting.kind = LineSetting::Kind::shared;
    setting.path = text.substr(kShared.size());
    return setting;
  }
  const size_t count = fields(text);
  const std::string first = field(text, 0);
  if (first == "pty" && count <= 3) {
    setting.kind = LineSetting::Kind::pty;
    setting.path = field(text, 1);
    if (count < 3 || take_baud(field(text, 2), setting)) return setting;
  } else if (first != "pty" && !first.empty() && count == 2 && take_baud(field(text, 1), setting)) {
    setting.kind = LineSetting::Kind::device;
    setting.path = first;
    return setting;
  }
  error = "\"" + text +
          "\" is no line setting (memory, DEVICE,BAUD, pty[,LINK[,BAUD]] with BAUD 9600, "
          "19200, 45450, 93750 or 187500, or shared:BOARD)";
  return LineSetting{};
}

int idle_gap_ms(uint32_t baud) {
  const uint32_t ms = (33 * 1000 + baud - 1) / baud;
  return static_cast<int>(ms < 2 ? 2 : ms);
}

}  // namespace bxsim
