/* SPDX-License-Identifier: Apache-2.0 */
// A request to one slave and its reply, as both masters (class 1 and class 2) ask: a reply that
// is lost is asked for again, and every try without one is told.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dpmaster/master_line.h"
#include "fdl/dp_master.h"

namespace dpmaster {

inline constexpr unsigned kTries = 3;  // a request whose reply is lost goes out twice more

// STATION's reply to REQUEST. A reply from another station (one that came too late for an
// earlier request) is none; the short acknowledge carries no address and is taken.
inline fdl::SlaveReply reply_of(const fdl::DpMaster& dp, MasterLine& line, uint8_t station,
                                const fdl::Bytes& request) {
  const fdl::SlaveReply reply = dp.decode_reply(line.transfer(request));
  if (reply.present && !reply.short_ack && reply.sa != station) return {};
  return reply;
}

// Sends REQUEST up to kTries times until STATION answers. Each try without a reply counts in
// RETRIES and all but the last are told through SAY; after the last, none, with WHY set.
template <class Say>
std::optional<fdl::SlaveReply> ask_station(const fdl::DpMaster& dp, MasterLine& line,
                                           uint8_t station, const fdl::Bytes& request,
                                           unsigned& retries, Say say, std::string& why) {
  const std::string name = "station " + std::to_string(station);
  for (unsigned attempt = 1; attempt <= kTries; ++attempt) {
    const fdl::SlaveReply reply = reply_of(dp, line, station, request);
    if (reply.present) return reply;
    ++retries;
    if (attempt < kTries)
      say("no reply from " + name + ", sending again (try " + std::to_string(attempt + 1) + " of " +
          std::to_string(kTries) + ")");
  }
  why = "no reply from " + name + " after " + std::to_string(kTries) + " tries";
  return std::nullopt;
}

}  // namespace dpmaster
