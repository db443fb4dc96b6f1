/* SPDX-License-Identifier: Apache-2.0 */
// The keywords of one value each outside the blocks: numbers, 0/1 flags, texts, the baud rates.
#pragma once

#include <string>
#include <string_view>

#include "gsd/gsd.h"

namespace gsd {

enum class KeywordResult { unknown, read, wrong };

// Reads KEYWORD = VALUE into GSD when KEYWORD is one of these; wrong with WHY when VALUE does
// not fit it.
KeywordResult read_station_keyword(Gsd& gsd, std::string_view keyword, std::string_view value,
                                   std::string& why);

}  // namespace gsd
