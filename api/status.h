/* SPDX-License-Identifier: Apache-2.0 */
// The status record: how every call fills the caller's dps_error, and the one argument-check
// pattern that every call uses (clear the record, test in order, stop at the first failure).
#pragma once

#include <cstdint>

#include "dpslave.h"

namespace dps {

// Class 1 never leaves the library: a block handed over with nothing awaited.
inline constexpr uint32_t kClassSent = 1;

// Writes all five fields one by one: the record is 11 bytes, and byte 11 is the caller's.
inline void status_set(dps_error* error, uint32_t error_class, uint32_t error_code,
                       uint8_t detail_1 = 0, uint8_t detail_2 = 0, uint8_t detail_3 = 0) {
  error->error_class = error_class;
  error->error_code = error_code;
  error->detail_1 = detail_1;
  error->detail_2 = detail_2;
  error->detail_3 = detail_3;
}

inline void status_clear(dps_error* error) {
  status_set(error, DPS_CLASS_SUCCESS, 0);
}

inline bool status_ok(const dps_error* error) {
  return error->error_class == DPS_CLASS_SUCCESS;
}

// The call's return value: the record's class, or 4 when the caller gave no record.
inline uint32_t status_result(const dps_error* error) {
  return error == nullptr ? DPS_CLASS_ARGUMENT : error->error_class;
}

// An argument check: constructed on a non-null record, which it clears. Each test reads
//   check.require(condition, code) && check.require(...) && ...
// so the tests run in order, the first failure writes the record and the rest are skipped
// (a later test may then dereference what an earlier one proved non-null).
class ArgCheck {
 public:
  explicit ArgCheck(dps_error* error) : error_(error) { status_clear(error_); }

  bool require(bool condition, uint32_t code, uint32_t error_class = DPS_CLASS_ARGUMENT) {
    if (!condition) status_set(error_, error_class, code);
    return condition;
  }

 private:
  dps_error* error_;
};

}  // namespace dps
