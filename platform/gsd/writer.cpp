// SPDX-License-Identifier: Apache-2.0
// Writes a plain slave's GSD file: the keywords a master's configuration tool needs, in the
// order device files keep them, byte lists continued over lines of 16.
#include "gsd/writer.h"

#include <algorithm>
#include <span>

#include "fdl/dp_codes.h"
#include "fdl/io_lengths.h"
#include "gsd/hex.h"

namespace gsd {
namespace {

constexpr size_t kMaxName = 32;
constexpr size_t kBytesPerLine = 16;

bool fit_text(const char* keyword, const std::string& text, std::string& error) {
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == '"';
  });
  if (!text.empty() && text.size() <= kMaxName && plain) return true;
  error = std::string(keyword) + ": 1 to 32 characters without '\"' or control characters";
  return false;
}

std::string flag(bool on) {
  return on ? "1" : "0";
}

class Writer {
 public:
  void line(const std::string& keyword, const std::string& value) {
    text_ += keyword;
    text_.append(keyword.size() < 24 ? 24 - keyword.size() : 1, ' ');
    text_ += "= " + value + "\n";
  }
  void number(const std::string& keyword, unsigned value) { line(keyword, std::to_string(value)); }
  void quoted(const std::string& keyword, const std::string& value) {
    line(keyword, "\"" + value + "\"");
  }
  // 0x13,0x23 over lines of kBytesPerLine, each but the last ending in '\'.
  static std::string bytes(std::span<const uint8_t> bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (i > 0) out += (i % kBytesPerLine == 0) ? ", \\\n    " : ",";
      out += "0x" + hex_byte(bytes[i]);
    }
    return out;
  }
  void raw(const std::string& text) { text_ += text; }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

bool check(const PlainSlave& slave, fdl::IoLengths& lengths, std::string& error) {
  if (!fit_text("Vendor_Name", slave.vendor_name, error) ||
      !fit_text("Model_Name", slave.model_name, error) ||
      !fit_text("Revision", slave.revision, error) || !fit_text("Module", slave.module_name, error))
    return false;
  if (slave.config.empty() || slave.config.size() > fdl::dp::kMaxCfgLen ||
      !fdl::io_lengths(slave.config, lengths))
    return error = "the configuration check refuses " + hex_bytes(slave.config), false;
  if (slave.user_prm.size() > fdl::dp::kMaxPrmLen - fdl::dp::kPrmStandardLen)
    return error = "more than 237 bytes of user parameters", false;
  if (slave.max_diag_data_len < fdl::dp::kDiagStandardLen ||
      slave.max_diag_data_len > fdl::dp::kMaxDataUnit)
    return error = "Max_Diag_Data_Len: 6 to 244", false;
  if (slave.dpv1.c1_max_data_len > fdl::dp::kDpv1MaxData ||
      slave.dpv1.c2_max_data_len > fdl::dp::kDpv1MaxData)
    return error = "C1_Max_Data_Len and C2_Max_Data_Len: 0 to 240", false;
  if (slave.baud_rates.empty()) return error = "no baud rate", false;
  for (const BaudRate& rate : slave.baud_rates) {
    if (std::none_of(kBaudNames.begin(), kBaudNames.end(),
                     [&](const BaudName& b) { return b.baud == rate.baud; }))
      return error = "baud rate " + std::to_string(rate.baud) + " has no GSD keyword", false;
  }
  return true;
}

void write_baud_rates(const PlainSlave& slave, Writer& w) {
  for (const bool tsdr : {false, true}) {
    for (const BaudName& b : kBaudNames) {
      const auto rate = std::find_if(slave.baud_rates.begin(), slave.baud_rates.end(),
                                     [&](const BaudRate& r) { return r.baud == b.baud; });
      if (rate == slave.baud_rates.end()) continue;
      if (tsdr) {
        w.number(std::string("MaxTsdr_") + b.name, rate->max_tsdr);
      } else {
        w.line(std::string(b.name) + "_supp", "1");
      }
    }
  }
}

void write_dpv1(const PlainSlave& slave, Writer& w) {
  const Dpv1& d = slave.dpv1;
  if (!d.slave) return;
  w.raw("; DP-V1\n");
  w.line("DPV1_Slave", "1");
  w.line("C1_Read_Write_supp", flag(d.c1_read_write_supp));
  w.number("C1_Max_Data_Len", d.c1_max_data_len);
  w.number("C1_Response_Timeout", d.c1_response_timeout);
  w.line("C2_Read_Write_supp", flag(d.c2_read_write_supp));
  if (d.c2_read_write_supp) {
    w.number("C2_Max_Data_Len", d.c2_max_data_len);
    w.number("C2_Response_Timeout", d.c2_response_timeout);
    w.number("C2_Max_Count_Channels", d.c2_max_count_channels);
    w.number("Max_Initiate_PDU_Length", d.max_initiate_pdu_length);
  }
  w.line("WD_Base_1ms_supp", flag(d.wd_base_1ms_supp));
  w.line("Check_Cfg_Mode", flag(d.check_cfg_mode));
  const Alarms& a = slave.alarms;
  const std::pair<const char*, const Alarms::Type*> types[] = {
      {"Diagnostic", &a.diagnostic}, {"Process", &a.process},
      {"Pull_Plug", &a.pull_plug},   {"Status", &a.status},
      {"Update", &a.update},         {"Manufacturer_Specific", &a.manufacturer_specific}};
  for (const auto& [name, type] : types) {
    w.line(std::string(name) + "_Alarm_supp", flag(type->supp));
    if (type->required) w.line(std::string(name) + "_Alarm_required", "1");
  }
  w.line("Extra_Alarm_SAP_supp", flag(a.extra_alarm_sap_supp));
  w.number("Alarm_Sequence_Mode_Count", a.alarm_sequence_mode_count);
  w.line("Alarm_Type_Mode_supp", flag(a.alarm_type_mode_supp));
}

}  // namespace

bool write_plain_gsd(const PlainSlave& slave, std::string& text, std::string& error) {
  fdl::IoLengths lengths;
  if (!check(slave, lengths, error)) return false;
  Writer w;
  w.raw("; Device description of \"" + slave.model_name + "\", a plain DP slave.\n#Profibus_DP\n");
  w.number("GSD_Revision", 3);
  w.quoted("Vendor_Name", slave.vendor_name);
  w.quoted("Model_Name", slave.model_name);
  w.quoted("Revision", slave.revision);
  w.line("Ident_Number", "0x" + hex_byte(static_cast<uint8_t>(slave.ident_number >> 8)) +
                             hex_byte(static_cast<uint8_t>(slave.ident_number)));
  w.number("Protocol_Ident", 0);
  w.number("Station_Type", 0);
  w.number("FMS_supp", 0);
  w.quoted("Hardware_Release", slave.revision);
  w.quoted("Software_Release", slave.revision);
  write_baud_rates(slave, w);
  w.number("Redundancy", 0);
  w.number("Repeater_Ctrl_Sig", 0);
  w.number("24V_Pins", 0);
  w.line("Freeze_Mode_supp", flag(slave.freeze_mode_supp));
  w.line("Sync_Mode_supp", flag(slave.sync_mode_supp));
  w.number("Auto_Baud_supp", 0);
  w.number("Set_Slave_Add_supp", 0);
  w.number("Min_Slave_Intervall", 1);
  w.number("Slave_Family", 0);
  w.number("Modular_Station", 0);
  w.number("Max_Module", 1);
  w.number("Max_Input_Len", lengths.in);
  w.number("Max_Output_Len", lengths.out);
  w.number("Max_Data_Len", lengths.in + lengths.out);
  w.number("Max_Diag_Data_Len", slave.max_diag_data_len);
  w.line("Fail_Safe", flag(slave.fail_safe));
  const auto prm_len = static_cast<unsigned>(slave.user_prm.size());
  w.number("Max_User_Prm_Data_Len", prm_len);
  w.number("User_Prm_Data_Len", prm_len);
  if (prm_len > 0) {
    w.line("User_Prm_Data", Writer::bytes(slave.user_prm));
    w.line("Ext_User_Prm_Data_Const(0)", Writer::bytes(slave.user_prm));
  }
  write_dpv1(slave, w);
  w.raw("; The slave's configuration, one module\n");
  w.raw("Module = \"" + slave.module_name + "\" " + Writer::bytes(slave.config) + "\n");
  w.raw("1\nEndModule\n");
  text = w.take();
  return true;
}

}  // namespace gsd
