// SPDX-License-Identifier: Apache-2.0
#include "fdldump/class2_text.h"

#include <cstdio>

#include "fdl/class2_codes.h"
#include "fdldump/dp_fields.h"

namespace fdldump {
namespace {

using namespace fdl::c2;

struct Named {
  uint8_t value;
  const char* name;
};

constexpr Named kFunctions[] = {
    {kIdle, "C2_Idle"},
    {kDataTransport, "C2_Data_Transport"},
    {kResourceManager, "C2_Resource"},
    {kInitiate, "C2_Initiate"},
    {kAbort, "C2_Abort"},
    {kRead, "C2_Read"},
    {kWrite, "C2_Write"},
};

constexpr const char* kSubnets[] = {"no information", "local", "remote"};
constexpr const char* kInstances[] = {"FDL", "MSAC_C2", "user", "reserved"};
constexpr const char* kMsac2Reasons[] = {"",
                                         "ABT_SE sequence error",
                                         "ABT_FE invalid request",
                                         "ABT_TO timeout",
                                         "ABT_RE invalid response",
                                         "ABT_IV invalid service",
                                         "ABT_STO Send_Timeout too small",
                                         "ABT_IA invalid addresses",
                                         "ABT_OC waiting for the confirmation"};

std::string format(const char* pattern, unsigned a, unsigned b = 0, unsigned c = 0,
                   unsigned d = 0) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, pattern, a, b, c, d);
  return buffer;
}

unsigned u16_at(std::span<const uint8_t> d, size_t at) {
  return unsigned(d[at] << 8 | d[at + 1]);
}

// S_Type S_Len D_Type D_Len and the two addresses, from at.
std::vector<std::string> address_fields(std::span<const uint8_t> d, size_t at) {
  if (d.size() < at + 4) return {};
  const size_t s_len = d[at + 1], d_len = d[at + 3];
  const size_t from = at + 4;
  const std::span<const uint8_t> s =
      d.subspan(std::min(from, d.size()), std::min(s_len, d.size() - std::min(from, d.size())));
  const size_t d_from = std::min(from + s_len, d.size());
  const std::span<const uint8_t> dst = d.subspan(d_from, std::min(d_len, d.size() - d_from));
  return {format("    source type %u, %u bytes: ", d[at], unsigned(s_len)) + hex(s),
          format("    destination type %u, %u bytes: ", d[at + 2], unsigned(d_len)) + hex(dst)};
}

std::vector<std::string> initiate_fields(bool request, std::span<const uint8_t> d) {
  std::vector<std::string> out;
  const size_t addresses = request ? kInitAddresses - 4 : kResAddresses - 4;
  if (d.size() < addresses) return out;
  if (request)
    out.push_back(format("    Send_Timeout %u ms", u16_at(d, kInitSendTimeout) * 10));
  else
    out.push_back(format("    Max_Len_Data_Unit %u", d[1]));
  const size_t features = request ? kInitFeatures : 2;
  out.push_back(format("    Features_Supported %02X %02X, Profile_Features_Supported %02X %02X",
                       d[features], d[features + 1], d[features + 2], d[features + 3]) +
                format(", Profile_Ident_Number 0x%04X", u16_at(d, features + 4)));
  for (const std::string& line : address_fields(d, addresses)) out.push_back(line);
  return out;
}

std::vector<std::string> abort_fields(std::span<const uint8_t> d) {
  if (d.size() < kAbortLen) return {};
  const uint8_t code = d[2];
  const unsigned instance = (code >> 4) & 3u;
  const unsigned reason = code & kReasonMask;
  std::string reason_text = format("reason %u", reason);
  if (instance == 1 && reason < std::size(kMsac2Reasons) && reason != 0)
    reason_text += std::string(" ") + kMsac2Reasons[reason];
  return {std::string("    Subnet ") + (d[1] < std::size(kSubnets) ? kSubnets[d[1]] : "reserved") +
          ", instance " + kInstances[instance] + ", " + reason_text};
}

}  // namespace

bool class2_sap(uint8_t sap) {
  return sap <= kSapResourceManager && sap >= sap_of(kMaxConnections);
}

std::string class2_service(std::span<const uint8_t> pdu) {
  if (pdu.empty()) return "C2_Poll";
  const uint8_t function = pdu[0] & static_cast<uint8_t>(~kErrorFlag);
  const bool error = (pdu[0] & kErrorFlag) != 0;
  for (const Named& f : kFunctions)
    if (f.value == function) return std::string(f.name) + (error ? " error" : "");
  return "C2";
}

std::vector<std::string> class2_fields(const std::string& service, bool request,
                                       std::span<const uint8_t> d) {
  if (service == "C2_Initiate") return initiate_fields(request, d);
  if (service == "C2_Abort") return abort_fields(d);
  if (service == "C2_Resource" && d.size() >= kRmAnswerLen)
    return {format("    connection SAP %u, reserved for %u ms", d[1], u16_at(d, 2) * 10)};
  if (service.ends_with(" error") && d.size() >= 4)
    return {format("    Function_Num %02X, Error_Decode %02X, Error_Code_1 %02X, Error_Code_2 %02X",
                   d[0], d[1], d[2], d[3])};
  const bool with_header =
      service == "C2_Read" || service == "C2_Write" || service == "C2_Data_Transport";
  if (with_header && d.size() >= kHeaderLen)
    return {format("    slot %u, index %u, length %u", d[1], d[2], d[3])};
  return {};
}

}  // namespace fdldump
