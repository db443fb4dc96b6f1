// SPDX-License-Identifier: Apache-2.0
#include "bxlink/answer.h"

namespace bxsim {
namespace {

void put_u32(uint8_t* bytes, size_t offset, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

uint32_t answer_class(const Answer& answer) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(answer.bytes[i]) << (8 * i);
  return value;
}

Answer make_answer(uint32_t error_class, uint32_t error_code, const uint8_t* detail,
                   const uint8_t* data, size_t data_len) {
  uint8_t status[kStatusBytes] = {};
  put_u32(status, 0, error_class);
  put_u32(status, 4, error_code);
  if (detail != nullptr)
    for (size_t i = 0; i < 3; ++i) status[8 + i] = detail[i];
  Answer answer;
  answer.bytes.append(status, sizeof status);
  if (data != nullptr) answer.bytes.append(data, data_len);
  return answer;
}

}  // namespace bxsim
