// SPDX-License-Identifier: Apache-2.0
// The FDL responder: which request gets which treatment, the frame count and the reply bytes.
#include "fdl/fdl_station.h"

#include <algorithm>

#include "fdl/bounded_copy.h"

namespace fdl {
namespace {

enum class Handling : uint8_t { ignore, srd, sdn, status, refuse };

// By request function code.
constexpr Handling kHandling[16] = {
    Handling::ignore,  // 0x0 time event / clock value
    Handling::ignore,  // 0x1
    Handling::ignore,  // 0x2
    Handling::refuse,  // 0x3 SDA low
    Handling::sdn,     // 0x4 SDN low
    Handling::refuse,  // 0x5 SDA high
    Handling::sdn,     // 0x6 SDN high
    Handling::refuse,  // 0x7 MSRD
    Handling::ignore,  // 0x8
    Handling::status,  // 0x9 FDL status
    Handling::ignore,  // 0xA
    Handling::ignore,  // 0xB
    Handling::srd,     // 0xC SRD low
    Handling::srd,     // 0xD SRD high
    Handling::refuse,  // 0xE ident
    Handling::refuse,  // 0xF LSAP status
};

Request request_of(const Telegram& t, Service service) {
  return Request{service,
                 t.sa,
                 t.has_dsap ? t.dsap : kDefaultSap,
                 t.has_ssap ? t.ssap : kDefaultSap,
                 t.da == kBroadcast,
                 t.data()};
}

}  // namespace

bool Reply::append(std::span<const uint8_t> bytes) {
  if (bytes.size() > data.size() - len) return false;
  len = static_cast<uint8_t>(len + copy_bounded(bytes, std::span(data).subspan(len)));
  return true;
}

void FdlStation::reset(uint8_t address) {
  address_ = address;
  for (Initiator& initiator : initiators_) {
    initiator.fcb_valid = false;
    initiator.reply_len = 0;
  }
}

std::span<const uint8_t> FdlStation::handle(const Telegram& t, SapUser& user) {
  if (t.type == FrameType::sc || t.type == FrameType::sd4) return {};
  if ((t.fc & kFcRequest) == 0) return {};
  const Handling handling = kHandling[t.fc & kFcCodeMask];
  if (handling == Handling::ignore) return {};
  if (t.da == kBroadcast && handling != Handling::sdn) return {};
  if (handling == Handling::sdn) {
    user.serve(request_of(t, Service::sdn));
    return {};
  }

  Initiator& initiator = initiators_[t.sa];
  const bool fcv = (t.fc & kFcFcv) != 0;
  const bool fcb = (t.fc & kFcFcb) != 0;
  if (fcv && initiator.fcb_valid && initiator.fcb == fcb) {
    return {initiator.reply.data(), initiator.reply_len};
  }
  // The status request starts the frame count afresh; any other request, even one with FCV
  // clear, sets the FCB that the initiator's next request must toggle.
  initiator.fcb_valid = handling != Handling::status;
  initiator.fcb = fcb;
  switch (handling) {
    case Handling::status:
      initiator.reply_len = encode_status(t, initiator.reply);
      break;
    case Handling::refuse:
      initiator.reply_len = encode_reply(t, Reply::of(ResponseCode::rs), initiator.reply);
      break;
    default:
      initiator.reply_len =
          encode_reply(t, user.serve(request_of(t, Service::srd)), initiator.reply);
      break;
  }
  return {initiator.reply.data(), initiator.reply_len};
}

size_t FdlStation::encode_reply(const Telegram& request, const Reply& reply,
                                std::span<uint8_t> out) const {
  Telegram t;
  if (reply.len == 0 && (reply.code == ResponseCode::ok || reply.code == ResponseCode::dl)) {
    t.type = FrameType::sc;
    return encode(t, out);
  }
  // Response data goes back between the same SAPs, swapped; a bare code has no data field.
  const bool with_data = reply.len > 0;
  t.type = with_data ? FrameType::sd2 : FrameType::sd1;
  t.da = request.sa;
  t.sa = address_;
  t.fc = static_cast<uint8_t>(reply.code);
  t.has_dsap = with_data && request.has_ssap;
  t.has_ssap = with_data && request.has_dsap;
  t.dsap = request.ssap;
  t.ssap = request.dsap;
  t.du_len = static_cast<uint8_t>(copy_bounded(head(reply.data, reply.len), t.du));
  return encode(t, out);
}

// The FDL status of a slave: station type 00, state OK.
size_t FdlStation::encode_status(const Telegram& request, std::span<uint8_t> out) const {
  Telegram t;
  t.type = FrameType::sd1;
  t.da = request.sa;
  t.sa = address_;
  t.fc = static_cast<uint8_t>(ResponseCode::ok);
  return encode(t, out);
}

}  // namespace fdl
