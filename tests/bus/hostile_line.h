// SPDX-License-Identifier: Apache-2.0
// What any line must withstand, before the start-up and in Data_Exch: garbage, every telegram
// of a master cut at every length, data units longer than their service allows, wrong LE, LEr,
// FCS, ED and start delimiters, and a flood. None of it is answered, none of it reaches the
// application or moves the slave, and a normal start-up and data exchange still succeed.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "bus/bus_harness.h"
#include "fdl/fdl_bytes.h"

namespace bus_test {

namespace hostile {

using namespace fdl::dp;

constexpr uint8_t kNewSrd = fdl::request_fc(fdl::RequestCode::srd_high, false, false);
constexpr uint8_t kSdn = fdl::request_fc(fdl::RequestCode::sdn_low, false, false);
constexpr uint8_t kNoSap = fdl::kDefaultSap;

inline Bytes telegram(uint8_t da, uint8_t fc, uint8_t dsap, uint8_t ssap, const Bytes& du) {
  return fdl_test::sd2(da, kMaster, fc, dsap, ssap, du);
}

inline Bytes padded(Bytes head, size_t size) {
  head.resize(size, 0x01);
  return head;
}

// One telegram of each service the slave has, as a master sends it.
inline std::vector<Bytes> valid_telegrams(uint8_t station) {
  fdl::DpMaster m(kMaster);
  fdl::PrmHeader prm;
  prm.ident_number = kIdent;
  return {m.fdl_status(station),
          m.slave_diag(station),
          m.set_prm(station, prm, Bytes{0xAB}),
          m.chk_cfg(station, kCfg),
          m.get_cfg(station),
          m.rd_inp(station),
          m.rd_outp(station),
          m.data_exchange(station, Bytes{9, 8, 7, 6}),
          m.global_control(fdl::kBroadcast, kGcClearData, 0),
          m.set_slave_add(station, 9, kIdent, false),
          m.dpv1_read(station, 1, 2, 3),
          m.dpv1_write(station, 1, 2, Bytes{0xD1, 0xD2}),
          m.dpv1_poll(station)};
}

// A DSAP without an SSAP leaves room for 245 data bytes, one more than any DP service takes.
inline std::vector<Bytes> over_long(uint8_t station) {
  const size_t beyond = 245;
  return {
      telegram(station, kNewSrd, kSapSetPrm, kNoSap,
               padded({kPrmLockReq, 1, 1, 0, kIdent >> 8, kIdent & 0xFF, 0}, beyond)),
      telegram(station, kNewSrd, kSapChkCfg, kNoSap, padded(kCfg, beyond)),
      telegram(station, kNewSrd, kSapDpv1Class1, kNoSap,
               padded({kDpv1Write, 1, 2, static_cast<uint8_t>(beyond - kDpv1HeaderLen)}, beyond)),
      telegram(station, kNewSrd, kSapSetSlaveAdd, kNoSap,
               padded({9, kIdent >> 8, kIdent & 0xFF, 0}, beyond)),
      telegram(station, kNewSrd, kNoSap, kNoSap, Bytes(246, 0x01)),         // Data_Exchange
      telegram(station, kNewSrd, kNoSap, kSapMaster, Bytes(beyond, 0x01)),  // SSAP only
      telegram(fdl::kBroadcast, kSdn, kSapGlobalControl, kSapMaster, {kGcClearData, 0, 0}),
      telegram(station, kNewSrd, kSapSlaveDiag, kSapMaster, {0}),
      telegram(station, kNewSrd, kSapGetCfg, kSapMaster, {0}),
      telegram(station, kNewSrd, kSapRdInp, kSapMaster, {0}),
      telegram(station, kNewSrd, kSapRdOutp, kSapMaster, {0}),
      telegram(station, kNewSrd, 20, kNoSap, Bytes(beyond, 0x01)),  // a SAP the slave lacks
  };
}

// Each way a header or trailer can be wrong, applied to an SD1 and SD2 telegrams.
inline std::vector<Bytes> damaged(uint8_t station) {
  fdl::DpMaster m(kMaster);
  std::vector<Bytes> out;
  const Bytes sd1 = m.fdl_status(station);
  for (size_t at : {size_t{4}, size_t{5}, size_t{0}}) {  // FCS, ED, start delimiter
    Bytes b = sd1;
    b[at] ^= 0x01;
    out.push_back(b);
  }
  for (const Bytes& sd2 : {m.slave_diag(station), m.chk_cfg(station, kCfg)}) {
    const size_t le = sd2[1], fcs = sd2.size() - 2, ed = sd2.size() - 1;
    struct Change {
      size_t at;
      uint8_t value;
    };
    const std::vector<std::vector<Change>> changes = {
        {{1, static_cast<uint8_t>(le + 1)}},                                     // LE
        {{2, static_cast<uint8_t>(le + 1)}},                                     // LEr
        {{1, static_cast<uint8_t>(le - 1)}, {2, static_cast<uint8_t>(le - 1)}},  // ends early
        {{1, 3}, {2, 3}},                             // below the shortest
        {{1, 250}, {2, 250}},                         // above the longest
        {{3, 0x69}},                                  // second start delimiter
        {{fcs, static_cast<uint8_t>(sd2[fcs] + 1)}},  // FCS
        {{ed, 0x17}},                                 // ED
    };
    for (const std::vector<Change>& change : changes) {
      Bytes b = sd2;
      for (const Change& c : change) b[c.at] = c.value;
      out.push_back(b);
    }
  }
  return out;
}

inline Bytes random_bytes(std::mt19937& random, size_t n) {
  Bytes out(n);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

// Every burst, each to be sent on its own with the line falling idle after it.
inline std::vector<Bytes> bursts(uint8_t station) {
  std::mt19937 random(15);
  std::vector<Bytes> out;
  out.push_back(random_bytes(random, 512));
  Bytes every_value(256);
  for (size_t i = 0; i < every_value.size(); ++i) every_value[i] = static_cast<uint8_t>(i);
  out.push_back(every_value);
  out.push_back(Bytes(300, fdl::kSd2));
  out.push_back({fdl::kSd2, 249, 249, fdl::kSd2});
  for (const Bytes& t : valid_telegrams(station))
    for (size_t n = 1; n < t.size(); ++n) out.emplace_back(t.begin(), t.begin() + n);
  for (Bytes& t : over_long(station)) out.push_back(std::move(t));
  for (Bytes& t : damaged(station)) out.push_back(std::move(t));
  // A flood: other stations' traffic, tokens and acknowledges among garbage, with no pause.
  fdl::DpMaster other(2);
  Bytes flood;
  while (flood.size() < 16000) {
    const Bytes pieces[] = {other.data_exchange(40, Bytes{1, 2, 3}), other.slave_diag(41),
                            Bytes{fdl::kSd4, 2, 3}, Bytes{fdl::kSc},
                            random_bytes(random, random() % 24)};
    for (const Bytes& p : pieces) flood.insert(flood.end(), p.begin(), p.end());
  }
  out.push_back(flood);
  return out;
}

inline std::string hex(const Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < 16; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0F];
  }
  return out + (bytes.size() > 16 ? "..." : "");
}

// Every burst goes unanswered, and the slave and its application see nothing.
inline void expect_ignored(Line& line, const App& app, uint8_t station, uint16_t dps_state) {
  for (const Bytes& burst : bursts(station)) {
    const Bytes reply = line.send_idle(burst);
    EXPECT_TRUE(reply.empty()) << burst.size() << " bytes " << hex(burst) << " -> " << hex(reply);
  }
  EXPECT_EQ(app.image(BX_IMAGE_DPS_STATE), dps_state);
}

}  // namespace hostile

inline void run_hostile_line(Line& line, App& app, uint8_t station) {
  app.start();
  hostile::expect_ignored(line, app, station, BX_DPS_WAIT_PRM);
  EXPECT_TRUE(app.quiet());

  Master master(line, station);
  parameterise(master, app);
  hostile::expect_ignored(line, app, station, BX_DPS_DATA_EXCH);
  EXPECT_TRUE(app.quiet());

  app.write_inputs({1, 2, 3, 4});
  const fdl::SlaveReply data = master.exchange({9, 8, 7, 6});
  EXPECT_EQ(data.code, fdl::ResponseCode::dl);
  EXPECT_EQ(data.data, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(app.outputs(4), (Bytes{9, 8, 7, 6}));
  EXPECT_EQ(master.diag().master_add, kMaster);
}

}  // namespace bus_test
