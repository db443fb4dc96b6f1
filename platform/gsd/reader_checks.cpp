// SPDX-License-Identifier: Apache-2.0
// What the reader checks once it has every line: blocks left open, keywords that must be
// there, the references to PrmText and ExtUserPrmData, and where each part of the user
// parameters lies.
#include <algorithm>
#include <string>
#include <vector>

#include "gsd/prm_values.h"
#include "gsd/reader.h"

namespace gsd {
namespace {

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// "byte 5 passes Ext_Module_Prm_Data_Len 5", "bytes 4-5 pass ...".
std::string passes(size_t first, size_t end, const std::string& limit_name, size_t limit) {
  const std::string what = end - first == 1 ? "byte " + std::to_string(first) + " passes "
                                            : "bytes " + std::to_string(first) + "-" +
                                                  std::to_string(end - 1) + " pass ";
  return what + limit_name + " " + std::to_string(limit);
}

}  // namespace

bool Reader::finish() {
  constexpr const char* kClosers[] = {"", "EndModule", "EndPrmText", "EndExtUserPrmData"};
  if (block_ != Block::none)
    return fail(block_line_, block_name() + " has no " + kClosers[static_cast<int>(block_)]);
  if (!seen_.count("ident_number")) return fail(last_line_, "no Ident_Number");
  if (gsd_.modular_station && !seen_.count("max_module"))
    return fail(seen_["modular_station"].line, "Modular_Station = 1 without Max_Module");
  if (!seen_.count("max_data_len"))
    gsd_.max_data_len = static_cast<uint16_t>(gsd_.max_input_len + gsd_.max_output_len);
  if (!resolve_texts() || !finish_station_layout()) return false;
  for (Module& m : gsd_.modules) {
    const std::string owner = "Module " + quoted(m.name) + ": ";
    const size_t limit = m.ext_module_prm_data_len.value_or(gsd_.max_user_prm_data_len);
    const char* limit_name =
        m.ext_module_prm_data_len ? "Ext_Module_Prm_Data_Len" : "Max_User_Prm_Data_Len";
    if (!finish_layout(m.prm, owner, limit, limit_name)) return false;
    if (m.ext_module_prm_data_len) m.prm.length = *m.ext_module_prm_data_len;
    if (gsd_.user_prm.length + m.prm.length > gsd_.max_user_prm_data_len) {
      return fail(m.line, owner + std::to_string(m.prm.length) +
                              " bytes of user parameters and the station's " +
                              std::to_string(gsd_.user_prm.length) +
                              " pass Max_User_Prm_Data_Len " +
                              std::to_string(gsd_.max_user_prm_data_len));
    }
  }
  return true;
}

bool Reader::resolve_texts() {
  for (size_t i = 0; i < gsd_.prm_definitions.size(); ++i) {
    PrmDefinition& d = gsd_.prm_definitions[i];
    if (!d.prm_text_ref) continue;
    const auto found = std::find_if(gsd_.prm_texts.begin(), gsd_.prm_texts.end(),
                                    [&](const PrmText& t) { return t.number == *d.prm_text_ref; });
    if (found == gsd_.prm_texts.end()) {
      return fail(prm_text_ref_lines_[i], "Prm_Text_Ref = " + std::to_string(*d.prm_text_ref) +
                                              ": no PrmText " + std::to_string(*d.prm_text_ref));
    }
    d.texts = static_cast<int>(found - gsd_.prm_texts.begin());
  }
  return true;
}

bool Reader::finish_station_layout() {
  const size_t limit = gsd_.max_user_prm_data_len;
  if (station_ext_) return finish_layout(gsd_.user_prm, "", limit, "Max_User_Prm_Data_Len");
  // Without the extended keywords the station's part is User_Prm_Data, zeros up to its length.
  const auto data = seen_.find("user_prm_data");
  const auto len = seen_.find("user_prm_data_len");
  size_t length = gsd_.user_prm_data.size();
  if (len != seen_.end()) {
    if (length > gsd_.user_prm_data_len) {
      return fail(data->second.line, "User_Prm_Data has " + std::to_string(length) +
                                         " bytes, User_Prm_Data_Len says " +
                                         std::to_string(gsd_.user_prm_data_len));
    }
    length = gsd_.user_prm_data_len;
  }
  if (length > limit) {
    const int line = len != seen_.end() ? len->second.line : data->second.line;
    return fail(line, "User_Prm_Data_Len " + std::to_string(length) +
                          " passes Max_User_Prm_Data_Len " + std::to_string(limit));
  }
  gsd_.user_prm.length = length;
  if (!gsd_.user_prm_data.empty())
    gsd_.user_prm.consts.push_back(PrmConst{data->second.line, 0, gsd_.user_prm_data});
  return true;
}

bool Reader::finish_layout(PrmLayout& layout, const std::string& owner, size_t limit,
                           const std::string& limit_name) {
  size_t length = 0;
  for (const PrmConst& c : layout.consts) {
    const size_t end = c.offset + c.bytes.size();
    if (end > limit) {
      return fail(c.line, owner + "Ext_User_Prm_Data_Const(" + std::to_string(c.offset) +
                              "): " + passes(c.offset, end, limit_name, limit));
    }
    length = std::max(length, end);
  }
  // Which parameter holds each bit, so that two never share one.
  std::vector<int> holder(limit * 8, -1);
  for (PrmRef& r : layout.refs) {
    const std::string name =
        "Ext_User_Prm_Data_Ref(" + std::to_string(r.offset) + ") = " + std::to_string(r.number);
    const auto found = std::find_if(gsd_.prm_definitions.begin(), gsd_.prm_definitions.end(),
                                    [&](const PrmDefinition& d) { return d.number == r.number; });
    if (found == gsd_.prm_definitions.end())
      return fail(r.line, owner + name + ": no ExtUserPrmData " + std::to_string(r.number));
    r.definition = static_cast<size_t>(found - gsd_.prm_definitions.begin());
    const PrmDefinition& d = *found;
    const size_t end = r.offset + prm_size(d.type);
    if (end > limit)
      return fail(r.line, owner + name + ": " + passes(r.offset, end, limit_name, limit));
    const uint8_t mask = prm_mask(d);
    for (size_t byte = r.offset; byte < end; ++byte) {
      for (unsigned bit = 0; bit < 8; ++bit) {
        if (!(mask & (1u << bit))) continue;
        int& h = holder[byte * 8 + bit];
        if (h >= 0) {
          const PrmDefinition& other = gsd_.prm_definitions[static_cast<size_t>(h)];
          return fail(r.line, owner + name + " (" + quoted(d.name) + "): byte " +
                                  std::to_string(byte) + " bit " + std::to_string(bit) +
                                  " is ExtUserPrmData " + std::to_string(other.number) + "'s (" +
                                  quoted(other.name) + ") already");
        }
        h = static_cast<int>(r.definition);
      }
    }
    length = std::max(length, end);
  }
  layout.length = length;
  return true;
}

}  // namespace gsd
