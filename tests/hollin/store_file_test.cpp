// SPDX-License-Identifier: Apache-2.0
// The text store of libhollin.so, read from a file written by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "hollin/hollin.h"

namespace {

class StoreFile : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::getenv("HOLLIN_STORE");
    setenv("HOLLIN_STORE", file_.c_str(), 1);
  }
  void TearDown() override {
    setenv("HOLLIN_STORE", saved_.c_str(), 1);
    std::filesystem::remove(file_);
  }

  void write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }

  // The value's bytes, or "<missing>" when the key or the value cannot be read.
  static std::string value(const char* key_path, const char* name, uint32_t* type = nullptr) {
    HOLLIN_HKEY key = nullptr;
    if (HollinRegOpenKeyExA(HOLLIN_HKEY_LOCAL_MACHINE, key_path, 0, HOLLIN_KEY_READ, &key) != 0) {
      return "<missing>";
    }
    uint8_t data[64];
    uint32_t size = sizeof data;
    const int32_t result = HollinRegQueryValueExA(key, name, nullptr, type, data, &size);
    HollinRegCloseKey(key);
    return result == 0 ? std::string(reinterpret_cast<char*>(data), size) : "<missing>";
  }

  std::string saved_;
  std::filesystem::path file_ =
      std::filesystem::temp_directory_path() / ("hollin_hand_" + std::to_string(getpid()) + ".txt");
};

TEST_F(StoreFile, ReadsTheDocumentedFormat) {
  write(
      "# comment\n"
      "orphan=before any section\n"
      "[SOFTWARE\\Board\\LINE1]\r\n"
      "; another comment\n"
      "  LogDevice =  SIM1  \r\n"
      "NoEquals\n"
      "Raw=hex:53, 49,4D\n"
      "Empty=hex:\n"
      "Bad=hex:5\n"
      "Twice=first\n"
      "[SOFTWARE\\Board\\line1]\n"
      "Twice=second\n");
  uint32_t type = 0;
  EXPECT_EQ(value("SOFTWARE\\Board\\LINE1", "LogDevice", &type), std::string("SIM1", 5));
  EXPECT_EQ(type, HOLLIN_REG_SZ);
  EXPECT_EQ(value("SOFTWARE\\Board\\LINE1", "Raw", &type), "SIM");
  EXPECT_EQ(type, HOLLIN_REG_BINARY);
  EXPECT_EQ(value("SOFTWARE\\Board\\LINE1", "Empty"), "");
  EXPECT_EQ(value("SOFTWARE\\Board\\LINE1", "Bad"), "<missing>");
  EXPECT_EQ(value("SOFTWARE\\Board\\LINE1", "Twice"), std::string("second", 7));
  EXPECT_EQ(value("SOFTWARE\\Board\\LINE1", "NoEquals"), "<missing>");
  EXPECT_EQ(value("", "orphan"), "<missing>");
}

TEST_F(StoreFile, AMissingFileIsAnEmptyStore) {
  EXPECT_EQ(value("SOFTWARE", "LogDevice"), "<missing>");
}

TEST_F(StoreFile, AnEditCountsAtTheNextCall) {
  write("[K]\nV=one\n");
  HOLLIN_HKEY key = nullptr;
  ASSERT_EQ(HollinRegOpenKeyExA(HOLLIN_HKEY_LOCAL_MACHINE, "K", 0, HOLLIN_KEY_READ, &key), 0);
  write("[K]\nV=two\n");
  uint8_t data[8];
  uint32_t size = sizeof data;
  EXPECT_EQ(HollinRegQueryValueExA(key, "V", nullptr, nullptr, data, &size), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string("two", 4));
  EXPECT_EQ(HollinRegCloseKey(key), 0);
  EXPECT_EQ(HollinRegCloseKey(key), HOLLIN_ERROR_INVALID_HANDLE);
}

}  // namespace
