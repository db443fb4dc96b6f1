/* SPDX-License-Identifier: Apache-2.0 */
// Building telegram bytes in tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fdl/fdl_station.h"
#include "fdl/telegram.h"

namespace fdl_test {

using Bytes = std::vector<uint8_t>;

// SD1 (no SAPs, no DU) or SD2.
inline Bytes frame(uint8_t da, uint8_t sa, uint8_t fc, const Bytes& du = {}, bool saps = false,
                   uint8_t dsap = 0, uint8_t ssap = 0) {
  fdl::Telegram t;
  fdl::make_telegram(t, da, sa, fc, saps, dsap, ssap, du);
  Bytes out(fdl::kMaxTelegram);
  out.resize(fdl::encode(t, out));
  return out;
}

// SD2 with any SAP bytes: DSAP and SSAP each present unless fdl::kDefaultSap. A master sends
// both or none; a DSAP alone leaves room for one data byte more than any DP service takes.
inline Bytes sd2(uint8_t da, uint8_t sa, uint8_t fc, uint8_t dsap, uint8_t ssap, const Bytes& du) {
  fdl::Telegram t;
  t.type = fdl::FrameType::sd2;
  t.da = da;
  t.sa = sa;
  t.fc = fc;
  t.has_dsap = dsap != fdl::kDefaultSap;
  t.has_ssap = ssap != fdl::kDefaultSap;
  t.dsap = dsap;
  t.ssap = ssap;
  t.du_len = static_cast<uint8_t>(du.size());
  std::copy(du.begin(), du.end(), t.du.begin());
  Bytes out(fdl::kMaxTelegram);
  out.resize(fdl::encode(t, out));
  return out;
}

inline Bytes sd3(uint8_t da, uint8_t sa, uint8_t fc, const Bytes& eight) {
  fdl::Telegram t;
  fdl::make_telegram(t, da, sa, fc, false, 0, 0, eight);
  t.type = fdl::FrameType::sd3;
  Bytes out(fdl::kMaxTelegram);
  out.resize(fdl::encode(t, out));
  return out;
}

inline Bytes token(uint8_t da, uint8_t sa) {
  return {fdl::kSd4, da, sa};
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace fdl_test
