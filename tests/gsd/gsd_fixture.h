/* SPDX-License-Identifier: Apache-2.0 */
// What the GSD tests share: a file read from its text under a short name, a file of the
// source tree, and the two example devices.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "gsd/gsd.h"

namespace gsd_test {

// The lines every test file starts with.
inline constexpr const char* kHead = "#Profibus_DP\nIdent_Number = 0x1234\n";

inline std::string source_file(const std::string& path) {
  std::ifstream in(std::string(DPS_SOURCE_DIR) + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// TEXT read as FILE; a fault fails the test.
inline gsd::Gsd parsed(const std::string& text, const std::string& file = "t.gsd") {
  gsd::Gsd g;
  std::string error;
  EXPECT_TRUE(gsd::parse_gsd(text, file, g, error)) << error;
  return g;
}

// The error TEXT gives.
inline std::string parse_error(const std::string& text, const std::string& file = "bad.gsd") {
  gsd::Gsd g;
  std::string error;
  EXPECT_FALSE(gsd::parse_gsd(text, file, g, error)) << text;
  return error;
}

// examples/gsd/NAME, under its own name.
inline gsd::Gsd example(const std::string& name) {
  return parsed(source_file("examples/gsd/" + name), name);
}

}  // namespace gsd_test
