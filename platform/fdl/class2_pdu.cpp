// SPDX-License-Identifier: Apache-2.0
// Class-2 request PDUs of a master and the decoding of the slave's answers.
#include "fdl/class2_pdu.h"

#include <algorithm>

namespace fdl::c2 {
namespace {

void put_u16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

Bytes with_data(uint8_t function, uint8_t slot, uint8_t index, std::span<const uint8_t> data) {
  Bytes pdu(kHeaderLen + data.size());
  pdu[0] = function;
  pdu[1] = slot;
  pdu[2] = index;
  pdu[3] = static_cast<uint8_t>(data.size());
  std::copy(data.begin(), data.end(), pdu.begin() + kHeaderLen);
  return pdu;
}

}  // namespace

Bytes initiate_request(const InitiateParams& p) {
  Bytes pdu = {kInitiate, 0, 0, 0};
  put_u16(pdu, p.send_timeout);
  put_u16(pdu, p.features);
  put_u16(pdu, p.profile_features);
  put_u16(pdu, p.profile_ident);
  for (const uint8_t byte : {p.s_type, static_cast<uint8_t>(p.s_addr.size()), p.d_type,
                             static_cast<uint8_t>(p.d_addr.size())})
    pdu.push_back(byte);
  for (const uint8_t byte : p.s_addr) pdu.push_back(byte);
  for (const uint8_t byte : p.d_addr) pdu.push_back(byte);
  return pdu;
}

Bytes read_request(uint8_t slot, uint8_t index, uint8_t length) {
  return {kRead, slot, index, length};
}

Bytes write_request(uint8_t slot, uint8_t index, std::span<const uint8_t> data) {
  return with_data(kWrite, slot, index, data);
}

Bytes transport_request(uint8_t slot, uint8_t index, std::span<const uint8_t> data) {
  return with_data(kDataTransport, slot, index, data);
}

Bytes idle_request() {
  return {kIdle, 0};
}

Bytes abort_request(uint8_t subnet, uint8_t instance_reason) {
  return {kAbort, subnet, instance_reason};
}

bool parse_rm_answer(std::span<const uint8_t> pdu, uint8_t& sap) {
  if (pdu.size() < kRmAnswerLen || pdu[0] != kResourceManager) return false;
  sap = pdu[1];
  return true;
}

Response parse_response(std::span<const uint8_t> pdu) {
  Response r;
  if (pdu.empty()) return r;
  r.function = pdu[0] & static_cast<uint8_t>(~kErrorFlag);
  r.body.assign(pdu.begin() + 1, pdu.end());
  if (pdu[0] == kAbort && pdu.size() >= kAbortLen)
    r.answer = Answer::abort;
  else if ((pdu[0] & kErrorFlag) != 0 && pdu.size() >= kHeaderLen)
    r.answer = Answer::negative;
  else
    r.answer = Answer::positive;
  return r;
}

}  // namespace fdl::c2
