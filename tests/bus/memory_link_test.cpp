// SPDX-License-Identifier: Apache-2.0
// A DP master on the in-memory link drives slaves that the board runs for the application.
#include <algorithm>
#include <chrono>
#include <vector>

#include "bus/bus_harness.h"
#include "bus/hostile_line.h"
#include "bus/scenario.h"

namespace bus_test {
namespace {

constexpr uint8_t kStation = 5;

class MemoryBus : public board_test::Board {
 protected:
  MemoryLine line{"SIM1"};
};

TEST_F(MemoryBus, WaitPrmToDataExchangeAndBack) {
  App app("SIM1", kStation);
  run_main_path(line, app, kStation);
  app.stop();
  EXPECT_EQ(app.image(BX_IMAGE_DPS_STATE), BX_DPS_OFFLINE);
  Master master(line, kStation);
  EXPECT_FALSE(master.ask(master.dp().slave_diag(kStation)).present);  // stopped: silent
}

// The same bytes as over the pseudo-terminal, which the board has on POSIX hosts only.
TEST_F(MemoryBus, HostileBytesChangeNothingAndTheStartUpStillSucceeds) {
  App app("SIM1", kStation);
  run_hostile_line(line, app, kStation);
}

// The board's built-in master (BXLINK_MASTER) on the in-memory link at 19.2 kBd, whose times
// the medium keeps: between its requests, and while it waits for their wire time and the
// replies', every hostile burst goes onto the same line. None is answered, and the master's
// Data_Exchange cycles go on through its output patterns, each echoed as its scenario expects;
// a rate that is none of the line's is refused meanwhile and changes nothing.
TEST_F(MemoryBus, HostileBytesWhileTheBuiltInMasterRunsOnTheTimedLink) {
  struct NoMasterAfter {
    ~NoMasterAfter() { set_environment("BXLINK_MASTER", ""); }
  } no_master_after;
  set_environment("BXLINK_MASTER", "default");
  ASSERT_EQ(bxc_line_baud("SIM1", static_cast<uint16_t>(fdl::BaudRate::b19k2)), 0u);
  App app("SIM1", kStation);
  app.set_mask(0);  // the board accepts the master's parameters and configuration itself
  app.start();      // the master starts with the line
  const std::vector<Bytes> bursts = hostile::bursts(kStation);
  std::vector<Bytes> patterns;  // the master's outputs, each once
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (patterns.size() < 4 && std::chrono::steady_clock::now() < deadline) {
    EXPECT_EQ(bxc_line_baud("SIM1", 0xFF), BX_E_ARGUMENT);
    for (const Bytes& burst : bursts) {
      const Bytes reply = line.send_idle(burst);
      EXPECT_TRUE(reply.empty()) << burst.size() << " bytes " << hostile::hex(burst) << " -> "
                                 << hostile::hex(reply);
      if (app.image(BX_IMAGE_DPS_STATE) != BX_DPS_DATA_EXCH) continue;
      Bytes outputs = app.outputs(4);
      if (outputs != Bytes(4, 0) &&
          std::find(patterns.begin(), patterns.end(), outputs) == patterns.end())
        patterns.push_back(outputs);
      for (uint8_t& b : outputs) b = static_cast<uint8_t>(~b);
      app.write_inputs(outputs);
    }
  }
  EXPECT_GE(patterns.size(), 4u) << "the master's Data_Exchange cycles stopped";
  EXPECT_EQ(app.image(BX_IMAGE_BAUD_RATE), static_cast<uint16_t>(fdl::BaudRate::b19k2));
  // The reset after the test stops the master in the middle of its scenario, which it reports.
}

TEST_F(MemoryBus, RefusalsShowAsFaults) {
  App app("SIM1", kStation);
  app.start();
  Master master(line, kStation);

  master.set_prm({0xAB});
  app.expect_and_answer(BX_IND_PRM, 0);
  EXPECT_EQ(master.diag().station_status_1 & fdl::dp::kSs1PrmFault, fdl::dp::kSs1PrmFault);
  EXPECT_EQ(app.image(BX_IMAGE_DPS_STATE), BX_DPS_WAIT_PRM);

  master.set_prm({0xAB});
  app.expect_and_answer(BX_IND_PRM, 1);
  EXPECT_EQ(master.diag().station_status_1 & fdl::dp::kSs1PrmFault, 0);
  master.chk_cfg(kCfg);
  app.expect_and_answer(BX_IND_CFG, 0);
  EXPECT_EQ(master.diag().station_status_1 & fdl::dp::kSs1CfgFault, fdl::dp::kSs1CfgFault);
  EXPECT_EQ(app.image(BX_IMAGE_DPS_STATE), BX_DPS_WAIT_PRM);

  // A configuration other than the open's is the application's to judge; a malformed one never
  // reaches it.
  master.set_prm({0xAB});
  app.expect_and_answer(BX_IND_PRM, 1);
  master.chk_cfg({0x13});
  app.expect_and_answer(BX_IND_CFG, 0);
  EXPECT_EQ(master.diag().station_status_1 & fdl::dp::kSs1CfgFault, fdl::dp::kSs1CfgFault);
  master.set_prm({0xAB});
  app.expect_and_answer(BX_IND_PRM, 1);
  master.chk_cfg({0x13, 0x0F});
  EXPECT_EQ(master.diag().station_status_1 & fdl::dp::kSs1CfgFault, fdl::dp::kSs1CfgFault);
  EXPECT_TRUE(app.quiet());
}

TEST_F(MemoryBus, WatchdogDropsASilentMaster) {
  App app("SIM1", kStation);
  app.start();
  Master master(line, kStation);
  master.set_prm({}, fdl::dp::kPrmLockReq | fdl::dp::kPrmWdOn, 2);  // 2 x 2 x 10 ms
  app.expect_and_answer(BX_IND_PRM, 1);
  master.chk_cfg(kCfg);
  app.expect_and_answer(BX_IND_CFG, 1);
  ASSERT_EQ(app.image(BX_IMAGE_DPS_STATE), BX_DPS_DATA_EXCH);
  EXPECT_TRUE(reaches_state(app, BX_DPS_WAIT_PRM));  // nobody calls the board meanwhile
  EXPECT_EQ(master.diag().master_add, fdl::dp::kNoMaster);
}

TEST_F(MemoryBus, Dpv1ReadAndWriteThroughTheApplication) {
  App app("SIM1", kStation);
  app.start();
  Master master(line, kStation);
  master.set_prm({fdl::dp::kDpv1Enable, 0, 0});
  app.expect_and_answer(BX_IND_PRM, 1);
  master.chk_cfg(kCfg);
  app.expect_and_answer(BX_IND_CFG, 1);

  // Read: the head, then the answer as DPS_set_resp sends its structured form.
  Master::expect_ack(master.ask(master.dp().dpv1_read(kStation, 2, 7, 10)));
  Master::expect_ack(master.ask(master.dp().dpv1_poll(kStation)));  // not answered yet
  std::optional<Indication> read = app.next();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->kind, BX_IND_DPV1);
  EXPECT_EQ(read->ref & 0xFF, BX_IND_DPV1);
  EXPECT_EQ(read->data, (Bytes{0x5E, 2, 7, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  Bytes answer(read->data.begin() + 2, read->data.end());  // head bytes 2 to 12
  answer[BX_IND_DPV1_LEN1 - 2] = 3;
  answer.insert(answer.end(), {0xC1, 0xC2, 0xC3});
  app.answer(read->ref, 1, answer);
  fdl::SlaveReply reply = master.ask(master.dp().dpv1_poll(kStation));
  EXPECT_EQ(reply.data, (Bytes{0x5E, 2, 7, 3, 0xC1, 0xC2, 0xC3}));

  // Write: the data as the first part; a five-byte error answer becomes the negative response.
  Master::expect_ack(master.ask(master.dp().dpv1_write(kStation, 1, 4, Bytes{0xD1, 0xD2})));
  std::optional<Indication> write = app.next();
  ASSERT_TRUE(write.has_value());
  EXPECT_EQ(write->data, (Bytes{0x5F, 1, 4, 2, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0xD1, 0xD2}));
  app.answer(write->ref, 0, {0x80, 0xB6, 0x00});
  reply = master.ask(master.dp().dpv1_poll(kStation));
  EXPECT_EQ(reply.data, (Bytes{0xDF, 0x80, 0xB6, 0x00}));
}

TEST_F(MemoryBus, TheBoardAnswersWhatTheMaskHoldsBack) {
  App app("SIM1", kStation);
  app.set_mask(BX_IND_GLOBAL_CONTROL);
  app.start();
  Master master(line, kStation);
  master.set_prm({0xAB});
  master.chk_cfg(kCfg);
  EXPECT_EQ(app.image(BX_IMAGE_DPS_STATE), BX_DPS_DATA_EXCH);
  EXPECT_TRUE(app.quiet());
}

TEST_F(MemoryBus, ALateOrRepeatedAnswerConcernsOnlyTheNewestIndication) {
  App app("SIM1", kStation);
  app.start();
  Master master(line, kStation);
  master.set_prm({0x01});
  std::optional<Indication> first = app.next();
  ASSERT_TRUE(first.has_value());
  master.set_prm({0x02});  // the master asks again before the application answered
  std::optional<Indication> second = app.next();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->data, Bytes{0x02});
  EXPECT_NE(first->ref, second->ref);
  app.answer(first->ref, 1);  // taken by the board, but it no longer counts
  EXPECT_EQ(app.image(BX_IMAGE_DPS_STATE), BX_DPS_WAIT_PRM);
  app.answer(second->ref, 1);
  EXPECT_EQ(app.image(BX_IMAGE_DPS_STATE), BX_DPS_WAIT_CFG);
}

TEST_F(MemoryBus, SlavesSharingABoard) {
  App first("SIM1", kStation);
  App second("SIM1", 6);
  second.start();
  first.start();
  // Only the slave started first shows in the image; the other answers at its own address.
  Master to_second(line, 6);
  parameterise(to_second, second);
  EXPECT_TRUE(first.quiet());
  EXPECT_EQ(first.image(BX_IMAGE_DPS_STATE), BX_DPS_DATA_EXCH);
  second.stop();
  EXPECT_EQ(first.image(BX_IMAGE_DPS_STATE), BX_DPS_WAIT_PRM);  // now the image is the other's
  Master to_first(line, kStation);
  EXPECT_EQ(to_first.diag().ident_number, kIdent);
}

TEST_F(MemoryBus, SetSlaveAddressMovesTheStation) {
  App app("SIM1", kStation, true);
  app.start();
  Master old_address(line, kStation);
  Master::expect_ack(old_address.ask(old_address.dp().set_slave_add(kStation, 9, kIdent, true)));
  std::optional<Indication> moved = app.next();
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->kind, BX_IND_ADDRESS);
  EXPECT_EQ(moved->data, (Bytes{9, 1}));
  EXPECT_FALSE(old_address.ask(old_address.dp().slave_diag(kStation)).present);
  Master new_address(line, 9);
  EXPECT_EQ(new_address.diag().ident_number, kIdent);
}

TEST_F(MemoryBus, LineCallsRefuseBadArguments) {
  uint8_t reply[8];
  uint16_t len = 0;
  const uint8_t byte = 0x10;
  EXPECT_EQ(bxc_line_transfer("NOPE", &byte, 1, reply, sizeof reply, &len), BX_E_NO_BOARD);
  EXPECT_EQ(bxc_line_transfer("SIM1", nullptr, 1, reply, sizeof reply, &len), BX_E_ARGUMENT);
  EXPECT_EQ(bxc_line_transfer("SIM1", &byte, 1, reply, sizeof reply, nullptr), BX_E_ARGUMENT);
  EXPECT_EQ(bxc_line_baud("SIM1", 10), BX_E_ARGUMENT);

  ASSERT_EQ(bxc_line_baud("sim1", 3), 0u);
  App app("SIM1", kStation);
  app.start();
  Master master(line, kStation);
  master.diag();
  EXPECT_EQ(app.image(BX_IMAGE_BAUD_RATE), 3u);
}

}  // namespace
}  // namespace bus_test
