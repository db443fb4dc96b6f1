// SPDX-License-Identifier: Apache-2.0
// The registry access library's three calls, as dpslave and any other caller see them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hollin/hollin.h"
#include "hollin/registry_writer.h"

namespace {

const std::string kParent = "SOFTWARE\\dpslave-tests\\hollin";
const std::string kKey = kParent + "\\values";

class Hollin : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_writer::set_string(kKey, "Text", "SIM1");
    registry_writer::set_binary(kKey, "Raw", std::string("\x01\x00\xff", 3));
    ASSERT_EQ(
        HollinRegOpenKeyExA(HOLLIN_HKEY_LOCAL_MACHINE, kKey.c_str(), 0, HOLLIN_KEY_READ, &key_),
        HOLLIN_ERROR_SUCCESS);
  }
  void TearDown() override {
    EXPECT_EQ(HollinRegCloseKey(key_), HOLLIN_ERROR_SUCCESS);
    registry_writer::remove_key(kKey);
  }

  HOLLIN_HKEY key_ = nullptr;
};

TEST_F(Hollin, MissingKeyIsNotFound) {
  HOLLIN_HKEY key = nullptr;
  EXPECT_EQ(HollinRegOpenKeyExA(HOLLIN_HKEY_LOCAL_MACHINE, (kParent + "\\absent").c_str(), 0,
                                HOLLIN_KEY_READ, &key),
            HOLLIN_ERROR_FILE_NOT_FOUND);
}

TEST_F(Hollin, StringComesWithItsNulAndType) {
  uint8_t data[16] = {};
  uint32_t size = sizeof data;
  uint32_t type = 0;
  ASSERT_EQ(HollinRegQueryValueExA(key_, "Text", nullptr, &type, data, &size),
            HOLLIN_ERROR_SUCCESS);
  EXPECT_EQ(type, HOLLIN_REG_SZ);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string("SIM1", 5));
}

TEST_F(Hollin, BinaryComesAsStored) {
  uint8_t data[16] = {};
  uint32_t size = sizeof data;
  uint32_t type = 0;
  ASSERT_EQ(HollinRegQueryValueExA(key_, "Raw", nullptr, &type, data, &size), HOLLIN_ERROR_SUCCESS);
  EXPECT_EQ(type, HOLLIN_REG_BINARY);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string("\x01\x00\xff", 3));
}

TEST_F(Hollin, SizeOnlyAndTooSmallReportTheSizeNeeded) {
  uint32_t size = 0;
  EXPECT_EQ(HollinRegQueryValueExA(key_, "Text", nullptr, nullptr, nullptr, &size),
            HOLLIN_ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);

  uint8_t data[4] = {};
  size = sizeof data;
  EXPECT_EQ(HollinRegQueryValueExA(key_, "Text", nullptr, nullptr, data, &size),
            HOLLIN_ERROR_MORE_DATA);
  EXPECT_EQ(size, 5u);
}

TEST_F(Hollin, MissingValueIsNotFound) {
  uint8_t data[16];
  uint32_t size = sizeof data;
  EXPECT_EQ(HollinRegQueryValueExA(key_, "Absent", nullptr, nullptr, data, &size),
            HOLLIN_ERROR_FILE_NOT_FOUND);
}

TEST_F(Hollin, NamesIgnoreCase) {
  HOLLIN_HKEY key = nullptr;
  ASSERT_EQ(
      HollinRegOpenKeyExA(HOLLIN_HKEY_LOCAL_MACHINE, "software\\DPSLAVE-TESTS\\Hollin\\VALUES", 0,
                          HOLLIN_KEY_READ, &key),
      HOLLIN_ERROR_SUCCESS);
  uint32_t size = 0;
  EXPECT_EQ(HollinRegQueryValueExA(key, "tEXT", nullptr, nullptr, nullptr, &size),
            HOLLIN_ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(HollinRegCloseKey(key), HOLLIN_ERROR_SUCCESS);
}

TEST_F(Hollin, KeysOnTheWayExistAndOpenRelative) {
  HOLLIN_HKEY parent = nullptr;
  ASSERT_EQ(
      HollinRegOpenKeyExA(HOLLIN_HKEY_LOCAL_MACHINE, kParent.c_str(), 0, HOLLIN_KEY_READ, &parent),
      HOLLIN_ERROR_SUCCESS);
  HOLLIN_HKEY child = nullptr;
  ASSERT_EQ(HollinRegOpenKeyExA(parent, "values", 0, HOLLIN_KEY_READ, &child),
            HOLLIN_ERROR_SUCCESS);
  uint32_t size = 0;
  EXPECT_EQ(HollinRegQueryValueExA(child, "Text", nullptr, nullptr, nullptr, &size),
            HOLLIN_ERROR_SUCCESS);
  EXPECT_EQ(HollinRegCloseKey(child), HOLLIN_ERROR_SUCCESS);
  EXPECT_EQ(HollinRegCloseKey(parent), HOLLIN_ERROR_SUCCESS);
}

}  // namespace
