/* SPDX-License-Identifier: Apache-2.0 */
// GSD texts are ISO-8859-1; these turn them into UTF-8 for printing and match names given in
// either encoding.
#pragma once

#include <string>
#include <string_view>

namespace gsd {

// Each byte of TEXT as the UTF-8 of its ISO-8859-1 character.
std::string latin1_to_utf8(std::string_view text);

// Whether GIVEN names the GSD text NAME: the same bytes, or NAME's UTF-8 form.
bool same_name(std::string_view name, std::string_view given);

}  // namespace gsd
