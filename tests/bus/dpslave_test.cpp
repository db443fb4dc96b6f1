// SPDX-License-Identifier: Apache-2.0
// A DP master on the in-memory link drives a slave that an application runs through dpslave:
// DPS_start, DPS_get_ind, DPS_set_resp and the status queries.
#include "dpslave.h"
#include "bus/application_fixture.h"

namespace bus_test {
namespace {

constexpr uint8_t kStation = 5;  // as the fixture opens

class DpslaveBus : public ApplicationTest {
 protected:
  uint16_t state() {
    uint16_t value = 0xEEEE;
    dps_error e;
    EXPECT_EQ(DPS_get_state(handle_, &value, &e), 0u);
    return value;
  }
  void start(uint32_t slave_mode = DPS_SLAVE_MODE_USER_PRM) {
    handle_ = open_slave(slave_mode);
    dps_error e;
    ASSERT_EQ(DPS_start(handle_, &e), 0u);
  }
  Bytes outputs(size_t n) {
    int32_t req = 0, ind = 0;
    dps_error e;
    EXPECT_EQ(DPS_get_ci_hdl(handle_, &req, &ind, &e), 0u);
    Bytes out(n, 0xEE);
    EXPECT_EQ(bx_read_outputs(ind, out.data(), static_cast<uint16_t>(n)), 0u);
    return out;
  }
  // Set_Prm with the fixture's user parameterisation, answered with the verdict.
  void parameterise(uint8_t verdict_byte, uint8_t status = fdl::dp::kPrmLockReq,
                    const Bytes& user_prm = {0x80, 0x00, 0x00, 0xAB, 0xCD}) {
    master_.set_prm(user_prm, status, 2);
    const Fetched prm = get_ind();
    EXPECT_EQ(prm.kind, BX_IND_PRM);
    EXPECT_EQ(prm.data, user_prm);
    EXPECT_EQ(set_resp(prm.ref, {verdict_byte, 0}), 0u);
  }
  void configure(uint8_t verdict_byte, const Bytes& config = kCfg) {
    master_.chk_cfg(config);
    const Fetched cfg = get_ind();
    EXPECT_EQ(cfg.kind, BX_IND_CFG);
    EXPECT_EQ(cfg.data, config);
    EXPECT_EQ(set_resp(cfg.ref, {verdict_byte, 0}), 0u);
  }

  MemoryLine line_{"SIM1"};
  Master master_{line_, kStation};
};

TEST_F(DpslaveBus, ToDataExchangeWithDataBothWaysAndAGlobalControl) {
  start();
  EXPECT_EQ(state(), BX_DPS_WAIT_PRM);
  parameterise(1);
  EXPECT_EQ(state(), BX_DPS_WAIT_CFG);
  configure(1);
  EXPECT_EQ(state(), BX_DPS_DATA_EXCH);

  int32_t req = 0, ind = 0;
  dps_error e;
  ASSERT_EQ(DPS_get_ci_hdl(handle_, &req, &ind, &e), 0u);
  const uint8_t inputs[] = {1, 2, 3, 4};
  ASSERT_EQ(bx_write_inputs(ind, inputs, 4), 0u);
  EXPECT_EQ(master_.exchange({9, 8, 7, 6}).data, (Bytes{1, 2, 3, 4}));
  uint8_t outputs[4] = {};
  ASSERT_EQ(bx_read_outputs(ind, outputs, 4), 0u);
  EXPECT_EQ(Bytes(outputs, outputs + 4), (Bytes{9, 8, 7, 6}));

  master_.tell(master_.dp().global_control(kStation, fdl::dp::kGcClearData, 0));
  uint16_t gc = 0;
  EXPECT_EQ(DPS_get_gc_command(handle_, &gc, &e), 0u);
  EXPECT_EQ(gc, fdl::dp::kGcClearData);
  EXPECT_EQ(get_ind().kind, BX_IND_GLOBAL_CONTROL);
  ASSERT_EQ(bx_read_outputs(ind, outputs, 4), 0u);
  EXPECT_EQ(Bytes(outputs, outputs + 4), (Bytes{0, 0, 0, 0})) << "Clear_Data: the outputs are safe";

  uint16_t line_state = 0, baud = 0;
  EXPECT_EQ(DPS_get_baud_rate(handle_, &line_state, &baud, &e), 0u);
  EXPECT_EQ(line_state, 2u);
  EXPECT_EQ(baud, static_cast<uint16_t>(fdl::BaudRate::b12m));
}

TEST_F(DpslaveBus, RefusalsShowAsPrmFaultAndCfgFault) {
  start();
  parameterise(0);
  EXPECT_EQ(master_.diag().station_status_1 & fdl::dp::kSs1PrmFault, fdl::dp::kSs1PrmFault);
  parameterise(1);
  configure(0);
  EXPECT_EQ(master_.diag().station_status_1 & fdl::dp::kSs1CfgFault, fdl::dp::kSs1CfgFault);
  EXPECT_EQ(state(), BX_DPS_WAIT_PRM);
}

TEST_F(DpslaveBus, Dpv1ReadAnsweredThroughTheStructuredForm) {
  start();
  parameterise(1, fdl::dp::kPrmLockReq, {fdl::dp::kDpv1Enable, 0, 0});
  configure(1);
  Master::expect_ack(master_.ask(master_.dp().dpv1_read(kStation, 3, 9, 8)));
  const Fetched read = get_ind();
  ASSERT_EQ(read.kind, BX_IND_DPV1);
  ASSERT_EQ(read.data.size(), BX_IND_DPV1_HEAD);
  // The caller's layout: the head, the first part from byte 13.
  Bytes answer(40, 0);
  std::copy(read.data.begin(), read.data.end(), answer.begin());
  answer[BX_IND_DPV1_LEN1] = 2;
  answer[13] = 0x11;
  answer[14] = 0x22;
  EXPECT_EQ(set_resp(read.ref, answer), 0u);
  EXPECT_EQ(master_.ask(master_.dp().dpv1_poll(kStation)).data, (Bytes{0x5E, 3, 9, 2, 0x11, 0x22}));

  Master::expect_ack(master_.ask(master_.dp().dpv1_read(kStation, 3, 9, 8)));
  EXPECT_EQ(set_resp(get_ind().ref, {0, 0, 0x80, 0xB0, 0x01}), 0u);  // an error answer
  EXPECT_EQ(master_.ask(master_.dp().dpv1_poll(kStation)).data, (Bytes{0xDE, 0x80, 0xB0, 0x01}));
}

TEST_F(DpslaveBus, WatchdogTakesTheSlaveOutOfDataExchange) {
  start();
  parameterise(1, fdl::dp::kPrmLockReq | fdl::dp::kPrmWdOn);  // 2 x 2 x 10 ms
  configure(1);
  ASSERT_EQ(state(), BX_DPS_DATA_EXCH);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  uint8_t image_state[2] = {BX_DPS_DATA_EXCH, 0};
  while (image_state[0] == BX_DPS_DATA_EXCH && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(bxc_image_read(0, BX_IMAGE_DPS_STATE, image_state, 2), 0u);
  }
  EXPECT_EQ(state(), BX_DPS_WAIT_PRM);
}

// ---- As a DP device behaves on a bus with more than one master -------------------------------

TEST_F(DpslaveBus, ASecondMastersSetPrmLeavesTheOwnersExchangeAlone) {
  start();
  parameterise(1);
  configure(1);
  EXPECT_EQ(master_.exchange({1, 2, 3, 4}).code, fdl::ResponseCode::dl);
  Master second(line_, kStation, 2);
  second.set_prm({0x80, 0x00, 0x00, 0xAB, 0xCD});
  second.set_prm({}, fdl::dp::kPrmUnlockReq);
  EXPECT_EQ(get_ind(50).kind, 0u) << "the application hears nothing of the second master";
  EXPECT_EQ(state(), BX_DPS_DATA_EXCH);
  EXPECT_EQ(second.diag().master_add, kMaster) << "locked by master 1";
  EXPECT_EQ(master_.exchange({5, 6, 7, 8}).code, fdl::ResponseCode::dl);
  EXPECT_EQ(outputs(4), (Bytes{5, 6, 7, 8}));
}

TEST_F(DpslaveBus, LeavingDataExchangeTheApplicationReadsSafeOutputs) {
  start();
  parameterise(1);
  configure(1);
  master_.exchange({9, 8, 7, 6});
  EXPECT_EQ(outputs(4), (Bytes{9, 8, 7, 6}));
  master_.set_prm({}, fdl::dp::kPrmUnlockReq);
  EXPECT_EQ(state(), BX_DPS_WAIT_PRM);
  EXPECT_EQ(outputs(4), (Bytes{0, 0, 0, 0}));

  parameterise(1);
  configure(1);
  master_.exchange({1, 1, 1, 1});
  dps_error e;
  ASSERT_EQ(DPS_stop(handle_, &e), 0u);
  EXPECT_EQ(outputs(4), (Bytes{0, 0, 0, 0})) << "stopped";
}

TEST_F(DpslaveBus, FailSafeWhenTheOpenOffersIt) {
  const Bytes fail_safe_prm = {fdl::dp::kDpv1FailSafe, 0, 0};
  start(DPS_SLAVE_MODE_USER_PRM | BX_SLAVE_MODE_FAIL_SAFE);
  parameterise(1, fdl::dp::kPrmLockReq, fail_safe_prm);
  configure(1);
  int32_t req = 0, ind = 0;
  dps_error e;
  ASSERT_EQ(DPS_get_ci_hdl(handle_, &req, &ind, &e), 0u);
  const uint8_t inputs[] = {4, 3, 2, 1};
  ASSERT_EQ(bx_write_inputs(ind, inputs, 4), 0u);
  master_.exchange({7, 7, 7, 7});
  const fdl::SlaveReply clear = master_.exchange({});  // a fail-safe master in Clear
  EXPECT_EQ(clear.code, fdl::ResponseCode::dl);
  EXPECT_EQ(clear.data, (Bytes{4, 3, 2, 1}));
  EXPECT_EQ(state(), BX_DPS_DATA_EXCH);
  EXPECT_EQ(outputs(4), (Bytes{0, 0, 0, 0}));

  // Opened without it, the slave refuses such a parameterisation before the application.
  ASSERT_EQ(DPS_close(handle_, &e), 0u);
  start();
  master_.set_prm(fail_safe_prm, fdl::dp::kPrmLockReq, 2);
  EXPECT_EQ(get_ind(50).kind, 0u);
  EXPECT_EQ(master_.diag().station_status_1 & fdl::dp::kSs1PrmFault, fdl::dp::kSs1PrmFault);
}

TEST_F(DpslaveBus, AModularSlaveExchangesWithTheConfigurationItAccepted) {
  const Bytes modules = {0x10, 0x20, 0x20};  // one input byte, two output bytes
  start();
  parameterise(1);
  configure(0, {0x17});  // eight input bytes: the application refuses
  EXPECT_EQ(master_.diag().station_status_1 & fdl::dp::kSs1CfgFault, fdl::dp::kSs1CfgFault);
  parameterise(1);
  configure(1, modules);
  ASSERT_EQ(state(), BX_DPS_DATA_EXCH);
  EXPECT_EQ(master_.ask(master_.dp().get_cfg(kStation)).data, modules);
  int32_t req = 0, ind = 0;
  dps_error e;
  ASSERT_EQ(DPS_get_ci_hdl(handle_, &req, &ind, &e), 0u);
  const uint8_t inputs[] = {0x42, 0x43};
  ASSERT_EQ(bx_write_inputs(ind, inputs, 2), 0u);
  EXPECT_EQ(master_.exchange({0xA1, 0xA2}).data, Bytes{0x42});
  EXPECT_EQ(outputs(3), (Bytes{0xA1, 0xA2, 0}));
}

TEST_F(DpslaveBus, ANewAddressOutlivesCloseAndOpen) {
  const dps_init_data init = dps_test::default_init();
  dps_error e;
  ASSERT_EQ(DPS_open(dps_test::kBoard, &handle_, DPS_SLAVE_MODE_USER_PRM, kStation, 1, kIdent, 0,
                     &init, nullptr, 0, &e),
            0u);
  ASSERT_EQ(DPS_start(handle_, &e), 0u);
  Master::expect_ack(master_.ask(master_.dp().set_slave_add(kStation, 9, kIdent, true)));
  EXPECT_EQ(get_ind().kind, BX_IND_ADDRESS);
  ASSERT_EQ(DPS_close(handle_, &e), 0u);

  ASSERT_EQ(DPS_open(dps_test::kBoard, &handle_, DPS_SLAVE_MODE_USER_PRM, kStation, 0, kIdent, 0,
                     &init, nullptr, 0, &e),
            0u);
  ASSERT_EQ(DPS_start(handle_, &e), 0u);
  EXPECT_FALSE(master_.ask(master_.dp().fdl_status(kStation)).present);
  Master moved(line_, 9);
  EXPECT_EQ(moved.diag().ident_number, kIdent);
  EXPECT_EQ(moved.ask(moved.dp().set_slave_add(9, 10, kIdent, false)).code, fdl::ResponseCode::rs);
}

// ---- DP-V1 alarms ------------------------------------------------------------------------------

TEST_F(DpslaveBus, AnAlarmRaisedWithTheDiagnosisIsAcknowledgedByTheMaster) {
  using namespace fdl::dp;
  start(DPS_SLAVE_MODE_USER_PRM | DPS_SLAVE_MODE_DPV1_ALARM);
  parameterise(1, kPrmLockReq, {kDpv1Enable, kEnableProcessAlarm, 1});  // two outstanding
  configure(1);
  const auto set_diag = [&](const Bytes& blocks, dps_error& e) {
    return DPS_set_diag(handle_, blocks.data(), static_cast<uint16_t>(blocks.size()), 1, &e);
  };
  dps_error e;
  const Bytes first = {0x42, 0x01, 0x05, kAlarmProcess, 1, 3 << kAlarmSeqShift | 1, 0x77};
  ASSERT_EQ(set_diag(first, e), 0u);
  EXPECT_EQ(master_.exchange({0, 0, 0, 0}).code, fdl::ResponseCode::dh);
  EXPECT_EQ(master_.diag().blocks, first);

  struct Refused {
    const char* what;
    Bytes blocks;
    uint32_t error_class, error_code;
  };
  const Refused refusals[] = {
      {"sequence number in use",
       {0x04, kAlarmProcess, 2, 3 << kAlarmSeqShift},
       BX_CLASS_BOARD,
       BX_BOARD_ALARM_SEQ},
      {"a type the master did not enable",
       {0x04, kAlarmDiagnostic, 1, 4 << kAlarmSeqShift},
       BX_CLASS_BOARD,
       BX_BOARD_ALARM_TYPE},
      {"a reserved type",
       {0x04, 0x10, 1, 4 << kAlarmSeqShift},
       BX_CLASS_BOARD,
       BX_BOARD_ALARM_BLOCK},
      {"a block that runs past the end",
       {0x06, kAlarmProcess, 1, 4 << kAlarmSeqShift},
       DPS_CLASS_ARGUMENT,
       DPS_E_DIAG_BLOCKS},
      {"an alarm block of three bytes",
       {0x03, kAlarmProcess, 1},
       DPS_CLASS_ARGUMENT,
       DPS_E_DIAG_BLOCKS},
  };
  for (const Refused& r : refusals) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(set_diag(r.blocks, e), r.error_class);
    EXPECT_EQ(e.error_code, r.error_code);
    EXPECT_EQ(master_.diag().blocks, first) << "the diagnosis in force stays";
  }
  const Bytes second = {0x04, kAlarmProcess, 2, 4 << kAlarmSeqShift};
  ASSERT_EQ(set_diag(second, e), 0u);
  EXPECT_EQ(set_diag({0x04, kAlarmProcess, 3, 5 << kAlarmSeqShift}, e), BX_CLASS_BOARD);
  EXPECT_EQ(e.error_code, BX_BOARD_ALARM_LIMIT) << "mode 1 allows two";

  const fdl::SlaveReply ack =
      master_.ask(master_.dp().alarm_ack(kStation, 1, kAlarmProcess, 3 << kAlarmSeqShift | 1));
  EXPECT_EQ(ack.code, fdl::ResponseCode::dl);
  const Fetched heard = get_ind();
  EXPECT_EQ(heard.kind, BX_IND_ALARM_ACK);
  EXPECT_EQ(heard.data, (Bytes{kAlarmProcess, 1, 3, 3 << kAlarmSeqShift | 1}));
  EXPECT_EQ(master_.diag().blocks, second) << "the blocks before the alarm went with the next one";
}

}  // namespace
}  // namespace bus_test
