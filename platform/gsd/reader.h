/* SPDX-License-Identifier: Apache-2.0 */
// The reader behind parse_gsd: the lines one by one, in the block they stand in (a module, a
// PrmText, an ExtUserPrmData or none), then the checks that need the whole file.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gsd/gsd.h"
#include "gsd/statement.h"

namespace gsd {

class Reader {
 public:
  Reader(std::string_view file, Gsd& gsd, std::string& error);
  bool read(std::string_view text);

 private:
  enum class Block { none, module, prm_text, definition };

  // The line a one-value keyword was first read on, and its value there.
  struct Seen {
    int line = 0;
    std::string value;
  };

  bool fail(int line, const std::string& what);

  bool station_line(const Statement& s);
  bool module_line(const Statement& s);
  bool prm_text_line(const Statement& s);
  bool definition_line(const Statement& s);

  bool open_module(const Statement& s);
  bool open_prm_text(const Statement& s);
  bool open_definition(const Statement& s);
  bool read_type_line(const Statement& s, PrmDefinition& def);
  bool close_definition(const Statement& s, PrmDefinition& def);
  bool read_const(const Statement& s, PrmLayout& layout);
  bool read_ref(const Statement& s, PrmLayout& layout);
  // False, with the error, for a keyword of a block outside it (Text, Prm_Text_Ref, ...).
  bool placed_right(const Statement& s);
  bool remember(const Statement& s);

  // reader_checks.cpp: after the last line.
  bool finish();
  bool finish_station_layout();
  bool finish_layout(PrmLayout& layout, const std::string& owner, size_t limit,
                     const std::string& limit_name);
  bool resolve_texts();
  std::string block_name() const;

  std::string file_;
  Gsd& gsd_;
  std::string& error_;
  Block block_ = Block::none;
  int block_line_ = 0;
  int last_line_ = 0;
  bool station_ext_ = false;             // Ext_User_Prm_Data_Const or _Ref outside the modules
  std::map<std::string, Seen> seen_;     // by keyword in lower case
  std::vector<int> prm_text_ref_lines_;  // by definition
};

}  // namespace gsd
