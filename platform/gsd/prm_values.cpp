// SPDX-License-Identifier: Apache-2.0
// A user parameter's bits and bytes.
#include "gsd/prm_values.h"

#include <algorithm>

#include "gsd/statement.h"

namespace gsd {
namespace {

struct TypeInfo {
  PrmType type;
  const char* name;
  size_t size;
  int64_t min, max;
};

// Bit and BitArea take their limits from their bits (type_min, type_max).
constexpr TypeInfo kTypes[] = {
    {PrmType::bit, "Bit", 1, 0, 1},
    {PrmType::bit_area, "BitArea", 1, 0, 0xFF},
    {PrmType::unsigned8, "Unsigned8", 1, 0, 0xFF},
    {PrmType::unsigned16, "Unsigned16", 2, 0, 0xFFFF},
    {PrmType::unsigned32, "Unsigned32", 4, 0, 0xFFFFFFFFLL},
    {PrmType::signed8, "Signed8", 1, -0x80, 0x7F},
    {PrmType::signed16, "Signed16", 2, -0x8000, 0x7FFF},
    {PrmType::signed32, "Signed32", 4, -0x80000000LL, 0x7FFFFFFF},
};

const TypeInfo& info(PrmType type) {
  return *std::find_if(std::begin(kTypes), std::end(kTypes),
                       [type](const TypeInfo& t) { return t.type == type; });
}

bool is_bits(PrmType type) {
  return type == PrmType::bit || type == PrmType::bit_area;
}

}  // namespace

size_t prm_size(PrmType type) {
  return info(type).size;
}

uint8_t prm_mask(const PrmDefinition& def) {
  if (!is_bits(def.type)) return 0xFF;
  const unsigned width = def.last_bit - def.first_bit + 1u;
  return static_cast<uint8_t>(((1u << width) - 1u) << def.first_bit);
}

int64_t type_min(const PrmDefinition& def) {
  return info(def.type).min;
}

int64_t type_max(const PrmDefinition& def) {
  if (is_bits(def.type)) return (1LL << (def.last_bit - def.first_bit + 1)) - 1;
  return info(def.type).max;
}

bool prm_allows(const PrmDefinition& def, int64_t value) {
  if (!def.allowed.empty())
    return std::find(def.allowed.begin(), def.allowed.end(), value) != def.allowed.end();
  return value >= def.min_value && value <= def.max_value;
}

int64_t read_prm(const PrmDefinition& def, std::span<const uint8_t> prm, size_t offset) {
  if (is_bits(def.type)) return (prm[offset] & prm_mask(def)) >> def.first_bit;
  const size_t size = prm_size(def.type);
  uint64_t raw = 0;
  for (size_t i = 0; i < size; ++i) raw = (raw << 8) | prm[offset + i];
  if (type_min(def) < 0 && (raw >> (size * 8 - 1)) != 0) {
    return static_cast<int64_t>(raw) - (int64_t{1} << (size * 8));
  }
  return static_cast<int64_t>(raw);
}

void write_prm(const PrmDefinition& def, std::span<uint8_t> prm, size_t offset, int64_t value) {
  if (is_bits(def.type)) {
    const uint8_t mask = prm_mask(def);
    prm[offset] = static_cast<uint8_t>((prm[offset] & ~mask) |
                                       ((static_cast<uint64_t>(value) << def.first_bit) & mask));
    return;
  }
  const size_t size = prm_size(def.type);
  auto raw = static_cast<uint64_t>(value);
  for (size_t i = size; i-- > 0;) {
    prm[offset + i] = static_cast<uint8_t>(raw & 0xFF);
    raw >>= 8;
  }
}

std::string prm_place(const PrmDefinition& def, size_t offset) {
  const std::string at = std::to_string(offset);
  switch (def.type) {
    case PrmType::bit:
      return "byte " + at + " bit " + std::to_string(def.first_bit);
    case PrmType::bit_area:
      return "byte " + at + " bits " + std::to_string(def.first_bit) + "-" +
             std::to_string(def.last_bit);
    default:
      break;
  }
  const size_t size = prm_size(def.type);
  if (size == 1) return "byte " + at;
  return "bytes " + at + "-" + std::to_string(offset + size - 1);
}

std::string prm_values_text(const PrmDefinition& def) {
  if (!def.allowed.empty()) {
    std::string text;
    for (const int64_t value : def.allowed) {
      if (!text.empty()) text += ", ";
      text += std::to_string(value);
    }
    return text;
  }
  const char* between = def.min_value < 0 || def.max_value < 0 ? " to " : "-";
  return std::to_string(def.min_value) + between + std::to_string(def.max_value);
}

std::string prm_type_text(const PrmDefinition& def) {
  switch (def.type) {
    case PrmType::bit:
      return "Bit(" + std::to_string(def.first_bit) + ")";
    case PrmType::bit_area:
      return "BitArea(" + std::to_string(def.first_bit) + "-" + std::to_string(def.last_bit) + ")";
    default:
      return info(def.type).name;
  }
}

bool whole_type_named(std::string_view name, PrmType& type) {
  for (const TypeInfo& t : kTypes) {
    if (!is_bits(t.type) && same_keyword(name, t.name)) {
      type = t.type;
      return true;
    }
  }
  return false;
}

}  // namespace gsd
