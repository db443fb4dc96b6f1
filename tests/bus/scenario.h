/* SPDX-License-Identifier: Apache-2.0 */
// The scenario every line must carry: a slave taken from Wait_Prm to Data_Exch, data both
// ways, a global control, the application's diagnosis.
#pragma once

#include "bus/bus_harness.h"

namespace bus_test {

inline void run_main_path(Line& line, App& app, uint8_t station) {
  Master master(line, station);
  app.start();
  EXPECT_EQ(app.image(BX_IMAGE_DPS_STATE), BX_DPS_WAIT_PRM);
  EXPECT_TRUE(app.quiet());  // nothing for the application before a master speaks

  fdl::SlaveDiag diag = master.diag();
  EXPECT_EQ(diag.station_status_2 & fdl::dp::kSs2PrmReq, fdl::dp::kSs2PrmReq);
  EXPECT_EQ(diag.ident_number, kIdent);
  EXPECT_EQ(app.image(BX_IMAGE_STATE), 2u);  // baud found

  parameterise(master, app);
  EXPECT_EQ(master.diag().master_add, kMaster);

  app.write_inputs({1, 2, 3, 4});
  const fdl::SlaveReply data = master.exchange({9, 8, 7, 6});
  EXPECT_EQ(data.code, fdl::ResponseCode::dl);
  EXPECT_EQ(data.data, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(app.outputs(4), (Bytes{9, 8, 7, 6}));

  // A global control gets no reply: its indication shows when the slave has taken it.
  master.tell(master.dp().global_control(127, fdl::dp::kGcClearData, 0));
  std::optional<Indication> gc = app.next();
  ASSERT_TRUE(gc.has_value());
  EXPECT_EQ(gc->kind, BX_IND_GLOBAL_CONTROL);
  EXPECT_EQ(gc->data, (Bytes{fdl::dp::kGcClearData, 0}));
  EXPECT_EQ(app.image(BX_IMAGE_GC_CMD), fdl::dp::kGcClearData);

  // New diagnosis: Data_Exchange says so (DH) until the master has read it.
  app.set_diag(1, {0x43, 0xAA, 0xBB});
  EXPECT_EQ(master.exchange({0, 0, 0, 0}).code, fdl::ResponseCode::dh);
  diag = master.diag();
  EXPECT_EQ(diag.station_status_1 & fdl::dp::kSs1ExtDiag, fdl::dp::kSs1ExtDiag);
  EXPECT_EQ(diag.blocks, (Bytes{0x43, 0xAA, 0xBB}));
  EXPECT_EQ(master.exchange({0, 0, 0, 0}).code, fdl::ResponseCode::dl);
  EXPECT_EQ(app.image(BX_IMAGE_DPS_STATE), BX_DPS_DATA_EXCH);
}

}  // namespace bus_test
