// SPDX-License-Identifier: Apache-2.0
// dpslave.dll's version resource, read with GetFileVersionInfo and VerQueryValue as a caller
// does, shows the header's DPS_VERSION_MAJOR, _MINOR and _PATCH.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dpslave.h"

namespace {

// The resource of the dpslave.dll this program has loaded.
std::vector<char> loaded_version_resource() {
  dps_error* no_error = nullptr;
  DPS_get_state(0, nullptr, no_error);  // a call the import keeps; it does nothing without error
  // Finds the copy already loaded without adding a reference, so there is nothing to free
  // afterwards.
  HMODULE module = GetModuleHandleA("dpslave.dll");
  EXPECT_NE(module, nullptr);
  char path[MAX_PATH] = "";
  // Asks for the loaded module's own path, so that the resource read is not that of another
  // dpslave.dll on the search path.
  EXPECT_NE(GetModuleFileNameA(module, path, sizeof path), 0u);
  DWORD handle = 0;
  // The size is 0 when there is no resource, which leaves the vector empty; both tests assert on
  // that before querying it.
  std::vector<char> resource(GetFileVersionInfoSizeA(path, &handle));
  EXPECT_FALSE(resource.empty()) << path << " has no version resource";
  if (!resource.empty()) {
    EXPECT_TRUE(GetFileVersionInfoA(path, 0, static_cast<DWORD>(resource.size()), resource.data()));
  }
  return resource;
}

std::string text_value(std::vector<char>& resource, const char* name) {
  void* value = nullptr;
  UINT len = 0;
  // Strings are stored per language and code page; this key reads one table, so text stored only
  // under another gives "(none)".
  const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueA(resource.data(), key.c_str(), &value, &len) || len == 0) return "(none)";
  // The value points into resource; the returned string is a copy of it.
  return static_cast<const char*>(value);
}

const std::string kHeaderVersion = std::to_string(DPS_VERSION_MAJOR) + "." +
                                   std::to_string(DPS_VERSION_MINOR) + "." +
                                   std::to_string(DPS_VERSION_PATCH);

TEST(VersionResource, NumbersAreTheHeaders) {
  std::vector<char> resource = loaded_version_resource();
  ASSERT_FALSE(resource.empty());
  void* value = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(resource.data(), "\\", &value, &len));
  ASSERT_GE(len, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  // MAKELONG takes the low word first: version 1.2.3 gives ms 0x00010002 and ls 0x00030000, the
  // fourth part being 0.
  const DWORD ms = MAKELONG(DPS_VERSION_MINOR, DPS_VERSION_MAJOR);
  const DWORD ls = MAKELONG(0, DPS_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, ms);
  EXPECT_EQ(fixed->dwFileVersionLS, ls);
  EXPECT_EQ(fixed->dwProductVersionMS, ms);
  EXPECT_EQ(fixed->dwProductVersionLS, ls);
}

TEST(VersionResource, TextIsTheHeaders) {
  std::vector<char> resource = loaded_version_resource();
  ASSERT_FALSE(resource.empty());
  EXPECT_EQ(text_value(resource, "ProductVersion"), kHeaderVersion);
  EXPECT_EQ(text_value(resource, "FileVersion"), kHeaderVersion);
  EXPECT_EQ(text_value(resource, "OriginalFilename"), "dpslave.dll");
}

}  // namespace
