// SPDX-License-Identifier: Apache-2.0
// The GSD reader: each logical line read in the block it stands in. Keywords are compared
// without case; a keyword the reader has no use for is kept in the record it stands in.
#include "gsd/reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "fdl/dp_codes.h"
#include "fdl/io_lengths.h"
#include "gsd/cursor.h"
#include "gsd/hex.h"
#include "gsd/latin1.h"
#include "gsd/lines.h"
#include "gsd/prm_values.h"
#include "gsd/station_keywords.h"

namespace gsd {
namespace {

// The last offset a constant or a parameter may start at: a Set_Prm carries 237 user bytes.
constexpr int64_t kMaxOffset =
    static_cast<int64_t>(fdl::dp::kMaxPrmLen - fdl::dp::kPrmStandardLen) - 1;

struct BlockWords {
  const char* open;
  const char* close;
};
constexpr BlockWords kBlocks[] = {
    {"Module", "EndModule"}, {"PrmText", "EndPrmText"}, {"ExtUserPrmData", "EndExtUserPrmData"}};

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_opener(const Statement& s) {
  return s.has_value && !s.has_argument &&
         std::any_of(std::begin(kBlocks), std::end(kBlocks),
                     [&](const BlockWords& b) { return same_keyword(s.keyword, b.open); });
}

// The block a closing line ends, or nullptr.
const BlockWords* closed_by(const Statement& s) {
  if (s.has_value) return nullptr;
  for (const BlockWords& b : kBlocks)
    if (same_keyword(s.text, b.close)) return &b;
  return nullptr;
}

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string keyword_as_written(const Statement& s) {
  return s.has_argument ? s.keyword + "(" + s.argument + ")" : s.keyword;
}

int physical_lines(std::string_view text) {
  const auto breaks = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return text.empty() || text.back() == '\n' ? breaks : breaks + 1;
}

}  // namespace

Reader::Reader(std::string_view file, Gsd& gsd, std::string& error)
    : file_(file), gsd_(gsd), error_(error) {
  gsd_ = Gsd{};
  gsd_.file = file_;
}

bool Reader::fail(int line, const std::string& what) {
  error_ = file_ + ":" + std::to_string(line) + ": " + latin1_to_utf8(what);
  return false;
}

bool Reader::read(std::string_view text) {
  for (const Line& line : logical_lines(text)) {
    Statement s;
    std::string why;
    if (!split_statement(line, s, why)) return fail(line.number, why);
    bool ok = true;
    switch (block_) {
      case Block::none:
        ok = station_line(s);
        break;
      case Block::module:
        ok = module_line(s);
        break;
      case Block::prm_text:
        ok = prm_text_line(s);
        break;
      case Block::definition:
        ok = definition_line(s);
        break;
    }
    if (!ok) return false;
  }
  last_line_ = std::max(1, physical_lines(text));
  return finish();
}

std::string Reader::block_name() const {
  switch (block_) {
    case Block::module:
      return "Module " + quoted(gsd_.modules.back().name);
    case Block::prm_text:
      return "PrmText " + std::to_string(gsd_.prm_texts.back().number);
    case Block::definition:
      return "ExtUserPrmData " + std::to_string(gsd_.prm_definitions.back().number) + " (" +
             quoted(gsd_.prm_definitions.back().name) + ")";
    case Block::none:
      break;
  }
  return "";
}

bool Reader::placed_right(const Statement& s) {
  struct Place {
    const char* keyword;
    const char* block;
  };
  constexpr Place kPlaces[] = {{"Text", "PrmText"},
                               {"Prm_Text_Ref", "ExtUserPrmData"},
                               {"Ext_Module_Prm_Data_Len", "Module"}};
  for (const Place& p : kPlaces)
    if (same_keyword(s.keyword, p.keyword))
      return fail(s.line, keyword_as_written(s) + " outside " + p.block);
  return true;
}

bool Reader::remember(const Statement& s) {
  const auto [at, fresh] = seen_.try_emplace(lower_case(s.keyword), Seen{s.line, s.value});
  if (fresh || at->second.value == s.value) return true;
  return fail(s.line, s.keyword + " = " + s.value + " differs from line " +
                          std::to_string(at->second.line) + "'s " + at->second.value);
}

bool Reader::station_line(const Statement& s) {
  if (!s.has_value) {
    if (const BlockWords* b = closed_by(s)) return fail(s.line, s.text + " without " + b->open);
    if (same_keyword(s.text, "#Profibus_DP")) return true;
    if (!is_letter(s.text[0]) && s.text[0] != '#')
      return fail(s.line, quoted(s.text) + " is no keyword");
    gsd_.other.push_back({s.line, s.text, ""});
    return true;
  }
  const std::string& k = s.keyword;
  if (same_keyword(k, "Module")) return open_module(s);
  if (same_keyword(k, "PrmText")) return open_prm_text(s);
  if (same_keyword(k, "ExtUserPrmData")) return open_definition(s);
  if (same_keyword(k, "Ext_User_Prm_Data_Const")) {
    station_ext_ = true;
    return read_const(s, gsd_.user_prm);
  }
  if (same_keyword(k, "Ext_User_Prm_Data_Ref")) {
    station_ext_ = true;
    return read_ref(s, gsd_.user_prm);
  }
  if (!placed_right(s)) return false;
  if (!s.has_argument && same_keyword(k, "User_Prm_Data")) {
    Cursor cursor(s.value);
    if (!cursor.bytes(gsd_.user_prm_data) || !cursor.at_end())
      return fail(s.line, "User_Prm_Data: " + quoted(s.value) + " is no byte list");
    return remember(s);
  }
  if (!s.has_argument) {
    std::string why;
    switch (read_station_keyword(gsd_, k, s.value, why)) {
      case KeywordResult::wrong:
        return fail(s.line, why);
      case KeywordResult::read:
        return remember(s);
      case KeywordResult::unknown:
        break;
    }
  }
  gsd_.other.push_back({s.line, keyword_as_written(s), s.value});
  return true;
}

bool Reader::open_module(const Statement& s) {
  Module m;
  m.line = s.line;
  Cursor cursor(s.value);
  if (!cursor.quoted(m.name)) return fail(s.line, "Module: a name in double quotes expected");
  const std::string name = "Module " + quoted(m.name);
  if (cursor.at_end()) return fail(s.line, name + " has no configuration bytes");
  const std::string bytes(cursor.rest());
  if (!cursor.bytes(m.config) || !cursor.at_end())
    return fail(s.line, name + ": " + quoted(bytes) + " is no byte list");
  for (const Module& other : gsd_.modules)
    if (other.name == m.name)
      return fail(s.line, name + " again (first on line " + std::to_string(other.line) + ")");
  if (m.config.size() > fdl::dp::kMaxCfgLen) {
    return fail(s.line, name + ": " + std::to_string(m.config.size()) +
                            " configuration bytes, a Chk_Cfg carries " +
                            std::to_string(fdl::dp::kMaxCfgLen));
  }
  fdl::IoLengths lengths;
  if (!fdl::io_lengths(m.config, lengths))
    return fail(s.line,
                name + ": the configuration check refuses its bytes " + hex_bytes(m.config));
  m.in_len = lengths.in;
  m.out_len = lengths.out;
  gsd_.modules.push_back(std::move(m));
  block_ = Block::module;
  block_line_ = s.line;
  return true;
}

bool Reader::module_line(const Statement& s) {
  Module& m = gsd_.modules.back();
  if (!s.has_value) {
    if (same_keyword(s.text, "EndModule")) {
      block_ = Block::none;
      return true;
    }
    if (closed_by(s)) return fail(s.line, s.text + " inside " + block_name());
    int64_t reference = 0;
    if (whole_number(s.text, reference)) {
      if (m.reference) return fail(s.line, block_name() + ": a second reference number");
      m.reference = static_cast<uint32_t>(reference);
      return true;
    }
    m.other.push_back({s.line, s.text, ""});
    return true;
  }
  if (is_opener(s)) {
    return fail(s.line,
                block_name() + " of line " + std::to_string(block_line_) + " has no EndModule");
  }
  if (!s.has_argument && same_keyword(s.keyword, "Ext_Module_Prm_Data_Len")) {
    int64_t n = 0;
    if (!whole_number(s.value, n) || n > kMaxOffset + 1) {
      return fail(s.line, block_name() + ": Ext_Module_Prm_Data_Len " + quoted(s.value) +
                              " is no length 0 to " + std::to_string(kMaxOffset + 1));
    }
    m.ext_module_prm_data_len = static_cast<uint16_t>(n);
    return true;
  }
  if (same_keyword(s.keyword, "Ext_User_Prm_Data_Const")) return read_const(s, m.prm);
  if (same_keyword(s.keyword, "Ext_User_Prm_Data_Ref")) return read_ref(s, m.prm);
  if (!placed_right(s)) return false;
  m.other.push_back({s.line, keyword_as_written(s), s.value});
  return true;
}

bool Reader::open_prm_text(const Statement& s) {
  int64_t number = 0;
  if (s.has_argument || !whole_number(s.value, number) || number > 0xFFFF)
    return fail(s.line, "PrmText: " + quoted(s.value) + " is no number 0 to 65535");
  for (const PrmText& other : gsd_.prm_texts) {
    if (other.number == number) {
      return fail(s.line, "PrmText " + std::to_string(number) + " again (first on line " +
                              std::to_string(other.line) + ")");
    }
  }
  gsd_.prm_texts.push_back(PrmText{s.line, static_cast<uint32_t>(number), {}});
  block_ = Block::prm_text;
  block_line_ = s.line;
  return true;
}

bool Reader::prm_text_line(const Statement& s) {
  PrmText& t = gsd_.prm_texts.back();
  if (!s.has_value && same_keyword(s.text, "EndPrmText")) {
    block_ = Block::none;
    return true;
  }
  if (is_opener(s)) {
    return fail(s.line,
                block_name() + " of line " + std::to_string(block_line_) + " has no EndPrmText");
  }
  if (!s.has_value || !s.has_argument || !same_keyword(s.keyword, "Text"))
    return fail(s.line,
                quoted(s.text) + " in " + block_name() + ", which holds Text(n) lines only");
  const std::string name = "Text(" + s.argument + ")";
  PrmText::Entry entry;
  if (!whole_number(s.argument, entry.value, true))
    return fail(s.line, name + ": the value is no number");
  Cursor cursor(s.value);
  if (!cursor.quoted(entry.text) || !cursor.at_end())
    return fail(s.line, name + ": a text in double quotes expected");
  for (const PrmText::Entry& other : t.texts)
    if (other.value == entry.value) return fail(s.line, name + " again in " + block_name());
  t.texts.push_back(std::move(entry));
  return true;
}

bool Reader::open_definition(const Statement& s) {
  PrmDefinition d;
  d.line = s.line;
  Cursor cursor(s.value);
  int64_t number = 0;
  if (s.has_argument || !cursor.number(number) || number > 0xFFFF)
    return fail(s.line, "ExtUserPrmData: " + quoted(s.value) + " starts with no number 0 to 65535");
  d.number = static_cast<uint32_t>(number);
  const std::string name = "ExtUserPrmData " + std::to_string(number);
  if (!cursor.quoted(d.name) || !cursor.at_end())
    return fail(s.line, name + ": a name in double quotes expected after the number");
  for (const PrmDefinition& other : gsd_.prm_definitions) {
    if (other.number == d.number)
      return fail(s.line, name + " again (first on line " + std::to_string(other.line) + ")");
  }
  gsd_.prm_definitions.push_back(std::move(d));
  prm_text_ref_lines_.push_back(0);
  block_ = Block::definition;
  block_line_ = s.line;
  return true;
}

bool Reader::definition_line(const Statement& s) {
  PrmDefinition& d = gsd_.prm_definitions.back();
  if (!s.has_value) {
    if (same_keyword(s.text, "EndExtUserPrmData")) return close_definition(s, d);
    if (closed_by(s)) return fail(s.line, s.text + " inside " + block_name());
    if (d.type_line != 0) {
      return fail(s.line, block_name() + " has its data type on line " +
                              std::to_string(d.type_line) + " already");
    }
    return read_type_line(s, d);
  }
  if (is_opener(s)) {
    return fail(s.line, block_name() + " of line " + std::to_string(block_line_) +
                            " has no EndExtUserPrmData");
  }
  int64_t n = 0;
  if (!s.has_argument && same_keyword(s.keyword, "Prm_Text_Ref")) {
    if (!whole_number(s.value, n) || n > 0xFFFF)
      return fail(s.line, "Prm_Text_Ref: " + quoted(s.value) + " is no number 0 to 65535");
    d.prm_text_ref = static_cast<uint32_t>(n);
    prm_text_ref_lines_.back() = s.line;
    return true;
  }
  for (const auto& [keyword, flag] :
       {std::pair{"Changeable", &d.changeable}, {"Visible", &d.visible}}) {
    if (!s.has_argument && same_keyword(s.keyword, keyword)) {
      if (!whole_number(s.value, n) || n > 1)
        return fail(s.line, std::string(keyword) + ": " + quoted(s.value) + " is neither 0 nor 1");
      *flag = n == 1;
      return true;
    }
  }
  if (!placed_right(s)) return false;
  d.other.push_back({s.line, keyword_as_written(s), s.value});
  return true;
}

bool Reader::read_type_line(const Statement& s, PrmDefinition& d) {
  Cursor cursor(s.text);
  std::string word;
  const std::string no_type = quoted(s.text) + " is no data type line";
  if (!cursor.word(word)) return fail(s.line, no_type);
  int64_t first = 0, last = 0;
  if (same_keyword(word, "Bit")) {
    if (!cursor.take('(') || !cursor.number(first) || !cursor.take(')'))
      return fail(s.line, no_type);
    if (first > 7) return fail(s.line, "Bit(" + std::to_string(first) + "): a bit is 0 to 7");
    d.type = PrmType::bit;
    last = first;
  } else if (same_keyword(word, "BitArea")) {
    if (!cursor.take('(') || !cursor.number(first) || !cursor.take('-') || !cursor.number(last) ||
        !cursor.take(')'))
      return fail(s.line, no_type);
    const std::string area = "BitArea(" + std::to_string(first) + "-" + std::to_string(last) + ")";
    if (first > 7 || last > 7)
      return fail(s.line, area + ": bits are 0 to 7 (the area lies in one byte)");
    if (first > last) return fail(s.line, area + ": the first bit comes after the last");
    d.type = PrmType::bit_area;
  } else if (!whole_type_named(word, d.type)) {
    return fail(s.line, quoted(word) +
                            " is no data type (Bit, BitArea, Unsigned8, Unsigned16, Unsigned32, "
                            "Signed8, Signed16, Signed32)");
  }
  d.first_bit = static_cast<uint8_t>(first);
  d.last_bit = static_cast<uint8_t>(last);
  d.type_line = s.line;
  const std::string type = prm_type_text(d);
  if (!cursor.number(d.default_value, true))
    return fail(s.line, type + ": a default value expected, not " + quoted(cursor.rest()));
  d.min_value = type_min(d);
  d.max_value = type_max(d);
  if (!cursor.at_end()) {
    int64_t value = 0;
    const std::string values(cursor.rest());
    if (!cursor.number(value, true))
      return fail(s.line, type + ": " + quoted(values) + " is no range or list of values");
    if (cursor.take('-')) {
      d.min_value = value;
      if (!cursor.number(d.max_value, true))
        return fail(s.line, type + ": " + quoted(values) + " is no range or list of values");
      if (d.min_value > d.max_value)
        return fail(s.line, "range " + prm_values_text(d) + ": the first value passes the last");
    } else {
      d.allowed.push_back(value);
      while (cursor.take(',')) {
        if (!cursor.number(value, true))
          return fail(s.line, type + ": " + quoted(values) + " is no range or list of values");
        d.allowed.push_back(value);
      }
    }
    if (!cursor.at_end())
      return fail(s.line, type + ": " + quoted(cursor.rest()) + " after the allowed values");
  }
  const auto fits = [&](int64_t v) { return v >= type_min(d) && v <= type_max(d); };
  const bool all_fit = d.allowed.empty() ? fits(d.min_value) && fits(d.max_value)
                                         : std::all_of(d.allowed.begin(), d.allowed.end(), fits);
  if (!all_fit) {
    return fail(s.line, (d.allowed.empty() ? "range " + prm_values_text(d) + " does not fit "
                                           : "values " + prm_values_text(d) + " do not fit ") +
                            type + " (" + std::to_string(type_min(d)) + "-" +
                            std::to_string(type_max(d)) + ")");
  }
  return true;
}

bool Reader::close_definition(const Statement& s, PrmDefinition& d) {
  if (d.type_line == 0) return fail(s.line, block_name() + " has no data type line");
  if (!prm_allows(d, d.default_value)) {
    return fail(d.type_line, block_name() + ": default " + std::to_string(d.default_value) +
                                 (d.allowed.empty() ? " is outside " : " is not one of ") +
                                 prm_values_text(d));
  }
  block_ = Block::none;
  return true;
}

bool Reader::read_const(const Statement& s, PrmLayout& layout) {
  PrmConst c;
  c.line = s.line;
  int64_t offset = 0;
  const std::string name = "Ext_User_Prm_Data_Const(" + s.argument + ")";
  if (!s.has_argument || !whole_number(s.argument, offset) || offset > kMaxOffset) {
    return fail(s.line, name + ": the offset is no number 0 to " + std::to_string(kMaxOffset));
  }
  c.offset = static_cast<size_t>(offset);
  Cursor cursor(s.value);
  if (!cursor.bytes(c.bytes) || !cursor.at_end())
    return fail(s.line, name + ": " + quoted(s.value) + " is no byte list");
  layout.consts.push_back(std::move(c));
  return true;
}

bool Reader::read_ref(const Statement& s, PrmLayout& layout) {
  PrmRef r;
  r.line = s.line;
  int64_t offset = 0, number = 0;
  const std::string name = "Ext_User_Prm_Data_Ref(" + s.argument + ")";
  if (!s.has_argument || !whole_number(s.argument, offset) || offset > kMaxOffset) {
    return fail(s.line, name + ": the offset is no number 0 to " + std::to_string(kMaxOffset));
  }
  if (!whole_number(s.value, number) || number > 0xFFFF)
    return fail(s.line, name + ": " + quoted(s.value) + " is no ExtUserPrmData number");
  r.offset = static_cast<size_t>(offset);
  r.number = static_cast<uint32_t>(number);
  layout.refs.push_back(r);
  return true;
}

bool parse_gsd(std::string_view text, std::string_view file, Gsd& gsd, std::string& error) {
  Reader reader(file, gsd, error);
  return reader.read(text);
}

bool read_gsd_file(const std::string& path, Gsd& gsd, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    gsd = Gsd{};
    error = path + ": cannot read it";
    return false;
  }
  return parse_gsd(text, path, gsd, error);
}

}  // namespace gsd
