/* SPDX-License-Identifier: Apache-2.0 */
// The class-2 master's PDUs, for tests and the simulated master: Initiate, Read, Write,
// Data_Transport, Idle and Abort as bytes, and the slave's answers taken apart. They travel in
// SRDs (DpMaster::srd): to the resource manager at SAP 49 first, then to the connection's SAP.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fdl/class2_codes.h"

namespace fdl::c2 {

using Bytes = std::vector<uint8_t>;

struct InitiateParams {
  uint16_t send_timeout = 300;  // 10 ms units: 3 s
  uint16_t features = kFeaturesSupported;
  uint16_t profile_features = 0;
  uint16_t profile_ident = 0;
  uint8_t s_type = kAddrApi;
  Bytes s_addr{0, 0};  // API, SCL
  uint8_t d_type = kAddrApi;
  Bytes d_addr{0, 0};
};

Bytes initiate_request(const InitiateParams& params);
Bytes read_request(uint8_t slot, uint8_t index, uint8_t length);
Bytes write_request(uint8_t slot, uint8_t index, std::span<const uint8_t> data);
Bytes transport_request(uint8_t slot, uint8_t index, std::span<const uint8_t> data);
Bytes idle_request();
Bytes abort_request(uint8_t subnet, uint8_t instance_reason);

// The resource manager's answer: the connection's SAP; false when the bytes are none.
bool parse_rm_answer(std::span<const uint8_t> pdu, uint8_t& sap);

// What a response PDU is.
enum class Answer : uint8_t { none, positive, negative, abort };
struct Response {
  Answer answer = Answer::none;
  uint8_t function = 0;  // without the error flag
  Bytes body;            // positive: the PDU after Function_Num; negative: decode, codes
                         // 1 and 2; abort: Subnet, Instance_Reason_Code
};
Response parse_response(std::span<const uint8_t> pdu);

}  // namespace fdl::c2
