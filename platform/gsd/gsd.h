/* SPDX-License-Identifier: Apache-2.0 */
// A device's GSD file as records: what a master needs to parameterise and configure the slave,
// and what a simulated slave needs to behave as the device. Texts are kept as the file's
// ISO-8859-1 bytes (latin1.h turns them into UTF-8 for printing).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gsd {

// A keyword the reader has no use for, kept as written.
struct OtherKeyword {
  int line = 0;
  std::string keyword;  // with its "(argument)", if any
  std::string value;    // the text after '=', empty on a line without one
};

// PrmText = N ... EndPrmText: the texts of a parameter's values.
struct PrmText {
  struct Entry {
    int64_t value = 0;
    std::string text;
  };
  int line = 0;
  uint32_t number = 0;
  std::vector<Entry> texts;  // in the file's order
};

enum class PrmType : uint8_t {
  bit,
  bit_area,
  unsigned8,
  unsigned16,
  unsigned32,
  signed8,
  signed16,
  signed32
};

// ExtUserPrmData = N "name" ... EndExtUserPrmData: one user parameter's type and values.
struct PrmDefinition {
  int line = 0;       // of ExtUserPrmData
  int type_line = 0;  // of its data type line
  uint32_t number = 0;
  std::string name;
  PrmType type = PrmType::unsigned8;
  uint8_t first_bit = 0, last_bit = 0;  // Bit(n): n and n; BitArea(a-b): a and b
  int64_t default_value = 0;
  int64_t min_value = 0, max_value = 0;  // the range, when allowed is empty
  std::vector<int64_t> allowed;          // a list of allowed values instead of a range
  std::optional<uint32_t> prm_text_ref;
  int texts = -1;  // its PrmText: an index into Gsd::prm_texts, or -1
  bool changeable = true, visible = true;
  std::vector<OtherKeyword> other;
};

// Ext_User_Prm_Data_Const(offset) = bytes.
struct PrmConst {
  int line = 0;
  size_t offset = 0;
  std::vector<uint8_t> bytes;
};

// Ext_User_Prm_Data_Ref(offset) = N: ExtUserPrmData N stands at offset.
struct PrmRef {
  int line = 0;
  size_t offset = 0;
  uint32_t number = 0;
  size_t definition = 0;  // an index into Gsd::prm_definitions
};

// The user parameters of the station or of one module: length bytes, zero but for the
// constants, with the referenced parameters over them. Offsets count from the part's start.
struct PrmLayout {
  size_t length = 0;
  std::vector<PrmConst> consts;
  std::vector<PrmRef> refs;
};

// Module = "name" bytes ... EndModule.
struct Module {
  int line = 0;
  std::string name;
  std::vector<uint8_t> config;        // its configuration identifiers
  uint16_t in_len = 0, out_len = 0;   // the I/O bytes they announce
  std::optional<uint32_t> reference;  // the number on the line after Module
  std::optional<uint16_t> ext_module_prm_data_len;
  PrmLayout prm;  // its own part of the user parameters
  std::vector<OtherKeyword> other;
};

// The rates of the baud-rate keywords (9.6_supp, MaxTsdr_9.6, ...), slowest first.
struct BaudName {
  const char* name;  // as in the keywords
  uint32_t baud;
};
inline constexpr std::array<BaudName, 11> kBaudNames = {{{"9.6", 9600},
                                                         {"19.2", 19200},
                                                         {"31.25", 31250},
                                                         {"45.45", 45450},
                                                         {"93.75", 93750},
                                                         {"187.5", 187500},
                                                         {"500", 500000},
                                                         {"1.5M", 1500000},
                                                         {"3M", 3000000},
                                                         {"6M", 6000000},
                                                         {"12M", 12000000}}};

struct BaudRate {
  uint32_t baud = 0;
  bool supported = false;  // <rate>_supp
  uint16_t max_tsdr = 0;   // MaxTsdr_<rate>, in bit times
};

constexpr std::array<BaudRate, kBaudNames.size()> baud_table() {
  std::array<BaudRate, kBaudNames.size()> rates{};
  for (size_t i = 0; i < rates.size(); ++i) rates[i].baud = kBaudNames[i].baud;
  return rates;
}

// The DP-V1 keywords.
struct Dpv1 {
  bool slave = false;                    // DPV1_Slave
  bool c1_read_write_supp = false;       // C1_Read_Write_supp
  bool c1_read_write_required = false;   // C1_Read_Write_required
  uint16_t c1_max_data_len = 0;          // C1_Max_Data_Len
  uint16_t c1_response_timeout = 0;      // C1_Response_Timeout, in 10 ms
  bool c2_read_write_supp = false;       // C2_Read_Write_supp
  bool c2_read_write_required = false;   // C2_Read_Write_required
  uint16_t c2_max_data_len = 0;          // C2_Max_Data_Len
  uint16_t c2_response_timeout = 0;      // C2_Response_Timeout, in 10 ms
  uint16_t c2_max_count_channels = 0;    // C2_Max_Count_Channels
  uint16_t max_initiate_pdu_length = 0;  // Max_Initiate_PDU_Length
  bool wd_base_1ms_supp = false;         // WD_Base_1ms_supp
  bool check_cfg_mode = false;           // Check_Cfg_Mode
};

// The alarm keywords: <type>_Alarm_supp and <type>_Alarm_required, and the alarm modes.
struct Alarms {
  struct Type {
    bool supp = false, required = false;
  };
  Type diagnostic, process, pull_plug, status, update, manufacturer_specific;
  bool extra_alarm_sap_supp = false;       // Extra_Alarm_SAP_supp
  uint16_t alarm_sequence_mode_count = 0;  // Alarm_Sequence_Mode_Count
  bool alarm_type_mode_supp = false;       // Alarm_Type_Mode_supp
};

struct Gsd {
  std::string file;  // the name errors start with

  uint16_t gsd_revision = 0;
  std::string vendor_name, model_name, revision, hardware_release, software_release;
  uint16_t ident_number = 0;
  uint16_t protocol_ident = 0;
  uint16_t station_type = 0;  // 0: DP slave
  bool freeze_mode_supp = false, sync_mode_supp = false, auto_baud_supp = false,
       set_slave_add_supp = false;
  uint16_t min_slave_intervall = 0;  // in 100 us
  std::array<BaudRate, kBaudNames.size()> baud_rates = baud_table();

  bool modular_station = false;
  uint16_t max_module = 1;  // a compact station takes one module, whatever this says
  uint16_t max_input_len = 244, max_output_len = 244;
  uint16_t max_data_len = 488;  // absent: Max_Input_Len + Max_Output_Len
  uint16_t max_diag_data_len = 6;
  bool fail_safe = false;

  // User_Prm_Data_Len and User_Prm_Data as written; the station's part of the user parameters
  // is user_prm, made from them unless the file has Ext_User_Prm_Data_Const or _Ref outside
  // its modules.
  uint16_t user_prm_data_len = 0;
  std::vector<uint8_t> user_prm_data;
  uint16_t max_user_prm_data_len = 237;  // absent: what a Set_Prm can carry

  Dpv1 dpv1;
  Alarms alarms;

  std::vector<PrmText> prm_texts;
  std::vector<PrmDefinition> prm_definitions;
  PrmLayout user_prm;
  std::vector<Module> modules;  // in the file's order
  std::vector<OtherKeyword> other;
};

// Reads TEXT, the contents of a GSD file named FILE, into GSD. On a fault returns false with
// ERROR as "FILE:LINE: what is wrong" (UTF-8), and GSD holds what was read up to there.
bool parse_gsd(std::string_view text, std::string_view file, Gsd& gsd, std::string& error);

// Reads the GSD file at PATH; ERROR as parse_gsd's, or "PATH: cannot read it".
bool read_gsd_file(const std::string& path, Gsd& gsd, std::string& error);

}  // namespace gsd
