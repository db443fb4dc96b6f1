// SPDX-License-Identifier: Apache-2.0
#include "status_table.h"

#include <algorithm>
#include <array>

namespace {

// Cells are parted only by blanks, so an empty one would make the row look a column short.
std::string or_dash(const std::string& text) {
  return text.empty() ? "-" : text;
}

struct Column {
  const char* head;
  bool right;  // numbers are right-aligned
  std::string (*cell)(const SlaveView&);
};

// The order here is the order on screen. Row size and loops follow the array's length, so a new
// column needs only an entry. The lambdas capture nothing, which lets them convert to plain
// function pointers.
const Column kColumns[] = {
    {"station", true, [](const SlaveView& v) { return std::to_string(v.station); }},
    {"name", false, [](const SlaveView& v) { return v.name; }},
    {"state", false, [](const SlaveView& v) { return std::string(state_name(v.state)); }},
    {"owner", true,
     [](const SlaveView& v) { return v.owner < 0 ? std::string("-") : std::to_string(v.owner); }},
    {"Data_Exch", true, [](const SlaveView& v) { return std::to_string(v.data_exch); }},
    {"inputs", false, [](const SlaveView& v) { return or_dash(hex_text(v.inputs)); }},
    {"outputs", false, [](const SlaveView& v) { return or_dash(hex_text(v.outputs)); }},
    {"diagnosis", false, [](const SlaveView& v) { return or_dash(hex_text(v.diag)); }},
    {"alarms", true,
     [](const SlaveView& v) {
       return v.has_alarms ? std::to_string(v.alarms_outstanding) : std::string("-");
     }},
    {"class-2", true, [](const SlaveView& v) { return std::to_string(v.c2_open); }},
    {"faults", false, [](const SlaveView& v) { return or_dash(faults_text(v)); }},
};

}  // namespace

std::string status_table(const std::vector<SlaveView>& views) {
  // Row 0 holds the heads, so the slave at views[r] lands in row r + 1.
  std::vector<std::array<std::string, std::size(kColumns)>> rows(views.size() + 1);
  std::array<size_t, std::size(kColumns)> width{};
  for (size_t c = 0; c < std::size(kColumns); ++c) {
    rows[0][c] = kColumns[c].head;
    for (size_t r = 0; r < views.size(); ++r) rows[r + 1][c] = kColumns[c].cell(views[r]);
    // Measured once the whole column is filled, head included; the width is thus never below a
    // cell's size and the subtraction for the padding below cannot wrap around.
    for (const auto& row : rows) width[c] = std::max(width[c], row[c].size());
  }
  std::string table;
  for (const auto& row : rows) {
    std::string line = "status";
    for (size_t c = 0; c < std::size(kColumns); ++c) {
      const std::string pad(width[c] - row[c].size(), ' ');
      line += "  " + (kColumns[c].right ? pad + row[c] : row[c] + pad);
    }
    // Padding of a left-aligned last column would leave blanks at the line's end. The line starts
    // with "status", so a character to keep is always found.
    line.erase(line.find_last_not_of(' ') + 1);
    table += line + "\n";
  }
  return table;
}
