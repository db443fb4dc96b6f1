// SPDX-License-Identifier: Apache-2.0
// The class-2 connections: the resource manager, Initiate and its checks, the services on an
// open connection, the send timeout and Abort.
#include "fdl/dp_class2.h"

#include <algorithm>

#include "fdl/bounded_copy.h"

namespace fdl {
namespace {

using namespace c2;

Reply ack() {
  return Reply::of(ResponseCode::dl);
}
Reply refused() {
  return Reply::of(ResponseCode::rs);
}
Reply with_data(std::span<const uint8_t> data) {
  Reply reply = Reply::of(ResponseCode::dl);
  reply.append(data);
  return reply;
}

uint16_t u16_at(std::span<const uint8_t> pdu, size_t at) {
  return static_cast<uint16_t>(pdu[at] << 8 | pdu[at + 1]);
}

bool address_ok(uint8_t type, uint8_t len) {
  return (type == kAddrApi && len == kAddrApiLen) ||
         (type == kAddrNetwork && len >= kAddrNetworkMinLen);
}

// The checks of an Initiate request, in order, each with the reason the slave aborts with. The
// slave is the connection's end: it routes to no other network, so the destination address
// must be of type 0.
struct InitiateCheck {
  bool (*fails)(std::span<const uint8_t> pdu);
  uint8_t reason;
};
const InitiateCheck kInitiateChecks[] = {
    {[](auto pdu) { return pdu.size() < kMinInitiateLen; }, kAbtFe},
    {[](auto pdu) { return u16_at(pdu, kInitSendTimeout) > kMaxSendTimeout; }, kAbtFe},
    {[](auto pdu) { return u16_at(pdu, kInitSendTimeout) < kMinSendTimeout; }, kAbtSto},
    {[](auto pdu) { return !address_ok(pdu[kInitSType], pdu[kInitSLen]); }, kAbtIa},
    {[](auto pdu) { return pdu[kInitDType] != kAddrApi || pdu[kInitDLen] != kAddrApiLen; }, kAbtIa},
    {[](auto pdu) { return pdu.size() != kInitAddresses + pdu[kInitSLen] + pdu[kInitDLen]; },
     kAbtIa},
};

// 0 when the Initiate may open the connection, else the Abort's reason code.
uint8_t initiate_fault(std::span<const uint8_t> pdu) {
  for (const InitiateCheck& check : kInitiateChecks)
    if (check.fails(pdu)) return check.reason;
  return 0;
}

// The slave's answer: its own limits and features, the addresses of the request swapped.
size_t initiate_response(std::span<const uint8_t> pdu, std::span<uint8_t> out) {
  const uint8_t s_len = pdu[kInitSLen];
  const uint8_t d_len = pdu[kInitDLen];
  const std::span<const uint8_t> s_addr = pdu.subspan(kInitAddresses, s_len);
  const std::span<const uint8_t> d_addr = pdu.subspan(kInitAddresses + s_len, d_len);
  const uint8_t head[kResAddresses] = {kInitiate,
                                       kMaxLenDataUnit,
                                       static_cast<uint8_t>(kFeaturesSupported >> 8),
                                       static_cast<uint8_t>(kFeaturesSupported),
                                       0,
                                       0,
                                       0,
                                       0,
                                       pdu[kInitDType],
                                       d_len,
                                       pdu[kInitSType],
                                       s_len};
  size_t n = copy_bounded(head, out);
  n += copy_bounded(d_addr, out.subspan(n));
  n += copy_bounded(s_addr, out.subspan(n));
  return n;
}

}  // namespace

void Class2Connections::start(uint8_t count) {
  count_ = std::clamp<uint8_t>(count, 1, kMaxConnections);
  stop();
}

void Class2Connections::stop() {
  connections_.fill(Connection{});
}

bool Class2Connections::serves(uint8_t dsap) const {
  return dsap == kSapResourceManager ||
         (dsap < kSapResourceManager && dsap >= kSapResourceManager - count_);
}

uint8_t Class2Connections::open_count() const {
  return static_cast<uint8_t>(
      std::count_if(connections_.begin(), connections_.end(),
                    [](const Connection& c) { return c.state == State::open; }));
}

Class2Connections::Connection* Class2Connections::connection(uint8_t number) {
  if (number < 1 || number > count_) return nullptr;
  return &connections_[number - 1];
}

Reply Class2Connections::serve(const Request& request, uint64_t now_ms) {
  now_ms_ = now_ms;
  // Class-2 services are confirmed and come from a SAP of the master's.
  if (request.service != Service::srd || request.ssap == kDefaultSap) return refused();
  if (request.dsap == kSapResourceManager) return resource_manager(request);
  return on_connection(static_cast<uint8_t>(kSapResourceManager - request.dsap), request);
}

// A free connection is reserved for the master for a while; with none free the resource
// manager is not available (RS).
Reply Class2Connections::resource_manager(const Request& request) {
  for (uint8_t number = 1; number <= count_; ++number) {
    Connection& c = connections_[number - 1];
    if (c.state != State::free) continue;
    c = Connection{};
    c.state = State::reserved;
    c.master = request.sa;
    c.deadline_ms = now_ms_ + uint64_t{kReserveTime} * kSendTimeoutUnitMs;
    const uint8_t answer[kRmAnswerLen] = {kResourceManager, sap_of(number),
                                          static_cast<uint8_t>(kReserveTime >> 8),
                                          static_cast<uint8_t>(kReserveTime)};
    return with_data(answer);
  }
  return refused();
}

Reply Class2Connections::on_connection(uint8_t number, const Request& request) {
  Connection* c = connection(number);
  if (c == nullptr || c->state == State::free || request.sa != c->master) return refused();
  switch (c->state) {
    case State::reserved:
      return initiate(number, *c, request);
    case State::open:
      if (request.ssap != c->master_sap) return refused();
      c->deadline_ms = now_ms_ + c->timeout_ms;
      return open_service(number, *c, request);
    case State::free:
    case State::closing:
      break;
  }
  if (request.ssap != c->master_sap) return refused();
  // The Abort waiting for the master goes out as the answer to whatever it sends but its own.
  const bool own_abort = !request.data.empty() && request.data[0] == kAbort;
  const Reply reply = own_abort ? ack() : with_data(head(c->response, c->response_len));
  *c = Connection{};
  return reply;
}

// The reserved connection opens with an Initiate whose parameters the slave takes; any other
// request, or an Initiate it cannot take, is answered with an Abort at the master's next poll.
Reply Class2Connections::initiate(uint8_t number, Connection& c, const Request& request) {
  const std::span<const uint8_t> pdu = request.data;
  c.master_sap = request.ssap;
  const uint8_t fault = pdu.empty() || pdu[0] != kInitiate ? kAbtSe : initiate_fault(pdu);
  if (fault != 0) {
    close_with(c, kInstanceMsac2 | fault);
    return ack();
  }
  c.state = State::open;
  c.timeout_ms = u16_at(pdu, kInitSendTimeout) * kSendTimeoutUnitMs;
  c.deadline_ms = now_ms_ + c.timeout_ms;
  c.response_len = static_cast<uint8_t>(initiate_response(pdu, c.response));
  c.ready = true;
  port_.c2_initiate(
      C2Initiate{number, c.master, request.dsap, c.master_sap, pdu.subspan(kInitSendTimeout)});
  return ack();
}

// A poll fetches the response when it is there; a new request while one is being served is a
// sequence error.
Reply Class2Connections::open_service(uint8_t number, Connection& c, const Request& request) {
  const std::span<const uint8_t> pdu = request.data;
  if (pdu.empty()) {
    if (!c.ready) return ack();
    c.ready = false;
    return with_data(head(c.response, c.response_len));
  }
  if (pdu[0] == kAbort && pdu.size() >= kAbortLen) {
    const Connection closed = c;
    c = Connection{};
    tell_abort(number, closed, pdu[1], pdu[2], true);
    return ack();
  }
  if (c.pending || c.ready) {
    close_with(c, kInstanceMsac2 | kAbtSe);
    tell_abort(number, c, kSubnetNo, kInstanceMsac2 | kAbtSe, false);
    return ack();
  }
  return take_request(number, c, pdu);
}

Reply Class2Connections::take_request(uint8_t number, Connection& c, std::span<const uint8_t> pdu) {
  const uint8_t function = pdu[0];
  const bool header = pdu.size() >= kHeaderLen;
  const bool read = header && function == kRead && pdu.size() == kHeaderLen;
  const bool with_data = header && (function == kWrite || function == kDataTransport) &&
                         pdu[3] == pdu.size() - kHeaderLen;
  if (function == kIdle && pdu.size() == kIdleLen) {
    respond(c, pdu);
    return ack();
  }
  if (!read && !with_data) {
    const uint8_t reason = function == kInitiate ? kAbtSe : kAbtFe;
    close_with(c, kInstanceMsac2 | reason);
    tell_abort(number, c, kSubnetNo, kInstanceMsac2 | reason, false);
    return ack();
  }
  copy_bounded(pdu, c.header);
  c.pending = true;
  port_.c2_request(C2Request{number, function, pdu[1], pdu[2], pdu[3],
                             with_data ? pdu.subspan(kHeaderLen) : pdu.subspan(0, 0)});
  return ack();
}

void Class2Connections::respond(Connection& c, std::span<const uint8_t> pdu) {
  c.response_len = static_cast<uint8_t>(copy_bounded(pdu, c.response));
  c.pending = false;
  c.ready = true;
}

void Class2Connections::close_with(Connection& c, uint8_t instance_reason) {
  const uint8_t pdu[kAbortLen] = {kAbort, kSubnetNo, instance_reason};
  respond(c, pdu);
  c.state = State::closing;
  c.deadline_ms =
      now_ms_ + (c.timeout_ms != 0 ? c.timeout_ms : uint64_t{kReserveTime} * kSendTimeoutUnitMs);
}

void Class2Connections::tell_abort(uint8_t number, const Connection& c, uint8_t subnet,
                                   uint8_t instance_reason, bool by_master) {
  port_.c2_abort(C2Abort{number, c.master, subnet, instance_reason, by_master});
}

void Class2Connections::poll(uint64_t now_ms) {
  now_ms_ = now_ms;
  for (uint8_t number = 1; number <= count_; ++number) {
    Connection& c = connections_[number - 1];
    if (c.state == State::free || now_ms < c.deadline_ms) continue;
    const Connection expired = c;
    c = Connection{};
    if (expired.state == State::open)
      tell_abort(number, expired, kSubnetNo, kInstanceMsac2 | kAbtTo, false);
  }
}

// ---- The application's answers ----------------------------------------------------------------

void Class2Connections::answer(uint8_t number, std::span<const uint8_t> data) {
  Connection* c = connection(number);
  if (c == nullptr || c->state != State::open || !c->pending) return;
  std::array<uint8_t, kMaxPduLen> pdu{};
  copy_bounded(c->header, pdu);
  size_t n = 0;
  if (c->header[0] == kRead) n = std::min({data.size(), size_t{c->header[3]}, kMaxData});
  if (c->header[0] == kDataTransport) n = std::min(data.size(), kMaxData);
  if (c->header[0] != kWrite) pdu[3] = static_cast<uint8_t>(n);
  std::copy_n(data.begin(), n, pdu.begin() + kHeaderLen);
  respond(*c, head(pdu, kHeaderLen + n));
}

void Class2Connections::refuse(uint8_t number, uint8_t error_decode, uint8_t error_code_1,
                               uint8_t error_code_2) {
  Connection* c = connection(number);
  if (c == nullptr || c->state != State::open || !c->pending) return;
  const uint8_t pdu[] = {static_cast<uint8_t>(c->header[0] | kErrorFlag), error_decode,
                         error_code_1, error_code_2};
  respond(*c, pdu);
}

void Class2Connections::abort(uint8_t number, uint8_t reason_code) {
  Connection* c = connection(number);
  if (c == nullptr || c->state != State::open) return;
  const uint8_t instance_reason = kInstanceUser | (reason_code & kReasonMask);
  close_with(*c, instance_reason);
  tell_abort(number, *c, kSubnetNo, instance_reason, false);
}

}  // namespace fdl
