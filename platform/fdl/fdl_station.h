/* SPDX-License-Identifier: Apache-2.0 */
// The FDL responder of one station: function codes, FCB/FCV with the cached reply, and the
// hand-over of SRD and SDN requests to the user of the SAPs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fdl/fdl_codes.h"
#include "fdl/telegram.h"

namespace fdl {

inline constexpr uint8_t kDefaultSap = 0xFF;  // a request without DSAP (or without SSAP)

enum class Service : uint8_t { srd, sdn };

struct Request {
  Service service;
  uint8_t sa;      // the initiator
  uint8_t dsap;    // kDefaultSap when the request carries none
  uint8_t ssap;    // kDefaultSap when the request carries none
  bool broadcast;  // sent to DA 127
  std::span<const uint8_t> data;
};

// What the SAP user answers: a response code and the response data (none for a bare
// acknowledge, which goes out as the short acknowledge when it is OK or DL).
struct Reply {
  ResponseCode code = ResponseCode::dl;
  uint8_t len = 0;
  std::array<uint8_t, kMaxDu> data{};

  static Reply of(ResponseCode code) {
    Reply reply;
    reply.code = code;
    return reply;
  }
  // Appends bytes; false (nothing appended) when they do not fit.
  bool append(std::span<const uint8_t> bytes);
  bool append(uint8_t byte) { return append({&byte, 1}); }
};

class SapUser {
 public:
  // An SRD or an SDN for this station (or broadcast). The reply to an SDN is not sent.
  virtual Reply serve(const Request& request) = 0;

 protected:
  ~SapUser() = default;
};

class FdlStation {
 public:
  explicit FdlStation(uint8_t address = 0) : address_(address) {}

  // Takes a new address and forgets every initiator's frame count.
  void reset(uint8_t address);
  uint8_t address() const { return address_; }

  // Answers a telegram for this station or a broadcast: SRD and SDN go to the user, FDL status
  // is answered as a slave, SDA and the other requests that want a reply get RS, responses,
  // tokens and broadcasts that are no SDN get nothing. An SRD whose FCV is set and whose FCB
  // equals the initiator's last one is a repetition: it gets the cached reply, and the user is
  // not asked again. Returns the bytes to send (empty: no reply), valid until the next call.
  std::span<const uint8_t> handle(const Telegram& request, SapUser& user);

 private:
  struct Initiator {
    bool fcb_valid = false;
    bool fcb = false;
    size_t reply_len = 0;
    std::array<uint8_t, kMaxTelegram> reply{};
  };

  size_t encode_reply(const Telegram& request, const Reply& reply, std::span<uint8_t> out) const;
  size_t encode_status(const Telegram& request, std::span<uint8_t> out) const;

  uint8_t address_;
  std::array<Initiator, 128> initiators_{};
};

}  // namespace fdl
