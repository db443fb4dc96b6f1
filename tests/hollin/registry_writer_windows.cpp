// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <gtest/gtest.h>

#include "hollin/registry_writer.h"

namespace registry_writer {
namespace {

void set_value(const std::string& key, const std::string& name, DWORD type, const void* data,
               size_t size) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS)
      << key;
  EXPECT_EQ(RegSetValueExA(handle, name.c_str(), 0, type, static_cast<const BYTE*>(data),
                           static_cast<DWORD>(size)),
            ERROR_SUCCESS)
      << key;
  RegCloseKey(handle);
}

}  // namespace

void set_string(const std::string& key, const std::string& name, const std::string& text) {
  set_value(key, name, REG_SZ, text.c_str(), text.size() + 1);
}

void set_binary(const std::string& key, const std::string& name, const std::string& bytes) {
  set_value(key, name, REG_BINARY, bytes.data(), bytes.size());
}

void remove_key(const std::string& key) {
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
}

}  // namespace registry_writer
