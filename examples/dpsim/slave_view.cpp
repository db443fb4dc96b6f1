// SPDX-License-Identifier: Apache-2.0
#include "slave_view.h"

#include <cstdio>

// Turns a SlaveView's raw fields into the short texts that the status table and the JSON API show;
// a state above 3 gives "?" rather than a read past the name array.
const char* state_name(uint16_t state) {
  static const char* const names[] = {"Offline", "Wait_Prm", "Wait_Cfg", "Data_Exch"};
  return state < 4 ? names[state] : "?";
}

std::string hex_text(const std::vector<uint8_t>& bytes) {
  std::string text;
  // Room for a blank, two digits and the closing null: 0x0A prints as "0A" when first and as " 0A"
  // after that.
  char byte[4];
  for (uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, text.empty() ? "%02X" : " %02X", b);
    text += byte;
  }
  return text;
}

std::string faults_text(const SlaveView& view) {
  std::string text;
  const auto add = [&text](const std::string& fault) {
    text += (text.empty() ? "" : ", ") + fault;
  };
  if (!view.on_bus) add("off");
  if (view.late_ms != 0) add("late " + std::to_string(view.late_ms) + " ms");
  if (view.corrupt_asked != 0) add("corrupt " + std::to_string(view.corrupt_asked));
  return text;
}
