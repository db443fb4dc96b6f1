// SPDX-License-Identifier: Apache-2.0
// libdpslave.so shows the header's DPS_VERSION_MAJOR, _MINOR and _PATCH: this program was linked
// against the library's SONAME, so the loader opened it by that name (libdpslave.so.MAJOR), and
// that name leads to the file libdpslave.so.MAJOR.MINOR.PATCH.
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>

#include <string>

#include "dpslave.h"

namespace {

// The path the loader opened libdpslave from, as this process loaded it.
std::string loaded_library_path() {
  dps_error* no_error = nullptr;
  DPS_get_state(0, nullptr, no_error);  // a call the link keeps; it does nothing without error
  std::string path;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (name.find("/libdpslave.so") == std::string::npos) return 0;
        *static_cast<std::string*>(found) = name;
        return 1;
      },
      &path);
  return path;
}

std::string base_name(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

TEST(LibraryName, SonameAndFileNameCarryTheHeadersVersion) {
  const std::string path = loaded_library_path();
  ASSERT_FALSE(path.empty()) << "libdpslave is not loaded";
  EXPECT_EQ(base_name(path), "libdpslave.so." + std::to_string(DPS_VERSION_MAJOR));
  char* file = realpath(path.c_str(), nullptr);
  ASSERT_NE(file, nullptr) << path;
  EXPECT_EQ(base_name(file), "libdpslave.so." + std::to_string(DPS_VERSION_MAJOR) + "." +
                                 std::to_string(DPS_VERSION_MINOR) + "." +
                                 std::to_string(DPS_VERSION_PATCH));
  free(file);
}

}  // namespace
