// SPDX-License-Identifier: Apache-2.0
#include "bus/line_setting.h"

#include <cstdlib>
#include <string_view>

#include "bus/transport.h"
#include "bus/wire.h"

namespace bus {
namespace {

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

}  // namespace

bool same_line(const LineSetting& a, const LineSetting& b) {
  const bool opened = a.kind == LineSetting::Kind::device || a.kind == LineSetting::Kind::pty;
  if (!opened || a.kind != b.kind || a.path.empty()) return false;
  return a.kind == LineSetting::Kind::pty ? a.path == b.path
                                          : device_identity(a.path) == device_identity(b.path);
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
  error = "\"" + text + "\" is no line setting (memory, DEVICE,BAUD, pty[,LINK[,BAUD]] with BAUD " +
          rate_list() + ", or shared:BOARD)";
  return LineSetting{};
}

bool device_setting(const std::string& path, uint32_t baud, LineSetting& setting,
                    std::string& error) {
  setting = LineSetting{};
  setting.kind = LineSetting::Kind::device;
  setting.path = path;
  if (take_baud(std::to_string(baud), setting)) return true;
  error = std::to_string(baud) + " is no rate of the line (" + rate_list() + ")";
  return false;
}

}  // namespace bus
