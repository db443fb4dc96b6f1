// SPDX-License-Identifier: Apache-2.0
#include "fdldump/telegram_text.h"

#include <cstdio>

#include "fdl/dp_codes.h"
#include "fdl/fdl_codes.h"
#include "fdldump/class2_text.h"
#include "fdldump/dp_fields.h"

namespace fdldump {
namespace {

using namespace fdl;

struct Named {
  uint8_t value;
  const char* name;
};

constexpr Named kRequestCodes[] = {
    {0x0, "Time_Event"}, {0x3, "SDA_low"}, {0x4, "SDN_low"},     {0x5, "SDA_high"},
    {0x6, "SDN_high"},   {0x7, "MSRD"},    {0x9, "FDL_Status"},  {0xC, "SRD_low"},
    {0xD, "SRD_high"},   {0xE, "Ident"},   {0xF, "LSAP_Status"},
};

constexpr Named kResponseCodes[] = {
    {0x0, "OK"}, {0x1, "UE"}, {0x2, "RR"},  {0x3, "RS"},  {0x8, "DL"},
    {0x9, "NR"}, {0xA, "DH"}, {0xC, "RDL"}, {0xD, "RDH"},
};

// Response FC bits 4 and 5: what kind of station answers.
constexpr const char* kStationTypes[] = {"slave", "master not ready", "master ready",
                                         "master in ring"};

constexpr Named kSapServices[] = {
    {dp::kSapAlarm, "Alarm_Ack"},
    {dp::kSapSetSlaveAdd, "Set_Slave_Add"},
    {dp::kSapRdInp, "Rd_Inp"},
    {dp::kSapRdOutp, "Rd_Outp"},
    {dp::kSapGlobalControl, "Global_Control"},
    {dp::kSapGetCfg, "Get_Cfg"},
    {dp::kSapSlaveDiag, "Slave_Diag"},
    {dp::kSapSetPrm, "Set_Prm"},
    {dp::kSapChkCfg, "Chk_Cfg"},
};

const char* name_in(std::span<const Named> table, uint8_t value, const char* otherwise) {
  for (const Named& entry : table)
    if (entry.value == value) return entry.name;
  return otherwise;
}

constexpr const char* kFrameTypes[] = {"SD1", "SD2", "SD3", "SD4", "SC"};

bool is_request(const Telegram& t) {
  return (t.fc & kFcRequest) != 0;
}

std::string text(const char* format, unsigned a, unsigned b = 0, unsigned c = 0) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

std::string fc_text(const Telegram& t) {
  const unsigned code = t.fc & kFcCodeMask;
  if (is_request(t))
    return text("FC=%02X req FCB=%u FCV=%u ", t.fc, (t.fc & kFcFcb) != 0, (t.fc & kFcFcv) != 0) +
           name_in(kRequestCodes, static_cast<uint8_t>(code), "reserved");
  return text("FC=%02X rsp ", t.fc) + kStationTypes[(t.fc >> 4) & 3] + " " +
         name_in(kResponseCodes, static_cast<uint8_t>(code), "reserved");
}

// The DP-V1 service a request or response on SAP 51 carries, by its Function_Num.
std::string dpv1_service(const Telegram& t) {
  if (t.du_len == 0) return "DPV1_Poll";
  const uint8_t function = t.du[0];
  const char* name = (function & 0x7F) == dp::kDpv1Read    ? "DPV1_Read"
                     : (function & 0x7F) == dp::kDpv1Write ? "DPV1_Write"
                                                           : "DPV1";
  return std::string(name) + ((function & dp::kDpv1ErrorFlag) != 0 ? " error" : "");
}

}  // namespace

std::string TelegramText::service_of(const Telegram& t) const {
  const bool request = is_request(t);
  if (t.has_dsap || t.has_ssap) {
    // A request names the slave's SAP as its destination; the answer as its source.
    const uint8_t sap = request ? t.dsap : t.ssap;
    if (sap == dp::kSapDpv1Class1) return dpv1_service(t);
    if (class2_sap(sap)) return class2_service(t.data());
    const char* name = name_in(kSapServices, sap, nullptr);
    return name != nullptr ? name : text("SAP %u", sap);
  }
  if (request) {
    const auto code = static_cast<RequestCode>(t.fc & kFcCodeMask);
    if (code == RequestCode::srd_low || code == RequestCode::srd_high) return "Data_Exchange";
    return name_in(kRequestCodes, static_cast<uint8_t>(code), "reserved");
  }
  return "";
}

std::string TelegramText::describe(const Telegram& t) {
  std::string out = kFrameTypes[static_cast<int>(t.type)];
  out.resize(4, ' ');
  if (t.type == FrameType::sc) {
    out += "ack";
  } else {
    out += text("DA=%u SA=%u ", t.da, t.sa);
    if (t.type == FrameType::sd4) return out + "token";
    out += fc_text(t);
  }
  std::string service = t.type == FrameType::sc ? "" : service_of(t);
  const bool answers = have_request_ && !is_request(t) &&
                       (t.type == FrameType::sc || (t.sa == request_.da && t.da == request_.sa));
  if (answers && service.empty()) service = request_service_;
  if (t.has_dsap || t.has_ssap) out += text(" DSAP=%u SSAP=%u", t.dsap, t.ssap);
  // A request without SAPs other than Data_Exchange is named by its FC already.
  const bool named_by_fc = is_request(t) && !t.has_dsap && service != "Data_Exchange";
  if (!service.empty() && !named_by_fc) out += "  " + service;
  if (t.du_len != 0) out += "  " + hex(t.data());
  const bool request = t.type != FrameType::sc && is_request(t);
  details_ = dp_fields(service, request, t.data());
  if (request) {
    have_request_ = true;
    request_ = t;
    request_service_ = service;
  }
  return out;
}

std::string TelegramText::line(std::span<const uint8_t> bytes) {
  details_.clear();
  Telegram t;
  const DecodeResult result = decode(bytes, t);
  if (result.status != DecodeStatus::complete || result.size != bytes.size())
    return "??? no telegram: " + hex(bytes);
  const bool from_initiator =
      t.type != FrameType::sc && (is_request(t) || t.type == FrameType::sd4);
  return std::string(from_initiator ? "M>S  " : "S>M  ") + describe(t);
}

}  // namespace fdldump
