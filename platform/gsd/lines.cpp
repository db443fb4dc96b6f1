// SPDX-License-Identifier: Apache-2.0
// Splits a GSD file into logical lines. A '\' inside a comment continues nothing: the comment
// is cut first.
#include "gsd/lines.h"

namespace gsd {
namespace {

constexpr std::string_view kBlanks = " \t\r\f\v";

// The line up to its comment.
std::string_view uncommented(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ';' && !quoted) return line.substr(0, i);
  }
  return line;
}

}  // namespace

std::string_view trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::vector<Line> logical_lines(std::string_view text) {
  std::vector<Line> lines;
  Line pending;
  bool continued = false;
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view physical = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    physical = trim(uncommented(physical));
    const bool goes_on = !physical.empty() && physical.back() == '\\';
    if (goes_on) physical = trim(physical.substr(0, physical.size() - 1));
    if (!continued) {
      pending = Line{number, std::string(physical)};
    } else if (!physical.empty()) {
      if (!pending.text.empty()) pending.text += ' ';
      pending.text += physical;
    }
    continued = goes_on;
    if (!continued && !pending.text.empty()) lines.push_back(std::move(pending));
    if (!continued) pending = Line{};
  }
  if (!pending.text.empty()) lines.push_back(std::move(pending));
  return lines;
}

}  // namespace gsd
