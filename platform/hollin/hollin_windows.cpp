// SPDX-License-Identifier: Apache-2.0
// hollin.dll: the three calls forwarded to the Windows registry, counted for the tests.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "hollin/hollin.h"
#include "hollin/hollin_control.h"

// The casts below hand pointers to 32-bit integers straight to the registry functions, which write
// through them, so a size mismatch has to stop the build.
static_assert(sizeof(LONG) == sizeof(int32_t) && sizeof(DWORD) == sizeof(uint32_t));
static_assert(sizeof(REGSAM) == sizeof(uint32_t) && sizeof(HKEY) == sizeof(HOLLIN_HKEY));

namespace {

// Atomic, so calls made on several threads at once are each counted.
std::atomic<uint32_t> calls{0};

HKEY native(HOLLIN_HKEY key) {
  return reinterpret_cast<HKEY>(key);
}
// A null pointer stays null through the cast, so an argument the caller left out reaches the
// registry call as left out.
DWORD* native(uint32_t* value) {
  return reinterpret_cast<DWORD*>(value);
}

}  // namespace

extern "C" int32_t HollinRegOpenKeyExA(HOLLIN_HKEY key, const char* sub_key, uint32_t options,
                                       uint32_t sam_desired, HOLLIN_HKEY* result) {
  // Counted before forwarding, so a call the registry refuses counts too.
  ++calls;
  return RegOpenKeyExA(native(key), sub_key, options, sam_desired, reinterpret_cast<HKEY*>(result));
}

extern "C" int32_t HollinRegQueryValueExA(HOLLIN_HKEY key, const char* value_name,
                                          uint32_t* reserved, uint32_t* type, uint8_t* data,
                                          uint32_t* data_size) {
  ++calls;
  return RegQueryValueExA(native(key), value_name, native(reserved), native(type), data,
                          native(data_size));
}

extern "C" int32_t HollinRegCloseKey(HOLLIN_HKEY key) {
  ++calls;
  return RegCloseKey(native(key));
}

// No call here sets the count back; the difference between two readings gives the calls made in
// between.
extern "C" uint32_t hollin_call_count(void) {
  return calls;
}
