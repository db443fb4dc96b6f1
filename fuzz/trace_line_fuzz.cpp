// SPDX-License-Identifier: Apache-2.0
// The trace line builder with any label and name: input byte 0 is how many filler characters
// already stand in the line, then the label up to the first NUL, then the name. Checked: the line
// never passes 239 characters, stays terminated, and holds the label and name as far as they fit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "trace/line.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(input + 1), size - 1);
  const size_t split = rest.find('\0');
  const std::string label = rest.substr(0, split);
  const std::string name = split == std::string::npos ? "" : rest.substr(split + 1);
  const bool null_name = name.empty() && (input[0] & 1);

  dps::TraceLine line;
  line.text(std::string(input[0], 'f').c_str());
  const size_t before = line.length();
  line.name(label.c_str(), null_name ? nullptr : name.c_str());

  fuzz::expect(line.length() <= dps::TraceLine::kSize - 1);
  fuzz::expect(std::strlen(line.c_str()) == line.length());
  const std::string text(line.c_str());
  fuzz::expect(text.compare(0, before, std::string(before, 'f')) == 0);
  const std::string written = text.substr(before);
  const std::string shown = null_name ? "NULL" : name.substr(0, name.find('\0'));
  const std::string whole = label.substr(0, label.find('\0')) + shown + ", ";
  // What was written is the label and name as far as they fit; a cut one ends in "...", of
  // which the end of the line may leave only the first dots.
  std::string kept = written;
  for (int dots = 0;
       dots < 3 && whole.compare(0, kept.size(), kept) != 0 && !kept.empty() && kept.back() == '.';
       ++dots)
    kept.pop_back();
  fuzz::expect(whole.compare(0, kept.size(), kept) == 0);
  return 0;
}
