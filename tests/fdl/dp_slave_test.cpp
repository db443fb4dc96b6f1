// SPDX-License-Identifier: Apache-2.0
// The DP slave against a master built from the master-side helper and a fake application port,
// on a fake clock: the state machine, its services and its faults.
#include "fdl/dp_slave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "fdl/class2_codes.h"
#include "fdl/dp_master.h"
#include "fdl/fake_port.h"
#include "fdl/fdl_bytes.h"

namespace {

using namespace fdl::dp;
using fdl::DpMaster;
using fdl::DpsState;
using fdl::kMaxDu;
using fdl::PrmHeader;
using fdl::ResponseCode;
using fdl::SlaveDiag;
using fdl::SlaveReply;
using fdl_test::FakePort;
using fdl_test::sd2;
using Bytes = std::vector<uint8_t>;
using fdl_test::operator+;

constexpr uint8_t kSlave = 5;
constexpr uint8_t kMaster = 1;
constexpr uint16_t kIdent = 0x0ACE;
const Bytes kCfg = {0x11, 0x21};  // two input bytes, two output bytes

class DpSlaveTest : public ::testing::Test {
 protected:
  FakePort port;
  fdl::DpSlave slave{port};
  DpMaster master{kMaster};
  uint64_t now = 5000;

  void SetUp() override {
    port.params.station_addr = kSlave;
    port.params.ident_number = kIdent;
    port.params.cfg_len = static_cast<uint8_t>(kCfg.size());
    std::copy(kCfg.begin(), kCfg.end(), port.params.cfg.begin());
    port.inputs = {0x12, 0x34};
    slave.start(now);
  }

  Bytes raw(const Bytes& request) {
    const auto reply = slave.receive(request, now);
    return Bytes(reply.begin(), reply.end());
  }
  SlaveReply send(const Bytes& request, const DpMaster& from) {
    return from.decode_reply(raw(request));
  }
  SlaveReply send(const Bytes& request) { return send(request, master); }
  // What the board does when the application writes its inputs.
  void write_inputs(Bytes inputs) {
    port.inputs = std::move(inputs);
    slave.inputs_changed();
  }

  SlaveDiag diag() {
    const SlaveReply reply = send(master.slave_diag(kSlave));
    SlaveDiag d;
    EXPECT_TRUE(fdl::parse_diag(reply.data, d));
    return d;
  }

  static PrmHeader prm(uint8_t station_status = kPrmLockReq) {
    PrmHeader h;
    h.station_status = station_status;
    h.ident_number = kIdent;
    return h;
  }

  // Set_Prm and Chk_Cfg with an application that agrees at once, inside the indications.
  void to_data_exch(const PrmHeader& h = prm(), const Bytes& user_prm = {}) {
    port.on_prm = [this] { slave.answer_prm(true); };
    port.on_cfg = [this] { slave.answer_cfg(true); };
    EXPECT_TRUE(send(master.set_prm(kSlave, h, user_prm)).short_ack);
    EXPECT_TRUE(send(master.chk_cfg(kSlave, kCfg)).short_ack);
    port.on_prm = port.on_cfg = nullptr;
    ASSERT_EQ(slave.state(), DpsState::data_exch);
  }

  SlaveReply exchange(const Bytes& outputs) { return send(master.data_exchange(kSlave, outputs)); }
};

TEST_F(DpSlaveTest, StartsInWaitPrmAndSaysSoInItsDiagnosis) {
  EXPECT_EQ(port.states, std::vector<DpsState>{DpsState::wait_prm});
  const SlaveDiag d = diag();
  EXPECT_EQ(d.station_status_1, kSs1StationNotReady);
  EXPECT_EQ(d.station_status_2, kSs2PrmReq | kSs2Always);
  EXPECT_EQ(d.station_status_3, 0);
  EXPECT_EQ(d.master_add, kNoMaster);
  EXPECT_EQ(d.ident_number, kIdent);
  // The FDL status is answered; Data_Exchange is not active yet.
  EXPECT_EQ(send(master.fdl_status(kSlave)).code, ResponseCode::ok);
  EXPECT_EQ(exchange({1, 2}).code, ResponseCode::rs);
}

TEST_F(DpSlaveTest, ParameterisedAndConfiguredItExchangesDataBothWays) {
  EXPECT_TRUE(send(master.set_prm(kSlave, prm(), Bytes{0x80, 0x01})).short_ack);
  EXPECT_EQ(port.prms, std::vector<Bytes>{Bytes({0x80, 0x01})});
  EXPECT_EQ(slave.state(), DpsState::wait_prm);
  slave.answer_prm(true);
  EXPECT_EQ(slave.state(), DpsState::wait_cfg);

  EXPECT_TRUE(send(master.chk_cfg(kSlave, kCfg)).short_ack);
  EXPECT_EQ(port.cfgs, std::vector<Bytes>{kCfg});
  slave.answer_cfg(true);
  EXPECT_EQ(port.states,
            (std::vector<DpsState>{DpsState::wait_prm, DpsState::wait_cfg, DpsState::data_exch}));

  const SlaveReply reply = exchange({0xA1, 0xA2});
  EXPECT_EQ(reply.code, ResponseCode::dl);
  EXPECT_FALSE(reply.has_saps);
  EXPECT_EQ(reply.data, (Bytes{0x12, 0x34}));
  EXPECT_EQ(port.outputs, std::vector<Bytes>{Bytes({0xA1, 0xA2})});

  const SlaveDiag d = diag();
  EXPECT_EQ(d.station_status_1, 0);
  EXPECT_EQ(d.station_status_2, kSs2Always);
  EXPECT_EQ(d.master_add, kMaster);
  EXPECT_EQ(send(master.get_cfg(kSlave)).data, kCfg);
  EXPECT_EQ(send(master.rd_inp(kSlave)).data, (Bytes{0x12, 0x34}));
  EXPECT_EQ(send(master.rd_outp(kSlave)).data, (Bytes{0xA1, 0xA2}));

  // A new Chk_Cfg holds the exchange until the application has agreed again.
  send(master.chk_cfg(kSlave, kCfg));
  EXPECT_EQ(slave.state(), DpsState::wait_cfg);
  EXPECT_EQ(exchange({0xA1, 0xA2}).code, ResponseCode::rs);
  slave.answer_cfg(true);
  EXPECT_EQ(exchange({0xB1, 0xB2}).code, ResponseCode::dl);
}

TEST_F(DpSlaveTest, ASlowApplicationKeepsTheMasterWaitingInTheDiagnosis) {
  send(master.set_prm(kSlave, prm()));
  send(master.chk_cfg(kSlave, kCfg));
  SlaveDiag d = diag();
  EXPECT_EQ(d.station_status_1, kSs1StationNotReady);
  EXPECT_EQ(d.station_status_2, kSs2Always) << "no Prm_Req while the answer is pending";
  EXPECT_TRUE(port.cfgs.empty()) << "the configuration waits for the parameterisation";

  slave.answer_prm(true);
  EXPECT_EQ(slave.state(), DpsState::wait_cfg);
  EXPECT_EQ(port.cfgs, std::vector<Bytes>{kCfg});
  EXPECT_EQ(diag().station_status_1, kSs1StationNotReady);

  slave.answer_cfg(true);
  EXPECT_EQ(slave.state(), DpsState::data_exch);
  EXPECT_EQ(diag().station_status_1, 0);
  slave.answer_cfg(false);  // nothing pending: ignored
  EXPECT_EQ(slave.state(), DpsState::data_exch);
}

TEST_F(DpSlaveTest, RefusalsAndMismatchesShowAsFaults) {
  struct Case {
    const char* what;
    std::function<void()> run;
    uint8_t fault;
    size_t prm_indications;  // how often the application was asked
    size_t cfg_indications;
  };
  const Case cases[] = {
      {"the application refuses the parameterisation",
       [&] {
         send(master.set_prm(kSlave, prm()));
         slave.answer_prm(false);
       },
       kSs1PrmFault, 1, 0},
      {"another ident number",
       [&] {
         PrmHeader h = prm();
         h.ident_number = kIdent + 1;
         send(master.set_prm(kSlave, h));
       },
       kSs1PrmFault, 0, 0},
      {"Set_Prm shorter than its standard bytes",
       [&] {
         send(master.srd(kSlave, kSapSetPrm, kSapMaster, Bytes{kPrmLockReq, 1, 1}));
       },
       kSs1PrmFault, 0, 0},
      {"watchdog on with a factor 0",
       [&] {
         PrmHeader h = prm(kPrmLockReq | kPrmWdOn);
         h.wd_fact_1 = 0;
         send(master.set_prm(kSlave, h));
       },
       kSs1PrmFault, 0, 0},
      {"Fail_Safe to a slave opened without it",
       [&] {
         send(master.set_prm(kSlave, prm(), Bytes{kDpv1Enable | kDpv1FailSafe, 0, 0}));
       },
       kSs1PrmFault, 0, 0},
      {"a malformed configuration (reserved special format)",
       [&] {
         send(master.set_prm(kSlave, prm()));
         slave.answer_prm(true);
         send(master.chk_cfg(kSlave, Bytes{0x11, 0x0F}));
       },
       kSs1CfgFault, 1, 0},
      {"an empty configuration",
       [&] {
         send(master.set_prm(kSlave, prm()));
         slave.answer_prm(true);
         send(master.chk_cfg(kSlave, Bytes{}));
       },
       kSs1CfgFault, 1, 0},
      {"the application refuses the configuration",
       [&] {
         send(master.set_prm(kSlave, prm()));
         slave.answer_prm(true);
         send(master.chk_cfg(kSlave, kCfg));
         slave.answer_cfg(false);
       },
       kSs1CfgFault, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t prms = port.prms.size();
    const size_t cfgs = port.cfgs.size();
    c.run();
    EXPECT_EQ(port.prms.size() - prms, c.prm_indications);
    EXPECT_EQ(port.cfgs.size() - cfgs, c.cfg_indications);
    EXPECT_EQ(slave.state(), DpsState::wait_prm);
    SlaveDiag d = diag();
    EXPECT_EQ(d.station_status_1, kSs1StationNotReady | c.fault);
    EXPECT_EQ(d.station_status_2, kSs2PrmReq | kSs2Always);
    EXPECT_EQ(d.master_add, kNoMaster);
    to_data_exch();
    EXPECT_EQ(diag().station_status_1, 0) << "a good run clears the fault";
  }
}

TEST_F(DpSlaveTest, NewDiagnosisIsFlaggedByDhAndFetchedWithSlaveDiag) {
  to_data_exch();
  port.diag.diag_state = kDiagStateExtDiag | kDiagStateStatDiag | kDiagStateOverflow;
  port.diag.len = 3;
  port.diag.blocks[0] = 0x43;
  port.diag.blocks[1] = 0x01;
  port.diag.blocks[2] = 0x02;
  port.fresh_diag = true;
  EXPECT_EQ(exchange({0, 0}).code, ResponseCode::dh);
  EXPECT_EQ(exchange({0, 0}).code, ResponseCode::dh) << "until the master fetches it";

  const SlaveDiag d = diag();
  EXPECT_EQ(d.station_status_1, kSs1ExtDiag);
  EXPECT_EQ(d.station_status_2, kSs2Always | kSs2StatDiag);
  EXPECT_EQ(d.station_status_3, kSs3ExtDiagOverflow);
  EXPECT_EQ(d.blocks, (Bytes{0x43, 0x01, 0x02}));
  EXPECT_EQ(port.fetched, 1);
  EXPECT_EQ(exchange({0, 0}).code, ResponseCode::dl);

  // Another master's read leaves the news for the owner.
  port.fresh_diag = true;
  DpMaster other(2);
  send(other.slave_diag(kSlave), other);
  EXPECT_EQ(port.fetched, 1);
  EXPECT_EQ(exchange({0, 0}).code, ResponseCode::dh);
}

// The answer to the next Data_Exchange is made when the application writes its inputs, not when
// the request comes: a request finds its reply ready.
TEST_F(DpSlaveTest, TheNextAnswerIsMadeWhenTheInputsAreWritten) {
  to_data_exch(prm(kPrmLockReq));
  port.inputs = {0x56, 0x78};  // in the board's area, not yet written through it
  EXPECT_EQ(exchange({0, 0}).data, (Bytes{0x12, 0x34}));
  slave.inputs_changed();
  EXPECT_EQ(exchange({0, 0}).data, (Bytes{0x56, 0x78}));
  EXPECT_EQ(send(master.rd_inp(kSlave)).data, (Bytes{0x56, 0x78}));
}

TEST_F(DpSlaveTest, WatchdogDropsOutOfDataExchangeWhenTheMasterFallsSilent) {
  PrmHeader h = prm(kPrmLockReq | kPrmWdOn);
  h.wd_fact_1 = 2;
  h.wd_fact_2 = 5;  // 2 x 5 x 10 ms
  to_data_exch(h);
  EXPECT_EQ(diag().station_status_2, kSs2Always | kSs2WdOn);

  slave.poll(now + 99);
  EXPECT_EQ(slave.state(), DpsState::data_exch);
  now += 99;
  exchange({1, 1});  // traffic from the master starts the time again
  slave.poll(now + 99);
  EXPECT_EQ(slave.state(), DpsState::data_exch);
  slave.poll(now + 100);
  EXPECT_EQ(slave.state(), DpsState::wait_prm);
  now += 100;
  EXPECT_EQ(exchange({1, 1}).code, ResponseCode::rs);
  EXPECT_EQ(diag().master_add, kNoMaster);
}

TEST_F(DpSlaveTest, WatchdogCountsFromTheMastersLastRequestWhileTheApplicationDecides) {
  PrmHeader h = prm(kPrmLockReq | kPrmWdOn);
  h.wd_fact_1 = 10;  // 100 ms
  send(master.set_prm(kSlave, h));
  now += 80;
  diag();  // the master asks while it waits
  now += 150;
  slave.answer_prm(true);  // later than the watchdog time after Set_Prm
  slave.poll(now);
  EXPECT_EQ(slave.state(), DpsState::wait_prm) << "silent for 150 ms since its last request";

  send(master.set_prm(kSlave, h));
  now += 80;
  diag();
  slave.answer_prm(true);
  slave.poll(now + 99);
  EXPECT_EQ(slave.state(), DpsState::wait_cfg);
}

TEST_F(DpSlaveTest, WithoutWdOnTheSlaveWaitsForever) {
  to_data_exch();
  now += 24 * 3600 * 1000;
  slave.poll(now);
  EXPECT_EQ(exchange({1, 1}).code, ResponseCode::dl);
}

TEST_F(DpSlaveTest, SyncHoldsTheOutputsOfItsGroupUntilTheNextSync) {
  PrmHeader h = prm(kPrmLockReq | kPrmSyncReq);
  h.group_ident = 0x02;
  to_data_exch(h);
  send(master.global_control(fdl::kBroadcast, kGcSync, 0x04));
  EXPECT_TRUE(port.gcs.empty()) << "another group";

  send(master.global_control(fdl::kBroadcast, kGcSync, 0x02));
  EXPECT_EQ(port.gcs, (std::vector<std::pair<uint8_t, uint8_t>>{{kGcSync, 0x02}}));
  EXPECT_EQ(diag().station_status_2, kSs2Always | kSs2SyncMode);
  exchange({1, 2});
  EXPECT_TRUE(port.outputs.empty());
  send(master.global_control(kSlave, kGcSync, 0));
  EXPECT_EQ(port.outputs, (std::vector<Bytes>{{1, 2}}));

  exchange({3, 4});
  send(master.global_control(fdl::kBroadcast, kGcSync | kGcUnsync, 0));  // Unsync wins
  EXPECT_EQ(port.outputs, (std::vector<Bytes>{{1, 2}, {3, 4}}));
  exchange({5, 6});
  EXPECT_EQ(port.outputs, (std::vector<Bytes>{{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_EQ(diag().station_status_2, kSs2Always);
}

TEST_F(DpSlaveTest, FreezeHoldsTheInputsUntilTheNextFreeze) {
  to_data_exch(prm(kPrmLockReq | kPrmFreezeReq));
  send(master.global_control(fdl::kBroadcast, kGcFreeze | kGcClearData, 0));
  EXPECT_EQ(port.gcs, (std::vector<std::pair<uint8_t, uint8_t>>{{kGcFreeze | kGcClearData, 0}}));
  write_inputs({0x56, 0x78});
  EXPECT_EQ(exchange({0, 0}).data, (Bytes{0x12, 0x34}));
  EXPECT_EQ(diag().station_status_2, kSs2Always | kSs2FreezeMode);
  send(master.global_control(fdl::kBroadcast, kGcFreeze, 0));
  EXPECT_EQ(exchange({0, 0}).data, (Bytes{0x56, 0x78}));
  write_inputs({0xAA, 0xBB});
  EXPECT_EQ(exchange({0, 0}).data, (Bytes{0x56, 0x78}));
  send(master.global_control(fdl::kBroadcast, kGcUnfreeze, 0));
  EXPECT_EQ(exchange({0, 0}).data, (Bytes{0xAA, 0xBB})) << "written while frozen";
  write_inputs({0x9A, 0xBC});
  EXPECT_EQ(exchange({0, 0}).data, (Bytes{0x9A, 0xBC}));
}

TEST_F(DpSlaveTest, SyncOrFreezeThatSetPrmDidNotAskForIsNotSupported) {
  to_data_exch();
  send(master.global_control(fdl::kBroadcast, kGcSync | kGcFreeze, 0));
  const SlaveDiag d = diag();
  EXPECT_EQ(d.station_status_1, kSs1NotSupported);
  EXPECT_EQ(d.station_status_2, kSs2Always);
  exchange({7, 7});
  EXPECT_EQ(port.outputs, (std::vector<Bytes>{{7, 7}})) << "outputs still go straight through";
}

TEST_F(DpSlaveTest, SetSlaveAddMovesTheStationWhenAllowed) {
  port.params.addr_change = true;
  slave.start(now);
  EXPECT_TRUE(send(master.set_slave_add(kSlave, 7, kIdent, true, Bytes{0xAA})).short_ack);
  ASSERT_EQ(port.addresses.size(), 1u);
  EXPECT_EQ(port.addresses[0].addr, 7);
  EXPECT_TRUE(port.addresses[0].no_add_chg);
  EXPECT_EQ(port.addresses[0].rem, Bytes{0xAA});
  EXPECT_EQ(slave.station_addr(), 7);
  EXPECT_FALSE(send(master.fdl_status(kSlave)).present);
  const SlaveReply status = send(master.fdl_status(7));
  EXPECT_TRUE(status.present);
  EXPECT_EQ(status.sa, 7);
  // No_Add_Chg: no further change.
  EXPECT_EQ(send(master.set_slave_add(7, 8, kIdent, false)).code, ResponseCode::rs);
  EXPECT_EQ(slave.station_addr(), 7);
}

TEST_F(DpSlaveTest, SetSlaveAddIsRefusedWhereItDoesNotApply) {
  EXPECT_EQ(send(master.set_slave_add(kSlave, 7, kIdent, false)).code, ResponseCode::rs)
      << "addr_change not given at open";
  port.params.addr_change = true;
  slave.start(now);
  EXPECT_EQ(send(master.set_slave_add(kSlave, 126, kIdent, false)).code, ResponseCode::rs);
  EXPECT_EQ(send(master.set_slave_add(kSlave, 7, kIdent + 1, false)).code, ResponseCode::rs);
  to_data_exch();
  EXPECT_EQ(send(master.set_slave_add(kSlave, 7, kIdent, false)).code, ResponseCode::rs)
      << "only in Wait_Prm";
  EXPECT_TRUE(port.addresses.empty());
}

TEST_F(DpSlaveTest, Dpv1ReadAndWriteAreAnsweredWhenTheApplicationHasAnswered) {
  to_data_exch(prm(), {kDpv1Enable, 0x00, 0x00});
  EXPECT_TRUE(send(master.dpv1_read(kSlave, 1, 2, 3)).short_ack);
  ASSERT_EQ(port.dpv1s.size(), 1u);
  EXPECT_FALSE(port.dpv1s[0].write);
  EXPECT_EQ(port.dpv1s[0].slot, 1);
  EXPECT_EQ(port.dpv1s[0].index, 2);
  EXPECT_EQ(port.dpv1s[0].length, 3);
  EXPECT_TRUE(send(master.dpv1_poll(kSlave)).short_ack) << "no answer yet";

  slave.answer_dpv1(Bytes{9, 8, 7, 6});  // one more than asked for: cut
  const SlaveReply read = send(master.dpv1_poll(kSlave));
  EXPECT_EQ(read.code, ResponseCode::dl);
  EXPECT_TRUE(read.has_saps);
  EXPECT_EQ(read.dsap, kSapDpv1Class1);
  EXPECT_EQ(read.ssap, kSapDpv1Class1);
  EXPECT_EQ(read.data, (Bytes{kDpv1Read, 1, 2, 3, 9, 8, 7}));
  EXPECT_TRUE(send(master.dpv1_poll(kSlave)).short_ack) << "fetched once";

  port.on_dpv1 = [this] { slave.answer_dpv1({}); };
  EXPECT_TRUE(send(master.dpv1_write(kSlave, 4, 5, Bytes{0xAB, 0xCD})).short_ack);
  EXPECT_TRUE(port.dpv1s[1].write);
  EXPECT_EQ(port.dpv1s[1].data, (Bytes{0xAB, 0xCD}));
  EXPECT_EQ(send(master.dpv1_poll(kSlave)).data, (Bytes{kDpv1Write, 4, 5, 2}));
}

TEST_F(DpSlaveTest, Dpv1RefusalsBecomeTheNegativeResponse) {
  to_data_exch(prm(), {kDpv1Enable});
  send(master.dpv1_read(kSlave, 1, 2, 3));
  slave.refuse_dpv1(0x80, 0xB0, 0x07);
  EXPECT_EQ(send(master.dpv1_poll(kSlave)).data, (Bytes{0xDE, 0x80, 0xB0, 0x07}));

  // A request the slave does not know is refused without asking the application.
  send(master.srd(kSlave, kSapDpv1Class1, kSapDpv1Class1, Bytes{0x17, 0, 0, 0}));
  EXPECT_EQ(send(master.dpv1_poll(kSlave)).data, (Bytes{0x97, 0x80, 0xA9, 0x00}));
  EXPECT_EQ(port.dpv1s.size(), 1u);
}

TEST_F(DpSlaveTest, Dpv1SapIsNotActiveUnlessSetPrmEnabledIt) {
  EXPECT_EQ(send(master.dpv1_read(kSlave, 1, 2, 3)).code, ResponseCode::rs);
  to_data_exch(prm(), {0x00});
  EXPECT_EQ(send(master.dpv1_read(kSlave, 1, 2, 3)).code, ResponseCode::rs);
  EXPECT_TRUE(port.dpv1s.empty());
}

TEST_F(DpSlaveTest, LeavesDataExchangeForWaitPrm) {
  DpMaster other(2);
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"Set_Prm with Unlock_Req", [&] { send(master.set_prm(kSlave, prm(kPrmUnlockReq))); }},
      {"outputs of another length",
       [&] {
         EXPECT_EQ(exchange({1, 2, 3}).code, ResponseCode::rs);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    to_data_exch();
    const size_t prms = port.prms.size();
    c.run();
    EXPECT_EQ(slave.state(), DpsState::wait_prm);
    EXPECT_EQ(port.prms.size(), prms);
    EXPECT_EQ(exchange({1, 2}).code, ResponseCode::rs);
    EXPECT_EQ(diag().master_add, kNoMaster);
  }
  // Data_Exchange from a master that does not own the slave is not active either.
  to_data_exch();
  EXPECT_EQ(send(other.data_exchange(kSlave, Bytes{1, 2}), other).code, ResponseCode::rs);
  EXPECT_EQ(slave.state(), DpsState::data_exch);
}

TEST_F(DpSlaveTest, ARepeatedRequestIsServedOnce) {
  send(master.set_prm(kSlave, prm()));
  send(master.repeat(kSlave));
  EXPECT_EQ(port.prms.size(), 1u);
  slave.answer_prm(true);
  send(master.chk_cfg(kSlave, kCfg));
  slave.answer_cfg(true);

  const Bytes first = raw(master.data_exchange(kSlave, Bytes{1, 2}));
  write_inputs({0x77, 0x77});
  EXPECT_EQ(raw(master.repeat(kSlave)), first);
  EXPECT_EQ(port.outputs.size(), 1u);
}

TEST_F(DpSlaveTest, PublishesTheLine) {
  using fdl::BaudRate;
  using fdl::LineState;
  using Line = std::pair<LineState, BaudRate>;
  slave.set_baud_rate(BaudRate::b1m5);
  raw(Bytes{0x00, 0xDC, 0x09, 0x01});  // garbage, then a token between two masters
  EXPECT_EQ(port.lines, (std::vector<Line>{{LineState::baud_search, BaudRate::unknown},
                                           {LineState::baud_search, BaudRate::unknown},
                                           {LineState::baud_found, BaudRate::b1m5}}));
  slave.stop();
  EXPECT_EQ(port.lines.back(), (Line{LineState::offline, BaudRate::unknown}));
}

TEST_F(DpSlaveTest, StoppedItAnswersNothing) {
  to_data_exch();
  slave.stop();
  EXPECT_EQ(port.states.back(), DpsState::offline);
  EXPECT_FALSE(send(master.fdl_status(kSlave)).present);
  EXPECT_FALSE(exchange({1, 2}).present);
  slave.start(now);
  EXPECT_EQ(slave.state(), DpsState::wait_prm);
  EXPECT_EQ(diag().master_add, kNoMaster);
}

// An SRD that is always new (FCV clear), so a frame count never hides what the slave does.
constexpr uint8_t kNewSrd = fdl::request_fc(fdl::RequestCode::srd_high, false, false);
constexpr uint8_t kNoSap = fdl::kDefaultSap;

// A Set_Prm of `size` bytes: the standard bytes of prm(), zeros, and last as its last byte.
Bytes set_prm_bytes(size_t size, uint8_t last) {
  Bytes prm(size, 0);
  prm[kPrmStationStatus] = kPrmLockReq;
  prm[kPrmWdFact1] = prm[kPrmWdFact2] = 1;
  prm[kPrmIdentHigh] = kIdent >> 8;
  prm[kPrmIdentLow] = kIdent & 0xFF;
  prm.back() = last;
  return prm;
}

// ---- Two masters ------------------------------------------------------------------------------

TEST_F(DpSlaveTest, ALockedSlaveKeepsItsOwnerWhateverAnotherMasterSends) {
  DpMaster other(2);
  to_data_exch(prm(), {0x00, 0x01});
  exchange({1, 2});
  const size_t prms = port.prms.size();
  struct Case {
    const char* what;
    uint8_t station_status;
  };
  for (const Case c : {Case{"Lock_Req", kPrmLockReq}, Case{"Unlock_Req", kPrmUnlockReq},
                       Case{"both", kPrmLockReq | kPrmUnlockReq}}) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(send(other.set_prm(kSlave, prm(c.station_status)), other).short_ack);
    EXPECT_EQ(port.prms.size(), prms) << "the application hears nothing of it";
    EXPECT_EQ(slave.state(), DpsState::data_exch);
    EXPECT_EQ(exchange({3, 4}).data, (Bytes{0x12, 0x34}));
    SlaveDiag seen_by_other;
    ASSERT_TRUE(fdl::parse_diag(send(other.slave_diag(kSlave), other).data, seen_by_other));
    EXPECT_EQ(seen_by_other.master_add, kMaster) << "the other master sees who owns it";
    EXPECT_EQ(seen_by_other.station_status_1, 0);
  }
  EXPECT_EQ(send(other.chk_cfg(kSlave, kCfg), other).short_ack, true);
  EXPECT_EQ(slave.state(), DpsState::data_exch);
  EXPECT_EQ(send(master.rd_outp(kSlave)).data, (Bytes{3, 4})) << "the owner's outputs stand";

  // Only the owner's Unlock_Req frees it; then the other master may take it.
  send(master.set_prm(kSlave, prm(kPrmUnlockReq)));
  EXPECT_EQ(diag().master_add, kNoMaster);
  port.on_prm = [this] { slave.answer_prm(true); };
  send(other.set_prm(kSlave, prm()), other);
  EXPECT_EQ(diag().master_add, other.address());
}

TEST_F(DpSlaveTest, ASetPrmWithTheApplicationHoldsOffAnotherMaster) {
  DpMaster other(2);
  send(master.set_prm(kSlave, prm(), Bytes{0x00, 0x00, 0x00, 0x0A}));
  send(other.set_prm(kSlave, prm(), Bytes{0x00, 0x00, 0x00, 0x0B}), other);
  EXPECT_EQ(port.prms, std::vector<Bytes>{Bytes({0x00, 0x00, 0x00, 0x0A})});
  slave.answer_prm(true);
  EXPECT_EQ(diag().master_add, kMaster);
}

// What the owner's script leaves behind: every reply, what the port heard, the state at the end.
struct Recording {
  std::vector<Bytes> replies;
  std::vector<Bytes> outputs;
  std::vector<std::pair<uint8_t, uint8_t>> gcs;
  std::vector<DpsState> states;
  DpsState last = DpsState::offline;
  bool operator==(const Recording&) const = default;
};

// A Global_Control of another master, broadcast or to the slave, for the owner's group or for
// all, reaches neither the state machine nor the application nor the watchdog: the owner's
// script (Sync, Freeze, outputs, inputs, its silence until the watchdog) runs as without it.
TEST_F(DpSlaveTest, AGlobalControlFromAnotherMasterChangesNothing) {
  struct Case {
    const char* what;
    uint8_t owner_command;  // the owner's own Global_Control before (0: none)
    uint8_t command;        // the other master's
    bool in_wait_cfg;       // the other's comes before the owner's Chk_Cfg
  };
  const Case cases[] = {
      {"Clear_Data", 0, kGcClearData, false},
      {"Sync", 0, kGcSync, false},
      {"Unsync while the owner's Sync holds the outputs", kGcSync, kGcUnsync, false},
      {"Freeze", 0, kGcFreeze, false},
      {"Unfreeze while the owner's Freeze holds the inputs", kGcFreeze, kGcUnfreeze, false},
      {"Clear_Data in Wait_Cfg", 0, kGcClearData, true},
      {"Sync and Freeze in Wait_Cfg", 0, kGcSync | kGcFreeze, true},
  };
  struct To {
    uint8_t da, group_select;
  };
  const To tos[] = {{fdl::kBroadcast, 0}, {fdl::kBroadcast, 0x01}, {kSlave, 0x01}};
  const fdl::SlaveParameters params = port.params;
  auto run = [&](const Case& c, const To& to, bool interloper) {
    port = FakePort{};
    port.params = params;
    port.inputs = {0x12, 0x34};
    slave.start(now);
    DpMaster owner(kMaster), other(2);
    Recording r;
    auto owner_sends = [&](const Bytes& request) {
      const auto reply = slave.receive(request, now);
      r.replies.emplace_back(reply.begin(), reply.end());
    };
    auto other_sends = [&] {
      if (interloper) slave.receive(other.global_control(to.da, c.command, to.group_select), now);
    };
    PrmHeader h = prm(kPrmLockReq | kPrmWdOn | kPrmSyncReq | kPrmFreezeReq);
    h.wd_fact_1 = 10;  // 100 ms
    h.group_ident = 0x01;
    port.on_prm = [this] { slave.answer_prm(true); };
    port.on_cfg = [this] { slave.answer_cfg(true); };
    owner_sends(owner.set_prm(kSlave, h));
    if (c.in_wait_cfg) other_sends();
    owner_sends(owner.chk_cfg(kSlave, kCfg));
    owner_sends(owner.data_exchange(kSlave, Bytes{1, 2}));
    if (c.owner_command != 0)
      owner_sends(owner.global_control(fdl::kBroadcast, c.owner_command, 0));
    owner_sends(owner.data_exchange(kSlave, Bytes{3, 4}));
    if (!c.in_wait_cfg) other_sends();
    port.inputs = {0x56, 0x78};
    owner_sends(owner.data_exchange(kSlave, Bytes{5, 6}));
    owner_sends(owner.slave_diag(kSlave));
    owner_sends(owner.rd_outp(kSlave));
    // The owner falls silent; the other master goes on.
    for (int i = 0; i < 3; ++i) {
      now += 40;
      other_sends();
    }
    slave.poll(now);
    r.outputs = port.outputs;
    r.gcs = port.gcs;
    r.states = port.states;
    r.last = slave.state();
    return r;
  };
  for (const Case& c : cases) {
    for (const To& to : tos) {
      SCOPED_TRACE(testing::Message()
                   << c.what << ", DA " << int{to.da} << ", Group_Select " << int{to.group_select});
      const Recording alone = run(c, to, false);
      ASSERT_EQ(alone.last, DpsState::wait_prm) << "the watchdog let the silent owner go";
      EXPECT_TRUE(run(c, to, true) == alone);
    }
  }
}

// The owner's watchdog restarts only when one of the slave's DP services takes a request of the
// owner: the FDL status a master asks of its GAP's stations, the FDL's own answers and every
// request of another master let it run out.
TEST_F(DpSlaveTest, OnlyTheOwnersDpRequestsRestartTheWatchdog) {
  DpMaster other(2);
  const uint8_t ident = fdl::request_fc(fdl::RequestCode::ident, false, false);
  const uint8_t sda = fdl::request_fc(fdl::RequestCode::sda_high, false, false);
  struct Case {
    const char* what;
    std::function<Bytes()> request;
    bool restarts;
  };
  const Case cases[] = {
      {"the owner's Data_Exchange",
       [&] {
         return master.data_exchange(kSlave, Bytes{1, 2});
       },
       true},
      {"the owner's Slave_Diag", [&] { return master.slave_diag(kSlave); }, true},
      {"the owner's Rd_Inp", [&] { return master.rd_inp(kSlave); }, true},
      {"the owner's Global_Control", [&] { return master.global_control(fdl::kBroadcast, 0, 0); },
       true},
      {"the owner's FDL status request", [&] { return master.fdl_status(kSlave); }, false},
      {"the owner's ident request", [&] { return fdl_test::frame(kSlave, kMaster, ident); }, false},
      {"the owner's SDA", [&] { return fdl_test::frame(kSlave, kMaster, sda, {1}); }, false},
      {"the owner's Set_Slave_Add, not active in Data_Exch",
       [&] { return master.set_slave_add(kSlave, 9, kIdent, false); }, false},
      {"the owner's request to the class-2 resource manager",
       [&] { return master.srd(kSlave, fdl::c2::kSapResourceManager, 40, Bytes{}); }, false},
      {"another master's Data_Exchange",
       [&] {
         return other.data_exchange(kSlave, Bytes{1, 2});
       },
       false},
      {"another master's Slave_Diag", [&] { return other.slave_diag(kSlave); }, false},
      {"another master's FDL status request", [&] { return other.fdl_status(kSlave); }, false},
      {"another master's Set_Prm", [&] { return other.set_prm(kSlave, prm()); }, false},
      {"another master's Global_Control",
       [&] { return other.global_control(fdl::kBroadcast, 0, 0); }, false},
  };
  PrmHeader h = prm(kPrmLockReq | kPrmWdOn);
  h.wd_fact_1 = 10;  // 100 ms
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slave.start(now);
    to_data_exch(h);
    for (int i = 0; i < 4; ++i) {
      now += 40;
      raw(c.request());
    }
    EXPECT_EQ(slave.state(), c.restarts ? DpsState::data_exch : DpsState::wait_prm);
  }
}

// ---- Safe outputs -----------------------------------------------------------------------------

TEST_F(DpSlaveTest, OutputsGoSafeWhenTheSlaveLeavesDataExchange) {
  const Bytes safe_area(fdl::dp::kMaxDataUnit, 0);
  PrmHeader h = prm(kPrmLockReq | kPrmWdOn);
  h.wd_fact_1 = 10;  // 100 ms
  struct Case {
    const char* what;
    std::function<void()> run;
    DpsState after;
  };
  const Case cases[] = {
      {"the watchdog", [&] { slave.poll(now + 100); }, DpsState::wait_prm},
      {"a new Set_Prm of the owner", [&] { send(master.set_prm(kSlave, h)); }, DpsState::wait_prm},
      {"the owner's Unlock_Req", [&] { send(master.set_prm(kSlave, prm(kPrmUnlockReq))); },
       DpsState::wait_prm},
      {"outputs of another length",
       [&] {
         exchange({1, 2, 3});
       },
       DpsState::wait_prm},
      {"stop", [&] { slave.stop(); }, DpsState::offline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slave.start(now);
    to_data_exch(h);
    exchange({0xA1, 0xA2});
    port.outputs.clear();
    c.run();
    EXPECT_EQ(slave.state(), c.after);
    EXPECT_EQ(port.outputs, std::vector<Bytes>{safe_area}) << "the whole area, once";
    if (c.after == DpsState::offline) continue;
    EXPECT_EQ(send(master.rd_outp(kSlave)).data, (Bytes{0, 0}));
    to_data_exch(h);
    EXPECT_EQ(port.outputs.size(), 1u) << "safe until a Data_Exchange brings outputs";
    exchange({0xB1, 0xB2});
    EXPECT_EQ(port.outputs.back(), (Bytes{0xB1, 0xB2}));
  }
}

TEST_F(DpSlaveTest, ClearDataKeepsTheOutputsSafeWhileTheMasterIsInClear) {
  to_data_exch(prm(kPrmLockReq | kPrmSyncReq));
  exchange({5, 6});
  send(master.global_control(fdl::kBroadcast, kGcClearData, 0));
  EXPECT_EQ(port.outputs.back(), Bytes(fdl::dp::kMaxDataUnit, 0));
  exchange({7, 8});
  send(master.global_control(fdl::kBroadcast, kGcClearData | kGcSync, 0));
  EXPECT_EQ(send(master.rd_outp(kSlave)).data, (Bytes{0, 0})) << "still in Clear";
  EXPECT_EQ(slave.state(), DpsState::data_exch);

  send(master.global_control(fdl::kBroadcast, kGcUnsync, 0));  // Operate
  exchange({9, 10});
  EXPECT_EQ(port.outputs.back(), (Bytes{9, 10}));
}

TEST_F(DpSlaveTest, AFailSafeSlaveTakesADataExchangeWithoutOutputsAsSafeOutputs) {
  struct Case {
    const char* what;
    bool fail_safe;  // opened with fail-safe support, and the master asks for it
    ResponseCode code;
    DpsState after;
  };
  const Case cases[] = {
      {"fail-safe", true, ResponseCode::dl, DpsState::data_exch},
      {"not fail-safe", false, ResponseCode::rs, DpsState::wait_prm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port.params.fail_safe = c.fail_safe;
    slave.start(now);
    to_data_exch(prm(), {static_cast<uint8_t>(c.fail_safe ? kDpv1FailSafe : 0), 0, 0});
    exchange({1, 2});
    const SlaveReply reply = exchange({});
    EXPECT_EQ(reply.code, c.code);
    EXPECT_EQ(slave.state(), c.after);
    EXPECT_EQ(port.outputs.back(), Bytes(fdl::dp::kMaxDataUnit, 0));
    if (c.fail_safe) {
      EXPECT_EQ(reply.data, (Bytes{0x12, 0x34})) << "the inputs as ever";
      EXPECT_EQ(exchange({3, 4}).code, ResponseCode::dl);
      EXPECT_EQ(port.outputs.back(), (Bytes{3, 4}));
    }
  }
}

// ---- Watchdog base, SAPs, frame count ---------------------------------------------------------

TEST_F(DpSlaveTest, WdBase1msCountsTheWatchdogFactorsInMilliseconds) {
  PrmHeader h = prm(kPrmLockReq | kPrmWdOn);
  h.wd_fact_1 = 2;
  h.wd_fact_2 = 5;
  to_data_exch(h, {kDpv1WdBase1ms, 0, 0});
  slave.poll(now + 9);
  EXPECT_EQ(slave.state(), DpsState::data_exch);
  slave.poll(now + 10);
  EXPECT_EQ(slave.state(), DpsState::wait_prm);
}

TEST_F(DpSlaveTest, ARequestFromAnotherSapThanItsServicesIsRefused) {
  const uint8_t sdn = fdl::request_fc(fdl::RequestCode::sdn_low, false, false);
  struct Case {
    const char* what;
    bool in_data_exch;  // else Wait_Prm
    Bytes telegram;
  };
  const Case cases[] = {
      {"Set_Prm from SAP 51", false,
       sd2(kSlave, kMaster, kNewSrd, kSapSetPrm, kSapDpv1Class1, set_prm_bytes(7, 0))},
      {"Set_Prm without SSAP", false,
       sd2(kSlave, kMaster, kNewSrd, kSapSetPrm, kNoSap, set_prm_bytes(7, 0))},
      {"Chk_Cfg from SAP 0", true, sd2(kSlave, kMaster, kNewSrd, kSapChkCfg, 0, kCfg)},
      {"Slave_Diag from SAP 61", false, sd2(kSlave, kMaster, kNewSrd, kSapSlaveDiag, 61, {})},
      {"DP-V1 read from SAP 62", true,
       sd2(kSlave, kMaster, kNewSrd, kSapDpv1Class1, kSapMaster, {kDpv1Read, 1, 2, 3})},
      {"Data_Exchange with an SSAP", true,
       sd2(kSlave, kMaster, kNewSrd, kNoSap, kSapMaster, {1, 2})},
      {"Set_Slave_Add from SAP 1", false,
       sd2(kSlave, kMaster, kNewSrd, kSapSetSlaveAdd, 1, {7, kIdent >> 8, kIdent & 0xFF, 0})},
  };
  port.params.addr_change = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slave.start(now);
    if (c.in_data_exch) to_data_exch(prm(), {kDpv1Enable});
    const FakePort before = port;
    EXPECT_EQ(master.decode_reply(raw(c.telegram)).code, ResponseCode::rs);
    EXPECT_EQ(port.prms, before.prms);
    EXPECT_EQ(port.cfgs, before.cfgs);
    EXPECT_EQ(port.dpv1s.size(), before.dpv1s.size());
    EXPECT_EQ(port.outputs, before.outputs);
    EXPECT_TRUE(port.addresses.empty());
  }
  // A Global_Control from another SAP is dropped, as an SDN is never answered.
  to_data_exch(prm(kPrmLockReq | kPrmFreezeReq));
  raw(sd2(fdl::kBroadcast, kMaster, sdn, kSapGlobalControl, 0, {kGcFreeze, 0}));
  EXPECT_TRUE(port.gcs.empty());
}

TEST_F(DpSlaveTest, ARepetitionAfterARequestWithFcvClearIsServedOnce) {
  const uint8_t first = fdl::request_fc(fdl::RequestCode::srd_high, true, false);
  const uint8_t again = fdl::request_fc(fdl::RequestCode::srd_high, true, true);
  const Bytes prm_bytes = set_prm_bytes(7, 0);
  const Bytes reply = raw(sd2(kSlave, kMaster, first, kSapSetPrm, kSapMaster, prm_bytes));
  EXPECT_EQ(raw(sd2(kSlave, kMaster, again, kSapSetPrm, kSapMaster, prm_bytes)), reply);
  EXPECT_EQ(port.prms.size(), 1u);
}

// ---- Modular configurations -------------------------------------------------------------------

TEST_F(DpSlaveTest, AModularSlaveAdoptsTheConfigurationTheApplicationAccepts) {
  const Bytes other_cfg = {0x13, 0x20};  // four input bytes, one output byte
  send(master.set_prm(kSlave, prm()));
  slave.answer_prm(true);
  send(master.chk_cfg(kSlave, other_cfg));
  EXPECT_EQ(port.cfgs, std::vector<Bytes>{other_cfg}) << "the application decides";
  EXPECT_EQ(send(master.get_cfg(kSlave)).data, kCfg) << "not adopted before it is accepted";
  slave.answer_cfg(true);
  ASSERT_EQ(slave.state(), DpsState::data_exch);
  EXPECT_EQ(send(master.get_cfg(kSlave)).data, other_cfg);
  EXPECT_EQ(slave.io().in, 4);
  EXPECT_EQ(slave.io().out, 1);

  write_inputs({1, 2, 3, 4});
  EXPECT_EQ(exchange({0x77}).data, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(port.outputs.back(), Bytes{0x77});
  EXPECT_EQ(exchange({0x77, 0x78}).code, ResponseCode::rs) << "the open's lengths no longer hold";

  slave.start(now);
  EXPECT_EQ(send(master.get_cfg(kSlave)).data, kCfg) << "a new start has the open's again";
}

TEST_F(DpSlaveTest, AConfigurationBeyondTheOpensLimitsIsRefusedWithoutAskingTheApplication) {
  port.params.max_input_len = 4;
  port.params.max_output_len = 1;  // below the open's own two: its own configuration still fits
  port.params.max_cfg_len = 2;
  struct Case {
    Bytes cfg;
    bool asked;
  };
  const Case cases[] = {
      {{0x13, 0x20}, true}, {kCfg, true},    {{0x14}, false},
      {{0x21}, true},       {{0x22}, false}, {{0x10, 0x10, 0x10}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.cfg));
    slave.start(now);
    send(master.set_prm(kSlave, prm()));
    slave.answer_prm(true);
    const size_t cfgs = port.cfgs.size();
    send(master.chk_cfg(kSlave, c.cfg));
    EXPECT_EQ(port.cfgs.size() - cfgs, c.asked ? 1u : 0u);
    EXPECT_EQ(slave.state(), c.asked ? DpsState::wait_cfg : DpsState::wait_prm);
    EXPECT_EQ(diag().station_status_1 & kSs1CfgFault, c.asked ? 0 : kSs1CfgFault);
  }
}

TEST_F(DpSlaveTest, AnEarlierNoAddChgHoldsAtTheNextStart) {
  port.params.addr_change = true;
  port.params.no_add_chg = true;
  slave.start(now);
  EXPECT_EQ(send(master.set_slave_add(kSlave, 7, kIdent, false)).code, ResponseCode::rs);
  EXPECT_EQ(slave.station_addr(), kSlave);
}

// ---- DP-V1 alarms -----------------------------------------------------------------------------

// An alarm block: header (length), type, slot, specifier (sequence number, Add_Ack, appears).
Bytes alarm(uint8_t type, uint8_t slot, uint8_t seq, const Bytes& user = {0xAA}) {
  Bytes block = {static_cast<uint8_t>(4 + user.size()), type, slot,
                 static_cast<uint8_t>(seq << kAlarmSeqShift | 0x01)};
  block.insert(block.end(), user.begin(), user.end());
  return block;
}

class AlarmTest : public DpSlaveTest {
 protected:
  // DP-V1 on, the given alarm types and mode, the application raising alarms.
  void enable(uint8_t types, uint8_t mode) {
    port.params.alarms = true;
    slave.start(now);
    to_data_exch(prm(), {kDpv1Enable, types, mode});
  }
  fdl::AlarmOutcome raise(const Bytes& block) { return slave.raise_alarm(block); }
  SlaveReply acknowledge(const Bytes& block) {
    return send(master.alarm_ack(kSlave, block[2], block[1], block[3]));
  }
};

TEST_F(AlarmTest, ASetPrmEnablingAlarmsNeedsDpv1AndAnApplicationThatRaisesThem) {
  struct Case {
    const char* what;
    bool application_alarms;
    Bytes user_prm;
    bool accepted;
  };
  const Case cases[] = {
      {"DP-V1 and the open's alarm support", true, {kDpv1Enable, kEnableProcessAlarm, 0}, true},
      {"without DP-V1", true, {0x00, kEnableProcessAlarm, 0}, false},
      {"opened without alarms", false, {kDpv1Enable, kEnableProcessAlarm, 0}, false},
      {"opened without alarms, none enabled", false, {kDpv1Enable, 0x01, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port.params.alarms = c.application_alarms;
    slave.start(now);
    const size_t prms = port.prms.size();
    send(master.set_prm(kSlave, prm(), c.user_prm));
    EXPECT_EQ(port.prms.size() - prms, c.accepted ? 1u : 0u);
    EXPECT_EQ(diag().station_status_1 & kSs1PrmFault, c.accepted ? 0 : kSs1PrmFault);
  }
}

TEST_F(AlarmTest, TheDiagnosisShowsTheOldestAlarmUntilTheOwnerAcknowledgesIt) {
  enable(kEnableProcessAlarm | kEnableDiagnosticAlarm, 2);  // up to 4 outstanding
  port.diag.len = 2;
  port.diag.blocks[0] = 0x42;
  port.diag.blocks[1] = 0x01;
  const Bytes process = alarm(kAlarmProcess, 1, 3), diagnostic = alarm(kAlarmDiagnostic, 2, 4);
  ASSERT_EQ(raise(process), fdl::AlarmOutcome::queued);
  ASSERT_EQ(raise(diagnostic), fdl::AlarmOutcome::queued);
  EXPECT_EQ(exchange({0, 0}).code, ResponseCode::dh) << "news for the master";
  SlaveDiag d = diag();
  EXPECT_EQ(d.station_status_1 & kSs1ExtDiag, kSs1ExtDiag);
  EXPECT_EQ(d.blocks, (Bytes{0x42, 0x01}) + process);
  EXPECT_EQ(exchange({0, 0}).code, ResponseCode::dl) << "read, not yet acknowledged";

  DpMaster other(2);
  send(other.alarm_ack(kSlave, 1, kAlarmProcess, process[3]), other);
  EXPECT_TRUE(port.acknowledged_alarms.empty()) << "only the owner acknowledges";

  const SlaveReply ack = acknowledge(process);
  EXPECT_EQ(ack.code, ResponseCode::dl);
  EXPECT_EQ(ack.data, (Bytes{kDpv1AlarmAck, 1, kAlarmProcess, process[3]}));
  EXPECT_EQ(port.acknowledged_alarms, std::vector<Bytes>{process});
  EXPECT_EQ(exchange({0, 0}).code, ResponseCode::dh) << "the next alarm is news";
  EXPECT_EQ(diag().blocks, (Bytes{0x42, 0x01}) + diagnostic);
  acknowledge(diagnostic);
  EXPECT_EQ(diag().blocks, (Bytes{0x42, 0x01}));
  EXPECT_EQ(port.acknowledged_alarms.size(), 2u);
}

TEST_F(AlarmTest, AnAcknowledgementOfNoOutstandingAlarmChangesNothing) {
  enable(kEnableProcessAlarm, 1);
  const Bytes process = alarm(kAlarmProcess, 1, 3);
  raise(process);
  struct Case {
    const char* what;
    uint8_t slot, type, specifier;
  };
  const Case cases[] = {
      {"another slot", 2, kAlarmProcess, process[3]},
      {"another type", 1, kAlarmDiagnostic, process[3]},
      {"another sequence number", 1, kAlarmProcess, 4 << kAlarmSeqShift},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SlaveReply reply = send(master.alarm_ack(kSlave, c.slot, c.type, c.specifier));
    EXPECT_EQ(reply.data, (Bytes{kDpv1AlarmAck, c.slot, c.type, c.specifier}));
  }
  EXPECT_TRUE(port.acknowledged_alarms.empty());
  EXPECT_EQ(diag().blocks, process);
  // A PDU that is no Alarm_Ack is refused as DP-V1 does.
  EXPECT_EQ(send(master.srd(kSlave, kSapAlarm, kSapDpv1Class1, Bytes{0x5E, 1, 2, 3})).data,
            (Bytes{0xDC, 0x80, 0xA9, 0x00}));
}

TEST_F(AlarmTest, TheLimitsOfEachAlarmMode) {
  struct Case {
    const char* what;
    uint8_t mode;
    std::vector<Bytes> alarms;
    std::vector<fdl::AlarmOutcome> outcomes;
  };
  using fdl::AlarmOutcome;
  const Case cases[] = {
      {"type mode: one of each type",
       0,
       {alarm(kAlarmProcess, 1, 0), alarm(kAlarmProcess, 1, 1), alarm(kAlarmDiagnostic, 1, 0)},
       {AlarmOutcome::queued, AlarmOutcome::too_many, AlarmOutcome::queued}},
      {"mode 1: two in all",
       1,
       {alarm(kAlarmProcess, 1, 0), alarm(kAlarmDiagnostic, 1, 1), alarm(kAlarmProcess, 1, 2)},
       {AlarmOutcome::queued, AlarmOutcome::queued, AlarmOutcome::too_many}},
      {"mode 2: sequence numbers are their own",
       2,
       {alarm(kAlarmProcess, 1, 5), alarm(kAlarmDiagnostic, 2, 5), alarm(kAlarmProcess, 1, 6)},
       {AlarmOutcome::queued, AlarmOutcome::sequence_in_use, AlarmOutcome::queued}},
      {"types the Set_Prm did not enable, and blocks that are no alarm",
       7,
       {alarm(kAlarmPull, 1, 0), alarm(40, 1, 1), alarm(7, 1, 2), Bytes{0x05, 0x02, 1, 0},
        Bytes{0x04, 0x82, 1, 0}},
       {AlarmOutcome::not_enabled, AlarmOutcome::not_enabled, AlarmOutcome::malformed,
        AlarmOutcome::malformed, AlarmOutcome::malformed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enable(kEnableProcessAlarm | kEnableDiagnosticAlarm, c.mode);
    for (size_t i = 0; i < c.alarms.size(); ++i) EXPECT_EQ(raise(c.alarms[i]), c.outcomes[i]) << i;
  }
  // Mode 7 takes 32; the 33rd waits for an acknowledgement.
  enable(kEnableProcessAlarm, 7);
  for (uint8_t seq = 0; seq < 32; ++seq)
    ASSERT_EQ(raise(alarm(kAlarmProcess, 1, seq)), AlarmOutcome::queued);
  EXPECT_EQ(raise(alarm(kAlarmProcess, 2, 0)), AlarmOutcome::too_many);
  acknowledge(alarm(kAlarmProcess, 1, 0));
  EXPECT_EQ(raise(alarm(kAlarmProcess, 2, 0)), AlarmOutcome::queued);
}

TEST_F(AlarmTest, AlarmsGoWithTheParameterisationThatEnabledThem) {
  to_data_exch(prm(), {kDpv1Enable, 0, 0});
  EXPECT_EQ(raise(alarm(kAlarmProcess, 1, 0)), fdl::AlarmOutcome::not_enabled);
  EXPECT_FALSE(slave.alarms_active()) << "the board keeps such a block as plain diagnosis";
  enable(kEnableProcessAlarm, 1);
  raise(alarm(kAlarmProcess, 1, 0));
  EXPECT_EQ(slave.outstanding_alarms(), 1u);
  send(master.set_prm(kSlave, prm(kPrmUnlockReq)));
  EXPECT_EQ(slave.outstanding_alarms(), 0u);
  EXPECT_TRUE(diag().blocks.empty());
}

// ---- Data units at and beyond what each service allows ----------------------------------------

// The Set_Prm comes while the Chk_Cfg before it still waits for the application's answer: one
// byte beyond the longest Set_Prm must not reach the application nor touch that Chk_Cfg.
TEST_F(DpSlaveTest, ASetPrmOneByteTooLongIsIgnoredWhileAChkCfgIsPending) {
  struct Case {
    size_t size;
    bool indicated;
  };
  // Beside both SAPs the frame holds no more than the longest Set_Prm; one byte more needs the
  // DSAP alone.
  for (const Case c : {Case{kMaxDu + 1, false}, Case{kMaxDu, true}}) {
    SCOPED_TRACE(c.size);
    const uint8_t ssap = c.indicated ? kSapMaster : kNoSap;
    slave.start(now);
    send(master.set_prm(kSlave, prm()));
    slave.answer_prm(true);
    send(master.chk_cfg(kSlave, kCfg));
    const size_t prms = port.prms.size();

    const Bytes reply =
        raw(sd2(kSlave, kMaster, kNewSrd, kSapSetPrm, ssap, set_prm_bytes(c.size, 1)));
    send(master.fdl_status(kSlave));  // the helper's frame count starts again after that request
    slave.answer_cfg(true);
    if (c.indicated) {
      EXPECT_TRUE(master.decode_reply(reply).short_ack);
      ASSERT_EQ(port.prms.size(), prms + 1);
      EXPECT_EQ(port.prms.back().size(), kMaxDu - kPrmStandardLen);
      EXPECT_EQ(slave.state(), DpsState::wait_prm) << "the old Chk_Cfg no longer counts";
      EXPECT_EQ(diag().master_add, kNoMaster);
    } else {
      EXPECT_TRUE(reply.empty());
      EXPECT_EQ(port.prms.size(), prms);
      EXPECT_EQ(slave.state(), DpsState::data_exch) << "the old Chk_Cfg still counts";
      EXPECT_EQ(diag().master_add, kMaster);
    }
  }
}

// Each service's data unit one byte beyond its longest: no reply, no indication, no state change,
// in the state where the service is active.
TEST_F(DpSlaveTest, ARequestLongerThanItsServiceAllowsIsIgnored) {
  const uint8_t sdn = fdl::request_fc(fdl::RequestCode::sdn_low, false, false);
  auto pad = [](Bytes head, size_t size) {
    head.resize(size, 0);
    return head;
  };
  struct Case {
    const char* what;
    bool in_data_exch;  // else Wait_Prm
    Bytes telegram;
  };
  const Case cases[] = {
      {"Set_Prm", true,
       sd2(kSlave, kMaster, kNewSrd, kSapSetPrm, kNoSap, set_prm_bytes(kMaxDu + 1, 1))},
      {"Chk_Cfg", true, sd2(kSlave, kMaster, kNewSrd, kSapChkCfg, kNoSap, pad(kCfg, kMaxDu + 1))},
      {"DP-V1 write", true,
       sd2(kSlave, kMaster, kNewSrd, kSapDpv1Class1, kNoSap,
           pad({kDpv1Write, 1, 2, kDpv1MaxData + 1}, kMaxDu + 1))},
      {"Data_Exchange", true, sd2(kSlave, kMaster, kNewSrd, kNoSap, kNoSap, Bytes(kMaxDu + 2, 0))},
      {"Data_Exchange with an SSAP only", true,
       sd2(kSlave, kMaster, kNewSrd, kNoSap, kSapMaster, Bytes(kMaxDu + 1, 0))},
      {"Global_Control", true,
       sd2(fdl::kBroadcast, kMaster, sdn, kSapGlobalControl, kSapMaster, {kGcClearData, 0, 0})},
      {"Slave_Diag", true, sd2(kSlave, kMaster, kNewSrd, kSapSlaveDiag, kSapMaster, {0})},
      {"Get_Cfg", true, sd2(kSlave, kMaster, kNewSrd, kSapGetCfg, kSapMaster, {0})},
      {"Rd_Inp", true, sd2(kSlave, kMaster, kNewSrd, kSapRdInp, kSapMaster, {0})},
      {"Rd_Outp", true, sd2(kSlave, kMaster, kNewSrd, kSapRdOutp, kSapMaster, {0})},
      {"a SAP the slave lacks", true,
       sd2(kSlave, kMaster, kNewSrd, 20, kNoSap, Bytes(kMaxDu + 1, 0))},
      {"Set_Slave_Add", false,
       sd2(kSlave, kMaster, kNewSrd, kSapSetSlaveAdd, kNoSap,
           pad({7, kIdent >> 8, kIdent & 0xFF, 0}, kMaxDu + 1))},
  };
  port.params.addr_change = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.telegram.empty());
    slave.start(now);
    if (c.in_data_exch) to_data_exch(prm(), {kDpv1Enable});
    const DpsState state = slave.state();
    const FakePort before = port;
    EXPECT_TRUE(raw(c.telegram).empty());
    EXPECT_EQ(slave.state(), state);
    EXPECT_EQ(port.states, before.states);
    EXPECT_EQ(port.prms, before.prms);
    EXPECT_EQ(port.cfgs, before.cfgs);
    EXPECT_EQ(port.dpv1s.size(), before.dpv1s.size());
    EXPECT_EQ(port.gcs, before.gcs);
    EXPECT_EQ(port.addresses.size(), before.addresses.size());
    EXPECT_EQ(port.outputs, before.outputs);
    EXPECT_EQ(slave.station_addr(), kSlave);
    // Nothing was left pending either: the exchange and the diagnosis go on as before.
    EXPECT_TRUE(send(master.dpv1_poll(kSlave)).present);
    if (c.in_data_exch) {
      EXPECT_EQ(exchange({1, 2}).code, ResponseCode::dl);
    }
    EXPECT_EQ(diag().master_add, c.in_data_exch ? kMaster : kNoMaster);
  }
}

// The longest request of each service, and the longest answers, go through whole.
TEST_F(DpSlaveTest, TheLongestLegalRequestsGoThroughWhole) {
  // 244 output bytes, 244 input bytes, padded with empty identifiers to 244 bytes.
  Bytes cfg(15, 0x2F);
  cfg.push_back(0x23);
  cfg.insert(cfg.end(), 15, 0x1F);
  cfg.push_back(0x13);
  cfg.resize(kMaxDu, 0x00);
  port.params.cfg_len = static_cast<uint8_t>(cfg.size());
  std::copy(cfg.begin(), cfg.end(), port.params.cfg.begin());
  port.params.addr_change = true;
  port.inputs.assign(kMaxDu, 0x5A);
  slave.start(now);

  const Bytes rem(kMaxDu - kSsaHeaderLen, 0xEE);
  EXPECT_TRUE(send(master.set_slave_add(kSlave, kSlave, kIdent, false, rem)).short_ack);
  ASSERT_EQ(port.addresses.size(), 1u);
  EXPECT_EQ(port.addresses[0].rem, rem);

  Bytes user_prm(kMaxDu - kPrmStandardLen, 0x77);
  user_prm[0] = kDpv1Enable;
  user_prm[1] = user_prm[2] = 0;  // no alarms
  EXPECT_TRUE(send(master.set_prm(kSlave, prm(), user_prm)).short_ack);
  EXPECT_EQ(port.prms, std::vector<Bytes>{user_prm});
  slave.answer_prm(true);
  EXPECT_TRUE(send(master.chk_cfg(kSlave, cfg)).short_ack);
  EXPECT_EQ(port.cfgs, std::vector<Bytes>{cfg});
  slave.answer_cfg(true);
  ASSERT_EQ(slave.state(), DpsState::data_exch);

  const Bytes outputs(kMaxDu, 0xA5);
  const SlaveReply data = exchange(outputs);
  EXPECT_EQ(data.code, ResponseCode::dl);
  EXPECT_EQ(data.data, port.inputs);
  EXPECT_EQ(port.outputs, std::vector<Bytes>{outputs});
  EXPECT_EQ(send(master.rd_outp(kSlave)).data, outputs);

  const Bytes written(kDpv1MaxData, 0x3C);
  EXPECT_TRUE(send(master.dpv1_write(kSlave, 1, 2, written)).short_ack);
  ASSERT_EQ(port.dpv1s.size(), 1u);
  EXPECT_EQ(port.dpv1s[0].length, kDpv1MaxData);
  EXPECT_EQ(port.dpv1s[0].data, written);
  slave.answer_dpv1({});
  EXPECT_EQ(send(master.dpv1_poll(kSlave)).data, (Bytes{kDpv1Write, 1, 2, kDpv1MaxData}));

  EXPECT_TRUE(send(master.dpv1_read(kSlave, 3, 4, 0xFF)).short_ack);
  slave.answer_dpv1(Bytes(kDpv1MaxData + 10, 0x4B));  // more than a reply holds: cut
  Bytes read = {kDpv1Read, 3, 4, kDpv1MaxData};
  read.resize(kDpv1HeaderLen + kDpv1MaxData, 0x4B);
  EXPECT_EQ(send(master.dpv1_poll(kSlave)).data, read);
}

}  // namespace
