/* SPDX-License-Identifier: Apache-2.0 */
// One user parameter's place and values: its size, the bits it takes, reading and writing it
// in the user parameters (numbers of several bytes high byte first) and the words that name
// its place and its allowed values in a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gsd/gsd.h"

namespace gsd {

// The bytes the parameter takes: 1 for Bit, BitArea, Unsigned8 and Signed8, else 2 or 4.
size_t prm_size(PrmType type);

// The bits it takes in each of its bytes (Bit and BitArea: of its one byte).
uint8_t prm_mask(const PrmDefinition& def);

// The values its type can hold.
int64_t type_min(const PrmDefinition& def);
int64_t type_max(const PrmDefinition& def);

// Whether VALUE is in its range or list.
bool prm_allows(const PrmDefinition& def, int64_t value);

// Reads and writes the parameter at OFFSET of PRM, which holds prm_size bytes from there.
int64_t read_prm(const PrmDefinition& def, std::span<const uint8_t> prm, size_t offset);
void write_prm(const PrmDefinition& def, std::span<uint8_t> prm, size_t offset, int64_t value);

// "byte 4 bits 2-3", "byte 4 bit 2", "byte 4", "bytes 4-5".
std::string prm_place(const PrmDefinition& def, size_t offset);
// "0-1", "-5 to 5", "1, 2, 4".
std::string prm_values_text(const PrmDefinition& def);
// "Bit(2)", "BitArea(2-3)", "Unsigned16", ...
std::string prm_type_text(const PrmDefinition& def);

// The type of a data type line's NAME (Unsigned8 to Signed32; Bit and BitArea, which take
// their bits in parentheses, are not looked up here), compared without case.
bool whole_type_named(std::string_view name, PrmType& type);

}  // namespace gsd
