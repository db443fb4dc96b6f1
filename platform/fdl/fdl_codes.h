/* SPDX-License-Identifier: Apache-2.0 */
// The frame control byte: request and response function codes, FCB and FCV.
#pragma once

#include <cstdint>

namespace fdl {

inline constexpr uint8_t kFcRequest = 0x40;  // frame type: request (else response/acknowledge)
inline constexpr uint8_t kFcFcb = 0x20;      // frame count bit (requests)
inline constexpr uint8_t kFcFcv = 0x10;      // frame count bit valid (requests)
inline constexpr uint8_t kFcCodeMask = 0x0F;

// Request function codes (low four bits of a request's FC).
enum class RequestCode : uint8_t {
  time_event = 0x0,
  sda_low = 0x3,
  sdn_low = 0x4,
  sda_high = 0x5,
  sdn_high = 0x6,
  msrd = 0x7,
  fdl_status = 0x9,
  srd_low = 0xC,
  srd_high = 0xD,
  ident = 0xE,
  lsap_status = 0xF,
};

// Response function codes (low four bits of a response's FC; bits 4 and 5, the station type,
// are 00 for a slave).
enum class ResponseCode : uint8_t {
  ok = 0x0,   // positive acknowledge
  ue = 0x1,   // user error
  rr = 0x2,   // no resource for the data
  rs = 0x3,   // SAP not activated
  dl = 0x8,   // response data, low priority
  nr = 0x9,   // no response data
  dh = 0xA,   // response data, high priority
  rdl = 0xC,  // response data low, no resource for the sent data
  rdh = 0xD,  // response data high, no resource for the sent data
};

inline constexpr uint8_t request_fc(RequestCode code, bool fcb, bool fcv) {
  return static_cast<uint8_t>(kFcRequest | (fcb ? kFcFcb : 0) | (fcv ? kFcFcv : 0) |
                              static_cast<uint8_t>(code));
}

}  // namespace fdl
