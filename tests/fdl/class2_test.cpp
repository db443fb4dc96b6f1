// SPDX-License-Identifier: Apache-2.0
// The slave's class-2 connections against a class-2 master built from the master-side helpers
// and a fake application port, on a fake clock: the resource manager, Initiate and its checks,
// the services, Idle, the send timeout, Abort from either side, every DP state.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "fdl/class2_pdu.h"
#include "fdl/dp_master.h"
#include "fdl/dp_slave.h"
#include "fdl/fake_port.h"

namespace {

using namespace fdl::c2;
using fdl::DpMaster;
using fdl::DpsState;
using fdl::ResponseCode;
using fdl::SlaveReply;
using fdl_test::FakePort;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSlave = 5;
constexpr uint8_t kClass1 = 1;
constexpr uint8_t kClass2 = 2;
constexpr uint8_t kOther = 3;
constexpr uint8_t kMasterSap = 40;  // the class-2 master's SAP of its connection
constexpr uint16_t kIdent = 0x0ACE;
const Bytes kCfg = {0x11, 0x21};
constexpr uint16_t kTimeout = 50;  // 500 ms
constexpr uint8_t kMsac2 = kInstanceMsac2;

Bytes initiate(uint16_t send_timeout = kTimeout) {
  InitiateParams params;
  params.send_timeout = send_timeout;
  params.s_addr = {0x01, 0x02};  // the master's API and SCL
  params.d_addr = {0x00, 0x00};
  return initiate_request(params);
}

class Class2Test : public ::testing::Test {
 protected:
  FakePort port;
  fdl::DpSlave slave{port};
  DpMaster class1{kClass1};
  DpMaster class2{kClass2};
  DpMaster other{kOther};
  uint64_t now = 5000;

  void SetUp() override {
    port.params.station_addr = kSlave;
    port.params.ident_number = kIdent;
    port.params.cfg_len = static_cast<uint8_t>(kCfg.size());
    std::copy(kCfg.begin(), kCfg.end(), port.params.cfg.begin());
    slave.start(now);
  }

  SlaveReply send(DpMaster& from, uint8_t dsap, const Bytes& pdu, uint8_t ssap = kMasterSap) {
    const auto reply = slave.receive(from.srd(kSlave, dsap, ssap, pdu), now);
    return from.decode_reply(Bytes(reply.begin(), reply.end()));
  }
  void later(uint64_t ms) {
    now += ms;
    slave.poll(now);
  }

  // The resource manager's SAP for the master; 0 when it refuses.
  uint8_t reserve() { return reserve(class2); }
  uint8_t reserve(DpMaster& from) {
    const SlaveReply reply = send(from, kSapResourceManager, initiate());
    uint8_t sap = 0;
    if (reply.code != ResponseCode::dl || !parse_rm_answer(reply.data, sap)) return 0;
    EXPECT_TRUE(reply.has_saps);
    EXPECT_EQ(reply.ssap, kSapResourceManager);
    EXPECT_EQ(reply.data, (Bytes{kResourceManager, sap, 0x00, 0x64}));
    return sap;
  }

  // Resource manager, Initiate, the poll that fetches Initiate's response: the open SAP.
  uint8_t open(DpMaster& from, const Bytes& request = initiate()) {
    const uint8_t sap = reserve(from);
    EXPECT_NE(sap, 0);
    EXPECT_TRUE(send(from, sap, request).short_ack);
    const SlaveReply res = send(from, sap, {});
    EXPECT_EQ(res.code, ResponseCode::dl);
    EXPECT_EQ(parse_response(res.data).answer, Answer::positive);
    EXPECT_EQ(res.data.at(0), kInitiate);
    return sap;
  }
  uint8_t open() { return open(class2); }

  // A request, acknowledged at once, then polls until the response: the response PDU.
  Bytes ask(uint8_t sap, const Bytes& pdu, DpMaster& from) {
    EXPECT_TRUE(send(from, sap, pdu).short_ack);
    for (int poll = 0; poll < 3; ++poll) {
      const SlaveReply reply = send(from, sap, {});
      if (reply.code == ResponseCode::dl && !reply.data.empty()) return reply.data;
      EXPECT_TRUE(reply.short_ack);
    }
    return {};
  }
  Bytes ask(uint8_t sap, const Bytes& pdu) { return ask(sap, pdu, class2); }

  void to_data_exch(DpMaster& master) {
    port.on_prm = [this] { slave.answer_prm(true); };
    port.on_cfg = [this] { slave.answer_cfg(true); };
    fdl::PrmHeader h;
    h.ident_number = kIdent;
    slave.receive(master.set_prm(kSlave, h), now);
    slave.receive(master.chk_cfg(kSlave, kCfg), now);
    port.on_prm = port.on_cfg = nullptr;
    ASSERT_EQ(slave.state(), DpsState::data_exch);
  }
};

TEST_F(Class2Test, TheResourceManagerHandsOutOneSapPerConnectionAndRefusesWhenAllAreBusy) {
  EXPECT_EQ(reserve(), sap_of(1));
  EXPECT_EQ(reserve(other), sap_of(2));
  // A second Initiate with both connections busy: the resource manager is not available.
  EXPECT_EQ(send(class2, kSapResourceManager, initiate()).code, ResponseCode::rs);
  EXPECT_EQ(sap_of(1), 48);
  EXPECT_EQ(sap_of(2), 47);
  // A SAP the slave does not offer, and a request without a master SAP, find nothing.
  EXPECT_EQ(send(class2, sap_of(3), initiate()).code, ResponseCode::rs);
  EXPECT_EQ(send(class2, kSapResourceManager, initiate(), fdl::kDefaultSap).code, ResponseCode::rs);
  EXPECT_TRUE(port.c2_initiates.empty());
}

TEST_F(Class2Test, TheNumberOfConnectionsComesFromTheParameters) {
  for (const uint8_t offered : {uint8_t{1}, uint8_t{4}, kMaxConnections}) {
    SCOPED_TRACE(offered);
    port.params.c2_connections = offered;
    slave.stop();
    slave.start(now);
    for (uint8_t n = 1; n <= offered; ++n) EXPECT_EQ(reserve(), sap_of(n));
    EXPECT_EQ(send(class2, kSapResourceManager, initiate()).code, ResponseCode::rs);
  }
}

TEST_F(Class2Test, InitiateOpensTheConnectionAndAnswersWithTheAddressesSwapped) {
  const uint8_t sap = reserve();
  EXPECT_TRUE(send(class2, sap, initiate()).short_ack);
  ASSERT_EQ(port.c2_initiates.size(), 1u);
  const FakePort::C2Initiate& got = port.c2_initiates[0];
  EXPECT_EQ(got.connection, 1);
  EXPECT_EQ(got.master, kClass2);
  EXPECT_EQ(got.sap, sap);
  EXPECT_EQ(got.master_sap, kMasterSap);
  const Bytes sent = initiate();
  EXPECT_EQ(got.request, Bytes(sent.begin() + kInitSendTimeout, sent.end()));
  EXPECT_EQ(slave.c2_open(), 1);

  const SlaveReply res = send(class2, sap, {});
  EXPECT_EQ(res.code, ResponseCode::dl);
  EXPECT_EQ(res.dsap, kMasterSap);
  EXPECT_EQ(res.ssap, sap);
  // Max_Len_Data_Unit 240, Read and Write, no profile; destination first: the slave's own.
  EXPECT_EQ(res.data,
            (Bytes{kInitiate, 240, 0x01, 0x00, 0, 0, 0, 0, 0, 2, 0, 2, 0x00, 0x00, 0x01, 0x02}));
  EXPECT_TRUE(send(class2, sap, {}).short_ack) << "fetched once";

  // The connection belongs to its master and its master's SAP.
  EXPECT_EQ(send(other, sap, read_request(1, 1, 4)).code, ResponseCode::rs);
  EXPECT_EQ(send(class2, sap, read_request(1, 1, 4), kMasterSap + 1).code, ResponseCode::rs);
  EXPECT_TRUE(port.c2_requests.empty());
}

TEST_F(Class2Test, AnInitiateWithBadParametersIsAbortedAndNeverReachesTheApplication) {
  struct Case {
    const char* what;
    std::function<Bytes()> pdu;
    uint8_t reason;
  };
  const auto changed = [](size_t at, uint8_t value) {
    Bytes pdu = initiate();
    pdu[at] = value;
    return pdu;
  };
  const Case cases[] = {
      {"shorter than an Initiate with two addresses",
       [] {
         Bytes pdu = initiate();
         pdu.pop_back();
         return pdu;
       },
       kAbtFe},
      {"Send_Timeout 0", [] { return initiate(0); }, kAbtSto},
      {"Send_Timeout below the slave's least (100 ms)", [] { return initiate(9); }, kAbtSto},
      {"Send_Timeout above 0x7FFF", [] { return initiate(0x8000); }, kAbtFe},
      {"an unknown source address type", [&] { return changed(kInitSType, 2); }, kAbtIa},
      {"a type-0 source address of 3 bytes", [&] { return changed(kInitSLen, 3); }, kAbtIa},
      {"a destination on another network (type 1)",
       [] {
         InitiateParams p;
         p.d_type = kAddrNetwork;
         p.d_addr = Bytes(8, 0);
         return initiate_request(p);
       },
       kAbtIa},
      {"a byte more than the addresses say",
       [] {
         Bytes pdu = initiate();
         pdu.push_back(0);
         return pdu;
       },
       kAbtIa},
      {"a Read before any Initiate", [] { return read_request(1, 1, 4); }, kAbtSe},
      {"an empty request before any Initiate", [] { return Bytes{}; }, kAbtSe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t sap = reserve();
    ASSERT_EQ(sap, sap_of(1));
    EXPECT_TRUE(send(class2, sap, c.pdu()).short_ack);
    const SlaveReply abort = send(class2, sap, {});
    EXPECT_EQ(abort.data, (Bytes{kAbort, kSubnetNo, static_cast<uint8_t>(kMsac2 | c.reason)}));
    // The connection is free again at once.
    EXPECT_EQ(send(class2, sap, {}).code, ResponseCode::rs);
    EXPECT_TRUE(port.c2_initiates.empty());
    EXPECT_TRUE(port.c2_aborts.empty()) << "the application never heard of it";
  }
  // Accepted at their limits: the least Send_Timeout, the most, and a network source address.
  InitiateParams network;
  network.s_type = kAddrNetwork;
  network.s_addr = {0x01, 0x02, 1, 2, 3, 4, 5, 6, 0x07};
  for (const Bytes& good :
       {initiate(kMinSendTimeout), initiate(kMaxSendTimeout), initiate_request(network)}) {
    open(class2, good);
    EXPECT_EQ(slave.c2_open(), 1);
    EXPECT_TRUE(send(class2, sap_of(1), abort_request(kSubnetLocal, kInstanceUser)).short_ack);
  }
}

TEST_F(Class2Test, ReadWriteAndDataTransportAreAnsweredByTheApplication) {
  struct Case {
    const char* what;
    Bytes request;
    std::function<void(fdl::DpSlave&)> application;
    Bytes response;
  };
  const Case cases[] = {
      {"a read, cut to the length asked for",
       read_request(1, 2, 3),
       [](auto& s) {
         s.answer_c2(1, Bytes{0xA, 0xB, 0xC, 0xD});
       },
       {kRead, 1, 2, 3, 0xA, 0xB, 0xC}},
      {"a write",
       write_request(3, 4, Bytes{9, 8}),
       [](auto& s) { s.answer_c2(1, Bytes{0xFF}); },
       {kWrite, 3, 4, 2}},
      {"a data transport",
       transport_request(0, 7, Bytes{1, 2, 3}),
       [](auto& s) {
         s.answer_c2(1, Bytes{4, 5});
       },
       {kDataTransport, 0, 7, 2, 4, 5}},
      {"a refused read",
       read_request(9, 9, 1),
       [](auto& s) { s.refuse_c2(1, 0x80, 0xB0, 0x00); },
       {kRead | kErrorFlag, 0x80, 0xB0, 0}},
      {"a refused data transport",
       transport_request(1, 1, Bytes{1}),
       [](auto& s) { s.refuse_c2(1, 0x80, 0xA9, 0x01); },
       {kDataTransport | kErrorFlag, 0x80, 0xA9, 1}},
  };
  const uint8_t sap = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port.c2_requests.clear();
    EXPECT_TRUE(send(class2, sap, c.request).short_ack);
    ASSERT_EQ(port.c2_requests.size(), 1u);
    const FakePort::C2Request& got = port.c2_requests[0];
    EXPECT_EQ(got.connection, 1);
    EXPECT_EQ(got.function, c.request[0]);
    EXPECT_EQ(got.slot, c.request[1]);
    EXPECT_EQ(got.index, c.request[2]);
    EXPECT_EQ(got.length, c.request[3]);
    EXPECT_EQ(got.data, Bytes(c.request.begin() + kHeaderLen, c.request.end()));
    // A slow application: the master's polls get the short acknowledge meanwhile.
    EXPECT_TRUE(send(class2, sap, {}).short_ack);
    c.application(slave);
    c.application(slave);  // a second answer finds nothing pending
    EXPECT_EQ(send(class2, sap, {}).data, c.response);
    EXPECT_TRUE(send(class2, sap, {}).short_ack);
  }
}

TEST_F(Class2Test, FaultsOfTheMasterOnAnOpenConnectionAbortItAndTellTheApplication) {
  struct Case {
    const char* what;
    std::vector<Bytes> requests;
    uint8_t reason;
  };
  const Case cases[] = {
      {"a write whose length says more than it carries", {Bytes{kWrite, 1, 1, 3, 0}}, kAbtFe},
      {"an unknown function", {Bytes{0x33, 0, 0, 0}}, kAbtFe},
      {"a second Initiate", {initiate()}, kAbtSe},
      {"a new request while one is with the application",
       {read_request(1, 1, 1), read_request(1, 2, 1)},
       kAbtSe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port.c2_aborts.clear();
    const uint8_t sap = open();
    for (const Bytes& request : c.requests) EXPECT_TRUE(send(class2, sap, request).short_ack);
    ASSERT_EQ(port.c2_aborts.size(), 1u);
    const fdl::C2Abort& told = port.c2_aborts[0];
    EXPECT_EQ(told.connection, 1);
    EXPECT_EQ(told.master, kClass2);
    EXPECT_EQ(told.instance_reason, kMsac2 | c.reason);
    EXPECT_FALSE(told.by_master);
    EXPECT_EQ(slave.c2_open(), 0);
    EXPECT_EQ(send(class2, sap, {}).data,
              (Bytes{kAbort, kSubnetNo, static_cast<uint8_t>(kMsac2 | c.reason)}));
    EXPECT_EQ(send(class2, sap, {}).code, ResponseCode::rs);
    slave.answer_c2(1, Bytes{1});  // too late: nothing changes
    EXPECT_EQ(send(class2, sap, {}).code, ResponseCode::rs);
  }
}

TEST_F(Class2Test, IdleKeepsAConnectionThatTheSendTimeoutWouldClose) {
  const uint8_t sap = open();
  const uint64_t timeout_ms = kTimeout * kSendTimeoutUnitMs;
  for (int i = 0; i < 4; ++i) {
    later(timeout_ms - 10);
    EXPECT_EQ(ask(sap, idle_request()), idle_request());
  }
  EXPECT_TRUE(port.c2_aborts.empty());
  EXPECT_EQ(slave.c2_open(), 1);
  // Unused for the send timeout: closed, and the application told.
  later(timeout_ms - 1);
  EXPECT_EQ(slave.c2_open(), 1);
  later(1);
  EXPECT_EQ(slave.c2_open(), 0);
  ASSERT_EQ(port.c2_aborts.size(), 1u);
  EXPECT_EQ(port.c2_aborts[0].instance_reason, kMsac2 | kAbtTo);
  EXPECT_FALSE(port.c2_aborts[0].by_master);
  EXPECT_EQ(send(class2, sap, idle_request()).code, ResponseCode::rs);
  // Its SAP is the next one the resource manager hands out.
  EXPECT_EQ(reserve(other), sap);
}

TEST_F(Class2Test, AReservationWithoutInitiateLapses) {
  const uint8_t sap = reserve();
  later(kReserveTime * kSendTimeoutUnitMs - 1);
  EXPECT_EQ(reserve(other), sap_of(2));
  later(1);
  EXPECT_EQ(send(class2, sap, initiate()).code, ResponseCode::rs);
  EXPECT_EQ(reserve(other), sap);
  EXPECT_TRUE(port.c2_aborts.empty());
}

TEST_F(Class2Test, AbortFromTheMasterClosesTheConnectionAndTellsTheApplication) {
  const uint8_t sap = open();
  EXPECT_TRUE(send(class2, sap, read_request(1, 1, 1)).short_ack);  // pending, never answered
  EXPECT_TRUE(send(class2, sap, abort_request(kSubnetLocal, kInstanceUser | 0x0A)).short_ack);
  ASSERT_EQ(port.c2_aborts.size(), 1u);
  EXPECT_EQ(port.c2_aborts[0].subnet, kSubnetLocal);
  EXPECT_EQ(port.c2_aborts[0].instance_reason, kInstanceUser | 0x0A);
  EXPECT_TRUE(port.c2_aborts[0].by_master);
  EXPECT_EQ(slave.c2_open(), 0);
  EXPECT_EQ(send(class2, sap, {}).code, ResponseCode::rs);
  slave.answer_c2(1, Bytes{1});
  EXPECT_EQ(reserve(), sap);
}

TEST_F(Class2Test, AbortFromTheApplicationReachesTheMasterAtItsNextRequest) {
  const uint8_t sap = open();
  EXPECT_TRUE(send(class2, sap, read_request(1, 1, 1)).short_ack);
  slave.abort_c2(1, 0x15);  // only the low four bits are the user's reason
  ASSERT_EQ(port.c2_aborts.size(), 1u);
  EXPECT_EQ(port.c2_aborts[0].instance_reason, kInstanceUser | 0x05);
  EXPECT_EQ(slave.c2_open(), 0);
  slave.answer_c2(1, Bytes{1});  // the read it left behind is gone
  EXPECT_EQ(send(class2, sap, {}).data, (Bytes{kAbort, kSubnetNo, kInstanceUser | 0x05}));
  EXPECT_EQ(send(class2, sap, {}).code, ResponseCode::rs);
  slave.abort_c2(1, 1);  // not open: nothing happens
  slave.abort_c2(9, 1);
  EXPECT_EQ(port.c2_aborts.size(), 1u);
  // The master that never asks again: the Abort waits no longer than the send timeout.
  const uint8_t again = open();
  slave.abort_c2(1, 2);
  later(kTimeout * kSendTimeoutUnitMs);
  EXPECT_EQ(send(class2, again, {}).code, ResponseCode::rs);
}

TEST_F(Class2Test, AConnectionWorksInEveryDpStateWithOrWithoutAClass1Owner) {
  struct Case {
    const char* what;
    std::function<void()> enter;
    DpsState state;
  };
  const Case cases[] = {
      {"Wait_Prm, no class-1 master", [] {}, DpsState::wait_prm},
      {"Wait_Cfg",
       [&] {
         fdl::PrmHeader h;
         h.ident_number = kIdent;
         slave.receive(class1.set_prm(kSlave, h), now);
         slave.answer_prm(true);
       },
       DpsState::wait_cfg},
      {"Data_Exch", [&] { to_data_exch(class1); }, DpsState::data_exch},
      {"Data_Exch, the class-2 master itself the class-1 owner", [&] { to_data_exch(class2); },
       DpsState::data_exch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slave.stop();
    slave.start(now);
    c.enter();
    ASSERT_EQ(slave.state(), c.state);
    port.on_c2_request = [this] {
      slave.answer_c2(port.c2_requests.back().connection, Bytes{7, 7});
    };
    const uint8_t sap = open();
    EXPECT_EQ(ask(sap, read_request(2, 3, 2)), (Bytes{kRead, 2, 3, 2, 7, 7}));
    port.on_c2_request = nullptr;
    EXPECT_EQ(slave.state(), c.state);
  }
  // The DP state machine going back to Wait_Prm leaves the connection open.
  const fdl::PrmHeader unlock{fdl::dp::kPrmUnlockReq, 1, 1, 0, kIdent, 0};
  slave.receive(class2.set_prm(kSlave, unlock), now);
  EXPECT_EQ(slave.state(), DpsState::wait_prm);
  EXPECT_EQ(slave.c2_open(), 1);
  EXPECT_EQ(ask(sap_of(1), idle_request()), idle_request());
  // A stop closes every connection, and the application is not asked to hear of it.
  slave.stop();
  slave.start(now);
  EXPECT_EQ(slave.c2_open(), 0);
  EXPECT_TRUE(port.c2_aborts.empty());
}

TEST_F(Class2Test, TwoMastersOnTwoConnectionsAreServedApart) {
  const uint8_t first = open(class2);
  const uint8_t second = open(other);
  EXPECT_NE(first, second);
  EXPECT_TRUE(send(class2, first, read_request(1, 1, 1)).short_ack);
  EXPECT_TRUE(send(other, second, read_request(2, 2, 1)).short_ack);
  ASSERT_EQ(port.c2_requests.size(), 2u);
  EXPECT_EQ(port.c2_requests[1].connection, 2);
  slave.answer_c2(2, Bytes{0x22});
  slave.answer_c2(1, Bytes{0x11});
  EXPECT_EQ(send(other, second, {}).data, (Bytes{kRead, 2, 2, 1, 0x22}));
  EXPECT_EQ(send(class2, first, {}).data, (Bytes{kRead, 1, 1, 1, 0x11}));
}

}  // namespace
