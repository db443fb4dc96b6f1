// SPDX-License-Identifier: Apache-2.0
// A class-2 master on the in-memory link opens connections to a slave that an application runs
// through dpslave: the connections' indications come through DPS_get_ind, the answers go back
// through DPS_set_resp, with or without a class-1 master in Data_Exch.
#include <chrono>
#include <thread>

#include "bus/application_fixture.h"
#include "dpslave.h"
#include "fdl/class2_pdu.h"

namespace bus_test {
namespace {

using namespace fdl::c2;
using fdl::ResponseCode;

constexpr uint8_t kStation = 5;
constexpr uint8_t kClass2 = 2;
constexpr uint8_t kOtherClass2 = 3;
constexpr uint8_t kMasterSap = 40;

// One class-2 master: its requests in SRDs, polled until the response.
class Class2Master {
 public:
  Class2Master(Line& line, uint8_t address) : line_(line), dp_(address) {}

  fdl::SlaveReply send(uint8_t dsap, const Bytes& pdu) {
    return dp_.decode_reply(line_.transfer(dp_.srd(kStation, dsap, kMasterSap, pdu), true));
  }
  // Resource manager, Initiate, the poll that fetches its response: the connection's SAP.
  uint8_t open(uint16_t send_timeout = 300) {
    uint8_t sap = 0;
    const fdl::SlaveReply rm = send(kSapResourceManager, {});
    EXPECT_TRUE(parse_rm_answer(rm.data, sap));
    InitiateParams params;
    params.send_timeout = send_timeout;
    EXPECT_TRUE(send(sap, initiate_request(params)).short_ack);
    EXPECT_EQ(send(sap, {}).data.at(0), kInitiate);
    return sap;
  }
  // The response once the application has answered, polled for up to 2 s.
  Bytes response(uint8_t sap) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
      const fdl::SlaveReply reply = send(sap, {});
      if (reply.code == ResponseCode::dl && !reply.data.empty()) return reply.data;
      if (!reply.short_ack) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
  }

 private:
  Line& line_;
  fdl::DpMaster dp_;
};

class Class2Bus : public ApplicationTest {
 protected:
  void start(uint16_t open_option = 0) {
    const dps_init_data init = dps_test::default_init();
    dps_error e;
    ASSERT_EQ(DPS_open(dps_test::kBoard, &handle_, DPS_SLAVE_MODE_USER_PRM, kStation, 0, kIdent,
                       open_option, &init, nullptr, 0, &e),
              0u);
    ASSERT_EQ(DPS_start(handle_, &e), 0u);
  }
  Fetched expect_ind(uint32_t kind) {
    Fetched got = get_ind();
    EXPECT_EQ(got.kind, kind);
    return got;
  }
  // A positive answer in the structured form: the head, then the data from byte 13.
  uint32_t answer(const Fetched& request, const Bytes& data) {
    Bytes reply(DPS_DPV1_PART1_AT + data.size(), 0);
    std::copy(request.data.begin(), request.data.begin() + BX_IND_DPV1_HEAD, reply.begin());
    reply[BX_IND_DPV1_LEN1] = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), reply.begin() + DPS_DPV1_PART1_AT);
    return set_resp(request.ref, reply);
  }

  MemoryLine line_{dps_test::kBoard};
  Class2Master class2_{line_, kClass2};
};

TEST_F(Class2Bus, WithNoClass1MasterAConnectionReadsWritesTransportsIdlesAndAborts) {
  start();
  uint8_t sap = 0;
  ASSERT_TRUE(parse_rm_answer(class2_.send(kSapResourceManager, {}).data, sap));
  EXPECT_EQ(sap, 48);
  InitiateParams params;
  params.send_timeout = 0x0123;
  params.s_addr = {0x07, 0x08};
  EXPECT_TRUE(class2_.send(sap, initiate_request(params)).short_ack);
  const Fetched opened = expect_ind(BX_IND_C2_INITIATE);
  EXPECT_EQ(opened.data, (Bytes{1, kClass2, 48, kMasterSap, 0x01, 0x23, 0x01, 0x00, 0,    0,
                                0, 0,       0,  2,          0,    2,    0x07, 0x08, 0x00, 0x00}));
  EXPECT_EQ(class2_.send(sap, {}).data.at(0), kInitiate);

  EXPECT_TRUE(class2_.send(sap, read_request(1, 1, 4)).short_ack);
  const Fetched read = expect_ind(BX_IND_DPV1);
  EXPECT_EQ(read.data, (Bytes{BX_DPV1_READ, 1, 1, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(answer(read, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5}), 0u);
  EXPECT_EQ(class2_.response(sap), (Bytes{kRead, 1, 1, 4, 0xA1, 0xA2, 0xA3, 0xA4}));

  EXPECT_TRUE(class2_.send(sap, write_request(1, 2, Bytes{0x55, 0x66})).short_ack);
  const Fetched write = expect_ind(BX_IND_DPV1);
  EXPECT_EQ(write.data, (Bytes{BX_DPV1_WRITE, 1, 2, 2, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0x55, 0x66}));
  EXPECT_EQ(set_resp(write.ref, {0, 0, DPS_DPV1_DECODE_DPV1, DPS_DPV1_E_ACCESS_DENIED, 0}), 0u);
  EXPECT_EQ(class2_.response(sap), (Bytes{kWrite | kErrorFlag, 0x80, 0xB6, 0}));

  EXPECT_TRUE(class2_.send(sap, transport_request(0, 9, Bytes{1, 2, 3})).short_ack);
  const Fetched transport = expect_ind(BX_IND_DPV1);
  EXPECT_EQ(transport.data.at(BX_IND_DPV1_FUNCTION), BX_DPV1_DATA_TRANSPORT);
  EXPECT_EQ(answer(transport, {3, 2, 1, 0}), 0u);
  EXPECT_EQ(class2_.response(sap), (Bytes{kDataTransport, 0, 9, 4, 3, 2, 1, 0}));

  EXPECT_TRUE(class2_.send(sap, idle_request()).short_ack);
  EXPECT_EQ(class2_.response(sap), idle_request());

  EXPECT_TRUE(class2_.send(sap, abort_request(kSubnetLocal, kInstanceUser | 3)).short_ack);
  const Fetched closed = expect_ind(BX_IND_C2_ABORT);
  EXPECT_EQ(closed.data, (Bytes{1, kClass2, kSubnetLocal, kInstanceUser | 3, BX_C2_BY_MASTER}));
  EXPECT_EQ(class2_.send(sap, {}).code, ResponseCode::rs);
  uint16_t state = 0;
  dps_error e;
  EXPECT_EQ(DPS_get_state(handle_, &state, &e), 0u);
  EXPECT_EQ(state, BX_DPS_WAIT_PRM);
}

TEST_F(Class2Bus, TwoConnectionsBesideAClass1MasterAreAnsweredInAnyOrder) {
  start();
  Master class1{line_, kStation};
  class1.set_prm({0x80, 0x00, 0x00});  // DP-V1 on, no alarms
  EXPECT_EQ(set_resp(expect_ind(BX_IND_PRM).ref, {1, 0}), 0u);
  class1.chk_cfg(kCfg);
  EXPECT_EQ(set_resp(expect_ind(BX_IND_CFG).ref, {1, 0}), 0u);
  ASSERT_TRUE(class1.exchange({1, 2, 3, 4}).present);

  Class2Master other{line_, kOtherClass2};
  const uint8_t first = class2_.open();
  EXPECT_EQ(expect_ind(BX_IND_C2_INITIATE).data.at(BX_IND_C2_CONNECTION), 1);
  const uint8_t second = other.open();
  EXPECT_EQ(expect_ind(BX_IND_C2_INITIATE).data.at(BX_IND_C2_CONNECTION), 2);
  EXPECT_EQ(second, 47);
  // Both connections busy: a third master finds no resource.
  Class2Master third{line_, 4};
  EXPECT_EQ(third.send(kSapResourceManager, {}).code, ResponseCode::rs);

  EXPECT_TRUE(class2_.send(first, read_request(1, 1, 2)).short_ack);
  EXPECT_TRUE(other.send(second, read_request(2, 2, 2)).short_ack);
  const Fetched one = expect_ind(BX_IND_DPV1);
  const Fetched two = expect_ind(BX_IND_DPV1);
  EXPECT_EQ(one.data.at(BX_IND_DPV1_C2_CONNECTION), 1);
  EXPECT_EQ(two.data.at(BX_IND_DPV1_C2_CONNECTION), 2);
  EXPECT_EQ(answer(two, {0x22, 0x22}), 0u);
  EXPECT_EQ(answer(one, {0x11, 0x11}), 0u);
  EXPECT_EQ(other.response(second), (Bytes{kRead, 2, 2, 2, 0x22, 0x22}));
  EXPECT_EQ(class2_.response(first), (Bytes{kRead, 1, 1, 2, 0x11, 0x11}));
  EXPECT_TRUE(class1.exchange({1, 2, 3, 4}).present) << "the class-1 exchange goes on";
}

TEST_F(Class2Bus, TheApplicationAbortsByRefusingTheInitiate) {
  start();
  const uint8_t sap = class2_.open();
  const Fetched opened = expect_ind(BX_IND_C2_INITIATE);
  EXPECT_EQ(set_resp(opened.ref, {BX_VERDICT_REFUSE, 0, 0x09}), 0u);
  const Fetched closed = expect_ind(BX_IND_C2_ABORT);
  EXPECT_EQ(closed.data, (Bytes{1, kClass2, kSubnetNo, kInstanceUser | 9, BX_C2_BY_SLAVE}));
  EXPECT_EQ(class2_.send(sap, {}).data, (Bytes{kAbort, kSubnetNo, kInstanceUser | 9}));
  EXPECT_EQ(class2_.send(sap, {}).code, ResponseCode::rs);
}

TEST_F(Class2Bus, AnUnusedConnectionClosesAfterItsSendTimeout) {
  start();
  const uint8_t sap = class2_.open(kMinSendTimeout);  // 100 ms
  expect_ind(BX_IND_C2_INITIATE);
  const Fetched closed = expect_ind(BX_IND_C2_ABORT);  // the board's ticker sees the time
  EXPECT_EQ(closed.data,
            (Bytes{1, kClass2, kSubnetNo, BX_C2_INSTANCE_MSAC2 | BX_C2_ABT_TO, BX_C2_BY_SLAVE}));
  EXPECT_EQ(class2_.send(sap, idle_request()).code, ResponseCode::rs);
}

TEST_F(Class2Bus, TheOpenOptionSetsHowManyConnectionsTheSlaveOffers) {
  struct Case {
    uint16_t open_option;
    uint8_t offered;
  };
  for (const Case c : {Case{0, 2}, Case{1, 1}, Case{3, 3}, Case{0xF, 3}, Case{0xFFF2, 2}}) {
    SCOPED_TRACE(c.open_option);
    dps_test::close_all_instances();
    start(c.open_option);
    for (uint8_t n = 1; n <= c.offered; ++n) {
      Class2Master master{line_, static_cast<uint8_t>(10 + n)};
      uint8_t sap = 0;
      EXPECT_TRUE(parse_rm_answer(master.send(kSapResourceManager, {}).data, sap));
      EXPECT_EQ(sap, sap_of(n));
    }
    EXPECT_EQ(class2_.send(kSapResourceManager, {}).code, ResponseCode::rs);
  }
}

TEST_F(Class2Bus, AMaskWithoutDpv1HasTheBoardRefuseTheRequests) {
  start();
  // The mask goes to the board with the call; the Initiate waits for a mask that lets it in.
  EXPECT_EQ(get_ind(0, BX_IND_PRM | BX_IND_CFG).kind, 0u);
  const uint8_t sap = class2_.open();
  EXPECT_TRUE(class2_.send(sap, read_request(1, 1, 1)).short_ack);
  EXPECT_EQ(class2_.response(sap), (Bytes{kRead | kErrorFlag, 0x80, 0xA9, 0}));
  EXPECT_EQ(expect_ind(BX_IND_C2_INITIATE).data.at(BX_IND_C2_CONNECTION), 1);
  EXPECT_EQ(get_ind(0).kind, 0u) << "the refused read never reached the application";
}

}  // namespace
}  // namespace bus_test
