// SPDX-License-Identifier: Apache-2.0
// The one-value keywords as tables: each names its field and the values it takes.
#include "gsd/station_keywords.h"

#include <span>
#include <string>

#include "fdl/dp_codes.h"
#include "gsd/cursor.h"
#include "gsd/statement.h"

namespace gsd {
namespace {

constexpr int64_t kMaxIo = static_cast<int64_t>(fdl::dp::kMaxDataUnit);
constexpr int64_t kMaxUserPrm =
    static_cast<int64_t>(fdl::dp::kMaxPrmLen - fdl::dp::kPrmStandardLen);
constexpr int64_t kMaxDpv1Data = static_cast<int64_t>(fdl::dp::kDpv1MaxData);

struct NumberKeyword {
  const char* name;
  int64_t min, max;
  uint16_t& (*field)(Gsd&);
};

struct FlagKeyword {
  const char* name;
  bool& (*field)(Gsd&);
};

struct TextKeyword {
  const char* name;
  std::string& (*field)(Gsd&);
};

const NumberKeyword kNumbers[] = {
    {"GSD_Revision", 0, 0xFF, [](Gsd& g) -> uint16_t& { return g.gsd_revision; }},
    {"Ident_Number", 0, 0xFFFF, [](Gsd& g) -> uint16_t& { return g.ident_number; }},
    {"Protocol_Ident", 0, 0xFF, [](Gsd& g) -> uint16_t& { return g.protocol_ident; }},
    {"Station_Type", 0, 0xFF, [](Gsd& g) -> uint16_t& { return g.station_type; }},
    {"Min_Slave_Intervall", 0, 0xFFFF, [](Gsd& g) -> uint16_t& { return g.min_slave_intervall; }},
    {"Max_Module", 1, kMaxIo, [](Gsd& g) -> uint16_t& { return g.max_module; }},
    {"Max_Input_Len", 0, kMaxIo, [](Gsd& g) -> uint16_t& { return g.max_input_len; }},
    {"Max_Output_Len", 0, kMaxIo, [](Gsd& g) -> uint16_t& { return g.max_output_len; }},
    {"Max_Data_Len", 0, 2 * kMaxIo, [](Gsd& g) -> uint16_t& { return g.max_data_len; }},
    {"Max_Diag_Data_Len", static_cast<int64_t>(fdl::dp::kDiagStandardLen), kMaxIo,
     [](Gsd& g) -> uint16_t& { return g.max_diag_data_len; }},
    {"Max_User_Prm_Data_Len", 0, kMaxUserPrm,
     [](Gsd& g) -> uint16_t& { return g.max_user_prm_data_len; }},
    {"User_Prm_Data_Len", 0, kMaxUserPrm, [](Gsd& g) -> uint16_t& { return g.user_prm_data_len; }},
    {"C1_Max_Data_Len", 0, kMaxDpv1Data,
     [](Gsd& g) -> uint16_t& { return g.dpv1.c1_max_data_len; }},
    {"C1_Response_Timeout", 0, 0xFFFF,
     [](Gsd& g) -> uint16_t& { return g.dpv1.c1_response_timeout; }},
    {"C2_Max_Data_Len", 0, kMaxDpv1Data,
     [](Gsd& g) -> uint16_t& { return g.dpv1.c2_max_data_len; }},
    {"C2_Response_Timeout", 0, 0xFFFF,
     [](Gsd& g) -> uint16_t& { return g.dpv1.c2_response_timeout; }},
    {"C2_Max_Count_Channels", 0, 0xFF,
     [](Gsd& g) -> uint16_t& { return g.dpv1.c2_max_count_channels; }},
    {"Max_Initiate_PDU_Length", 0, 0xFF,
     [](Gsd& g) -> uint16_t& { return g.dpv1.max_initiate_pdu_length; }},
    {"Alarm_Sequence_Mode_Count", 0, 0xFF,
     [](Gsd& g) -> uint16_t& { return g.alarms.alarm_sequence_mode_count; }},
};

const FlagKeyword kFlags[] = {
    {"Freeze_Mode_supp", [](Gsd& g) -> bool& { return g.freeze_mode_supp; }},
    {"Sync_Mode_supp", [](Gsd& g) -> bool& { return g.sync_mode_supp; }},
    {"Auto_Baud_supp", [](Gsd& g) -> bool& { return g.auto_baud_supp; }},
    {"Set_Slave_Add_supp", [](Gsd& g) -> bool& { return g.set_slave_add_supp; }},
    {"Modular_Station", [](Gsd& g) -> bool& { return g.modular_station; }},
    {"Fail_Safe", [](Gsd& g) -> bool& { return g.fail_safe; }},
    {"DPV1_Slave", [](Gsd& g) -> bool& { return g.dpv1.slave; }},
    {"C1_Read_Write_supp", [](Gsd& g) -> bool& { return g.dpv1.c1_read_write_supp; }},
    {"C1_Read_Write_required", [](Gsd& g) -> bool& { return g.dpv1.c1_read_write_required; }},
    {"C2_Read_Write_supp", [](Gsd& g) -> bool& { return g.dpv1.c2_read_write_supp; }},
    {"C2_Read_Write_required", [](Gsd& g) -> bool& { return g.dpv1.c2_read_write_required; }},
    {"WD_Base_1ms_supp", [](Gsd& g) -> bool& { return g.dpv1.wd_base_1ms_supp; }},
    {"Check_Cfg_Mode", [](Gsd& g) -> bool& { return g.dpv1.check_cfg_mode; }},
    {"Diagnostic_Alarm_supp", [](Gsd& g) -> bool& { return g.alarms.diagnostic.supp; }},
    {"Process_Alarm_supp", [](Gsd& g) -> bool& { return g.alarms.process.supp; }},
    {"Pull_Plug_Alarm_supp", [](Gsd& g) -> bool& { return g.alarms.pull_plug.supp; }},
    {"Status_Alarm_supp", [](Gsd& g) -> bool& { return g.alarms.status.supp; }},
    {"Update_Alarm_supp", [](Gsd& g) -> bool& { return g.alarms.update.supp; }},
    {"Manufacturer_Specific_Alarm_supp",
     [](Gsd& g) -> bool& { return g.alarms.manufacturer_specific.supp; }},
    {"Diagnostic_Alarm_required", [](Gsd& g) -> bool& { return g.alarms.diagnostic.required; }},
    {"Process_Alarm_required", [](Gsd& g) -> bool& { return g.alarms.process.required; }},
    {"Pull_Plug_Alarm_required", [](Gsd& g) -> bool& { return g.alarms.pull_plug.required; }},
    {"Status_Alarm_required", [](Gsd& g) -> bool& { return g.alarms.status.required; }},
    {"Update_Alarm_required", [](Gsd& g) -> bool& { return g.alarms.update.required; }},
    {"Manufacturer_Specific_Alarm_required",
     [](Gsd& g) -> bool& { return g.alarms.manufacturer_specific.required; }},
    {"Extra_Alarm_SAP_supp", [](Gsd& g) -> bool& { return g.alarms.extra_alarm_sap_supp; }},
    {"Alarm_Type_Mode_supp", [](Gsd& g) -> bool& { return g.alarms.alarm_type_mode_supp; }},
};

const TextKeyword kTexts[] = {
    {"Vendor_Name", [](Gsd& g) -> std::string& { return g.vendor_name; }},
    {"Model_Name", [](Gsd& g) -> std::string& { return g.model_name; }},
    {"Revision", [](Gsd& g) -> std::string& { return g.revision; }},
    {"Hardware_Release", [](Gsd& g) -> std::string& { return g.hardware_release; }},
    {"Software_Release", [](Gsd& g) -> std::string& { return g.software_release; }},
};

template <typename Table>
const Table* find(std::span<const Table> table, std::string_view keyword) {
  for (const Table& entry : table)
    if (same_keyword(entry.name, keyword)) return &entry;
  return nullptr;
}

bool read_number(std::string_view keyword, std::string_view value, int64_t min, int64_t max,
                 int64_t& n, std::string& why) {
  if (!whole_number(value, n))
    return why = std::string(keyword) + ": \"" + std::string(value) + "\" is no number", false;
  if (n < min || n > max) {
    why = std::string(keyword) + ": " + std::string(value) + " is outside " + std::to_string(min) +
          "-" + std::to_string(max);
    return false;
  }
  return true;
}

bool read_flag(std::string_view keyword, std::string_view value, bool& flag, std::string& why) {
  int64_t n = 0;
  if (!whole_number(value, n) || n > 1)
    return why = std::string(keyword) + ": \"" + std::string(value) + "\" is neither 0 nor 1",
           false;
  flag = n == 1;
  return true;
}

// <rate>_supp and MaxTsdr_<rate>.
KeywordResult read_baud_keyword(Gsd& gsd, std::string_view keyword, std::string_view value,
                                std::string& why) {
  constexpr std::string_view kSupp = "_supp", kMaxTsdr = "MaxTsdr_";
  for (size_t i = 0; i < kBaudNames.size(); ++i) {
    const std::string rate = kBaudNames[i].name;
    if (same_keyword(keyword, rate + std::string(kSupp))) {
      return read_flag(keyword, value, gsd.baud_rates[i].supported, why) ? KeywordResult::read
                                                                         : KeywordResult::wrong;
    }
    if (same_keyword(keyword, std::string(kMaxTsdr) + rate)) {
      int64_t n = 0;
      if (!read_number(keyword, value, 0, 0xFFFF, n, why)) return KeywordResult::wrong;
      gsd.baud_rates[i].max_tsdr = static_cast<uint16_t>(n);
      return KeywordResult::read;
    }
  }
  return KeywordResult::unknown;
}

}  // namespace

KeywordResult read_station_keyword(Gsd& gsd, std::string_view keyword, std::string_view value,
                                   std::string& why) {
  if (const NumberKeyword* k = find<NumberKeyword>(kNumbers, keyword)) {
    int64_t n = 0;
    if (!read_number(k->name, value, k->min, k->max, n, why)) return KeywordResult::wrong;
    k->field(gsd) = static_cast<uint16_t>(n);
    return KeywordResult::read;
  }
  if (const FlagKeyword* k = find<FlagKeyword>(kFlags, keyword)) {
    return read_flag(k->name, value, k->field(gsd), why) ? KeywordResult::read
                                                         : KeywordResult::wrong;
  }
  if (const TextKeyword* k = find<TextKeyword>(kTexts, keyword)) {
    Cursor cursor(value);
    if (!cursor.quoted(k->field(gsd)) || !cursor.at_end()) {
      why = std::string(k->name) + ": a text in double quotes expected, not " + std::string(value);
      return KeywordResult::wrong;
    }
    return KeywordResult::read;
  }
  return read_baud_keyword(gsd, keyword, value, why);
}

}  // namespace gsd
