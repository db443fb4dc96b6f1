// SPDX-License-Identifier: Apache-2.0
#include "instance/board_name.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hollin/hollin.h"

namespace dps {
namespace {

constexpr uint32_t kNameSize = 260;  // a name, NUL included; longer names are not looked up
constexpr char kKeyPrefix[] = "SOFTWARE\\BRAVELT\\TORLUX\\LogNames\\";
constexpr size_t kKeyPrefixLength = sizeof(kKeyPrefix) - 1;
constexpr char kValueName[] = "LogDevice";

char resolved[kNameSize];

// strlen, but stops counting at kNameSize.
size_t bounded_length(const char* name) {
  size_t length = 0;
  while (length < kNameSize && name[length] != '\0') ++length;
  return length;
}

// The part of the name that names its key: up to the first '/' at index 1 or later, so
// "LINE1/PORT2" shares the key of "LINE1" while "/LINE1" keeps its '/'.
size_t key_part_length(const char* name, size_t length) {
  for (size_t i = 1; i < length; ++i) {
    if (name[i] == '/') return i;
  }
  return length;
}

struct KeyPath {
  char text[kKeyPrefixLength + kNameSize];  // prefix, up to 259 name characters, NUL
};

KeyPath key_path_of(const char* name, size_t length) {
  KeyPath path;
  const size_t part = key_part_length(name, length);
  std::memcpy(path.text, kKeyPrefix, kKeyPrefixLength);
  std::memcpy(path.text + kKeyPrefixLength, name, part);
  path.text[kKeyPrefixLength + part] = '\0';
  return path;
}

// Reads the key's "LogDevice" value of any type into value; false when the key or the value is
// missing or the value does not fit.
bool query_log_device(const KeyPath& path, uint8_t (&value)[kNameSize], uint32_t& size) {
  HOLLIN_HKEY key = nullptr;
  if (HollinRegOpenKeyExA(HOLLIN_HKEY_LOCAL_MACHINE, path.text, 0, HOLLIN_KEY_READ, &key) !=
      HOLLIN_ERROR_SUCCESS) {
    return false;
  }
  size = kNameSize;
  const int32_t result = HollinRegQueryValueExA(key, kValueName, nullptr, nullptr, value, &size);
  HollinRegCloseKey(key);
  return result == HOLLIN_ERROR_SUCCESS;
}

}  // namespace

const char* resolve_board_name(const char* cp_name) {
  resolved[0] = '\0';
  if (cp_name == nullptr) return nullptr;
  const size_t length = bounded_length(cp_name);
  if (length >= kNameSize) return cp_name;

  uint8_t value[kNameSize];
  uint32_t size = 0;
  if (!query_log_device(key_path_of(cp_name, length), value, size)) return cp_name;

  // The value is taken as stored. A size above the buffer's is not believed, and a value
  // without its NUL is terminated after its last byte, or on that byte when it fills the
  // buffer.
  const uint32_t copied = size < kNameSize ? size : kNameSize;
  std::memcpy(resolved, value, copied);
  resolved[copied < kNameSize ? copied : kNameSize - 1] = '\0';
  return resolved;
}

}  // namespace dps
