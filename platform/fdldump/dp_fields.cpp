// SPDX-License-Identifier: Apache-2.0
#include "fdldump/dp_fields.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "fdl/dp_codes.h"
#include "fdl/dp_master.h"
#include "fdldump/class2_text.h"

namespace fdldump {
namespace {

using namespace fdl;

struct Bit {
  uint8_t mask;
  const char* name;
};

constexpr Bit kPrmStatus[] = {{0x08, "WD_On"},
                              {0x10, "Freeze_Req"},
                              {0x20, "Sync_Req"},
                              {0x40, "Unlock_Req"},
                              {0x80, "Lock_Req"}};
constexpr Bit kStatus1[] = {{0x01, "Station_Non_Existent"},
                            {0x02, "Station_Not_Ready"},
                            {0x04, "Cfg_Fault"},
                            {0x08, "Ext_Diag"},
                            {0x10, "Not_Supported"},
                            {0x20, "Invalid_Slave_Response"},
                            {0x40, "Prm_Fault"},
                            {0x80, "Master_Lock"}};
constexpr Bit kStatus2[] = {{0x01, "Prm_Req"},     {0x02, "Stat_Diag"}, {0x08, "WD_On"},
                            {0x10, "Freeze_Mode"}, {0x20, "Sync_Mode"}, {0x80, "Deactivated"}};
constexpr Bit kStatus3[] = {{0x80, "Ext_Diag_Overflow"}};
constexpr Bit kControl[] = {
    {0x02, "Clear_Data"}, {0x04, "Unfreeze"}, {0x08, "Freeze"}, {0x10, "Unsync"}, {0x20, "Sync"}};
constexpr const char* kIo[] = {"", "input", "output", "input/output"};
constexpr const char* kBlockKinds[] = {"device-related", "identifier-related", "channel-related",
                                       "revision"};
constexpr Bit kAlarmEnable[] = {{dp::kEnablePullPlugAlarm, "Pull_Plug"},
                                {dp::kEnableProcessAlarm, "Process"},
                                {dp::kEnableDiagnosticAlarm, "Diagnostic"},
                                {dp::kEnableManufacturerAlarm, "Manufacturer_Specific"},
                                {dp::kEnableStatusAlarm, "Status"},
                                {dp::kEnableUpdateAlarm, "Update"}};
constexpr const char* kAlarmTypes[] = {"",     "Diagnostic", "Process", "Pull",
                                       "Plug", "Status",     "Update"};

std::string format(const char* pattern, unsigned a, unsigned b = 0, unsigned c = 0,
                   unsigned d = 0) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, pattern, a, b, c, d);
  return buffer;
}

std::string bits(std::span<const Bit> table, uint8_t value) {
  std::string out = format("%02X", value);
  for (const Bit& bit : table)
    if ((value & bit.mask) != 0) out += std::string(" ") + bit.name;
  return out;
}

// "4 bytes input", "2 words output, consistent": one identifier's or length byte's data.
std::string size_text(unsigned count, bool words, const char* io, bool consistent) {
  return format("%u ", count) + (words ? "words " : "bytes ") + io +
         (consistent ? ", consistent" : "");
}

std::string alarm_type_text(uint8_t type) {
  if (type < std::size(kAlarmTypes) && type != 0) return kAlarmTypes[type];
  return type >= dp::kAlarmManufacturerFirst && type <= dp::kAlarmManufacturerLast
             ? format("Manufacturer_Specific %u", type)
             : format("reserved %u", type);
}

// Alarm_Type, Slot_Number and Alarm_Specifier, as an alarm block and Alarm_Ack carry them.
std::string alarm_text(uint8_t type, uint8_t slot, uint8_t specifier) {
  return alarm_type_text(type) +
         format(" alarm, slot %u, seq %u", slot, specifier >> dp::kAlarmSeqShift) +
         ((specifier & dp::kAlarmAddAck) != 0 ? ", Add_Ack" : "");
}

// A length byte of the special format: bits 0 to 5 the length - 1, bit 6 words, bit 7
// consistency over the whole length.
std::string length_text(uint8_t length_byte, const char* io) {
  return size_text((length_byte & 0x3Fu) + 1, (length_byte & 0x40) != 0, io,
                   (length_byte & 0x80) != 0);
}

std::vector<std::string> prm_fields(std::span<const uint8_t> d) {
  if (d.size() < dp::kPrmStandardLen) return {"    Set_Prm shorter than its 7 standard bytes"};
  std::vector<std::string> out = {
      "    Station_Status " + bits(kPrmStatus, d[dp::kPrmStationStatus]),
      format("    WD_Fact_1 %u, WD_Fact_2 %u: watchdog %u ms", d[dp::kPrmWdFact1],
             d[dp::kPrmWdFact2], d[dp::kPrmWdFact1] * d[dp::kPrmWdFact2] * dp::kWatchdogUnitMs),
      format("    min TSDR %u bit times, Ident_Number %04X, Group_Ident %02X", d[dp::kPrmMinTsdr],
             d[dp::kPrmIdentHigh] << 8 | d[dp::kPrmIdentLow], d[dp::kPrmGroupIdent])};
  if (d.size() > dp::kPrmStandardLen) {
    const uint8_t status_1 = d[dp::kPrmDpv1Status1];
    out.push_back("    user parameters " + hex(d.subspan(dp::kPrmStandardLen)) +
                  ((status_1 & dp::kDpv1Enable) != 0 ? " (DPV1_Status_1: DP-V1 enabled)" : ""));
  }
  if (d.size() > dp::kPrmDpv1Status3 && (d[dp::kPrmDpv1Status2] & dp::kEnableAnyAlarm) != 0)
    out.push_back("    alarms enabled " + bits(kAlarmEnable, d[dp::kPrmDpv1Status2]) +
                  format(", Alarm_Mode %u", d[dp::kPrmDpv1Status3] & dp::kAlarmModeMask));
  return out;
}

std::vector<std::string> diag_fields(std::span<const uint8_t> d) {
  SlaveDiag diag;
  if (!parse_diag(d, diag)) return {"    diagnosis shorter than its 6 standard bytes"};
  std::vector<std::string> out = {
      "    Station_Status_1 " + bits(kStatus1, diag.station_status_1),
      "    Station_Status_2 " + bits(kStatus2, diag.station_status_2),
      "    Station_Status_3 " + bits(kStatus3, diag.station_status_3),
      format(diag.master_add == dp::kNoMaster ? "    Master_Add none, Ident_Number %04X"
                                              : "    Master_Add %u, Ident_Number %04X",
             diag.master_add == dp::kNoMaster ? diag.ident_number : diag.master_add,
             diag.ident_number)};
  std::span<const uint8_t> blocks = diag.blocks;
  while (!blocks.empty()) {
    const uint8_t header = blocks[0];
    const unsigned kind = header >> 6;
    // A channel-related block is three bytes; the others give their length, header included.
    size_t size = kind == 2 ? 3 : kind == 3 ? 1 : header & 0x3Fu;
    if (size == 0 || size > blocks.size()) size = blocks.size();
    // A device-related block whose second byte has bit 7 clear is a DP-V1 alarm.
    const bool alarm = kind == 0 && size >= dp::kAlarmHeaderLen && (blocks[1] & 0x80) == 0;
    out.push_back(std::string("    ") +
                  (alarm ? alarm_text(blocks[1], blocks[2], blocks[3]) : kBlockKinds[kind]) +
                  " block: " + hex(blocks.subspan(0, size)));
    blocks = blocks.subspan(size);
  }
  return out;
}

std::vector<std::string> global_control_fields(std::span<const uint8_t> d) {
  if (d.size() < dp::kGlobalControlLen) return {};
  return {"    Control_Command " + bits(kControl, d[0]) + format(", Group_Select %02X", d[1])};
}

std::vector<std::string> set_slave_add_fields(std::span<const uint8_t> d) {
  if (d.size() < dp::kSsaHeaderLen) return {};
  return {format("    New_Slave_Address %u, Ident_Number %04X, No_Add_Chg %u", d[0],
                 d[1] << 8 | d[2], d[3])};
}

std::vector<std::string> alarm_ack_fields(std::span<const uint8_t> d) {
  if (d.size() >= 4 && (d[0] & dp::kDpv1ErrorFlag) != 0)
    return {format("    Function_Num %02X, Error_Decode %02X, Error_Code_1 %02X, Error_Code_2 %02X",
                   d[0], d[1], d[2], d[3])};
  if (d.size() < dp::kAlarmAckLen) return {};
  return {"    " + alarm_text(d[2], d[1], d[3])};
}

std::vector<std::string> dpv1_fields(std::span<const uint8_t> d) {
  if (d.size() >= 4 && (d[0] & dp::kDpv1ErrorFlag) != 0)
    return {format("    Function_Num %02X, Error_Decode %02X, Error_Code_1 %02X, Error_Code_2 %02X",
                   d[0], d[1], d[2], d[3])};
  if (d.size() < dp::kDpv1HeaderLen) return {};
  return {format("    Function_Num %02X, slot %u, index %u, length %u", d[0], d[1], d[2], d[3])};
}

}  // namespace

std::string hex(std::span<const uint8_t> bytes) {
  std::string out;
  for (uint8_t byte : bytes) {
    if (!out.empty()) out += ' ';
    out += format("%02X", byte);
  }
  return out;
}

std::vector<std::string> cfg_fields(std::span<const uint8_t> cfg) {
  std::vector<std::string> out;
  for (size_t i = 0; i < cfg.size();) {
    const uint8_t id = cfg[i++];
    const unsigned io = (id >> 4) & 3u;
    if (io != 0) {  // general format: bits 0 to 3 the length - 1, bit 6 words, bit 7 consistency
      out.push_back(format("    %02X: ", id) +
                    size_text((id & 0x0Fu) + 1, (id & 0x40) != 0, kIo[io], (id & 0x80) != 0));
      continue;
    }
    if (id == 0) {
      out.push_back("    00: empty slot");
      continue;
    }
    // Special format: length bytes follow (bits 6 and 7), then manufacturer data (bits 0 to 3).
    std::string line = format("    %02X: special format", id);
    const unsigned kind = id >> 6;
    const char* order[2] = {kind == 1 ? "input" : "output", "input"};
    for (unsigned n = 0; n < (kind == 3 ? 2u : kind != 0 ? 1u : 0u) && i < cfg.size(); ++n)
      line += ", " + length_text(cfg[i++], order[n]);
    const size_t manufacturer = std::min<size_t>(id & 0x0Fu, cfg.size() - i);
    if (manufacturer != 0) line += ", manufacturer data " + hex(cfg.subspan(i, manufacturer));
    i += manufacturer;
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> dp_fields(const std::string& service, bool request,
                                   std::span<const uint8_t> data) {
  if (service == "Set_Prm" && request) return prm_fields(data);
  if ((service == "Chk_Cfg" && request) || (service == "Get_Cfg" && !request))
    return cfg_fields(data);
  if (service == "Slave_Diag" && !request) return diag_fields(data);
  if (service == "Global_Control") return global_control_fields(data);
  if (service == "Set_Slave_Add") return set_slave_add_fields(data);
  if (service == "Alarm_Ack") return alarm_ack_fields(data);
  if (service.starts_with("DPV1_Read") || service.starts_with("DPV1_Write"))
    return dpv1_fields(data);
  if (service.starts_with("C2")) return class2_fields(service, request, data);
  return {};
}

}  // namespace fdldump
