// SPDX-License-Identifier: Apache-2.0
// libhollin.so: the three calls answered from a text store that the user edits (README.md:
// its format, and HOLLIN_STORE, the setting that names its file). The file is read on every
// call, so an edit takes effect at once; the store is never written.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "hollin/hollin.h"
#include "hollin/hollin_control.h"

namespace {

constexpr const char* kDefaultStore = "/etc/hollin/store";

std::atomic<uint32_t> calls{0};

struct Value {
  uint32_t type;
  std::string bytes;
};

// Key paths and value names are compared as the registry does: ignoring ASCII case.
using Values = std::map<std::string, Value>;
using Store = std::map<std::string, Values>;

// A key handle: its path below HKEY_LOCAL_MACHINE, normalised ("" is the root).
struct OpenKey {
  std::string path;
};

std::mutex open_keys_lock;
std::set<const OpenKey*> open_keys;

std::string trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string normalise_path(const std::string& path) {
  const size_t first = path.find_first_not_of('\\');
  if (first == std::string::npos) return "";
  return lower(path.substr(first, path.find_last_not_of('\\') - first + 1));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "hex:" then two-digit bytes separated by commas: the bytes, or nothing when malformed.
std::optional<std::string> parse_hex(const std::string& list) {
  std::string bytes;
  size_t at = 0;
  while (at < list.size()) {
    const std::string item = trim(list.substr(at, list.find(',', at) - at));
    if (item.size() != 2 || hex_digit(item[0]) < 0 || hex_digit(item[1]) < 0) return std::nullopt;
    bytes += static_cast<char>(hex_digit(item[0]) * 16 + hex_digit(item[1]));
    at = list.find(',', at);
    if (at == std::string::npos) break;
    ++at;
  }
  return bytes;
}

std::optional<Value> parse_value(const std::string& text) {
  if (lower(text.substr(0, 4)) != "hex:") return Value{HOLLIN_REG_SZ, text + '\0'};
  const std::optional<std::string> bytes = parse_hex(text.substr(4));
  if (!bytes) return std::nullopt;
  return Value{HOLLIN_REG_BINARY, *bytes};
}

std::string store_file() {
  const char* setting = std::getenv("HOLLIN_STORE");
  return setting != nullptr && *setting != '\0' ? setting : kDefaultStore;
}

// Reads the whole store; a missing file is an empty store, a line that does not parse is skipped.
Store load_store() {
  Store store;
  std::ifstream in(store_file());
  Values* values = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line.substr(0, line.find_last_not_of('\r') + 1));
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      values = &store[normalise_path(line.substr(1, line.size() - 2))];
      continue;
    }
    const size_t equals = line.find('=');
    if (values == nullptr || equals == std::string::npos) continue;
    const std::string name = lower(trim(line.substr(0, equals)));
    const std::optional<Value> value = parse_value(trim(line.substr(equals + 1)));
    if (!name.empty() && value) (*values)[name] = *value;
  }
  return store;
}

// A key exists when it is named by a section or lies on the way to one.
bool key_exists(const Store& store, const std::string& path) {
  if (path.empty()) return true;
  for (const auto& [section, values] : store) {
    if (section == path || section.starts_with(path + '\\')) return true;
  }
  return false;
}

// The path of an open key or of the root; nothing for a handle that is not open.
std::optional<std::string> path_of(HOLLIN_HKEY key) {
  if (key == HOLLIN_HKEY_LOCAL_MACHINE) return "";
  std::lock_guard<std::mutex> guard(open_keys_lock);
  const auto* open = reinterpret_cast<const OpenKey*>(key);
  if (open_keys.count(open) == 0) return std::nullopt;
  return open->path;
}

}  // namespace

extern "C" int32_t HollinRegOpenKeyExA(HOLLIN_HKEY key, const char* sub_key, uint32_t, uint32_t,
                                       HOLLIN_HKEY* result) {
  ++calls;
  if (result == nullptr) return HOLLIN_ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const std::optional<std::string> base = path_of(key);
  if (!base) return HOLLIN_ERROR_INVALID_HANDLE;
  const std::string path = normalise_path(*base + '\\' + (sub_key != nullptr ? sub_key : ""));
  if (!key_exists(load_store(), path)) return HOLLIN_ERROR_FILE_NOT_FOUND;
  auto* open = new OpenKey{path};
  std::lock_guard<std::mutex> guard(open_keys_lock);
  open_keys.insert(open);
  *result = reinterpret_cast<HOLLIN_HKEY>(open);
  return HOLLIN_ERROR_SUCCESS;
}

extern "C" int32_t HollinRegQueryValueExA(HOLLIN_HKEY key, const char* value_name,
                                          uint32_t* reserved, uint32_t* type, uint8_t* data,
                                          uint32_t* data_size) {
  ++calls;
  if (reserved != nullptr || (data != nullptr && data_size == nullptr)) {
    return HOLLIN_ERROR_INVALID_PARAMETER;
  }
  const std::optional<std::string> path = path_of(key);
  if (!path) return HOLLIN_ERROR_INVALID_HANDLE;
  const Store store = load_store();
  const auto values = store.find(*path);
  if (values == store.end()) return HOLLIN_ERROR_FILE_NOT_FOUND;
  const auto value = values->second.find(lower(value_name != nullptr ? value_name : ""));
  if (value == values->second.end()) return HOLLIN_ERROR_FILE_NOT_FOUND;

  if (type != nullptr) *type = value->second.type;
  if (data_size == nullptr) return HOLLIN_ERROR_SUCCESS;
  const std::string& bytes = value->second.bytes;
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  const bool fits = *data_size >= size;
  *data_size = size;
  if (data == nullptr) return HOLLIN_ERROR_SUCCESS;
  if (!fits) return HOLLIN_ERROR_MORE_DATA;
  std::memcpy(data, bytes.data(), size);
  return HOLLIN_ERROR_SUCCESS;
}

extern "C" int32_t HollinRegCloseKey(HOLLIN_HKEY key) {
  ++calls;
  if (key == HOLLIN_HKEY_LOCAL_MACHINE) return HOLLIN_ERROR_SUCCESS;
  std::lock_guard<std::mutex> guard(open_keys_lock);
  const auto* open = reinterpret_cast<const OpenKey*>(key);
  if (open_keys.erase(open) == 0) return HOLLIN_ERROR_INVALID_HANDLE;
  delete open;
  return HOLLIN_ERROR_SUCCESS;
}

extern "C" uint32_t hollin_call_count(void) {
  return calls;
}
