// SPDX-License-Identifier: Apache-2.0
// fdldump's names and fields of class-2 connections, for telegrams as the engine's master
// helpers and the slave form them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fdl/class2_pdu.h"
#include "fdl/dp_master.h"
#include "fdl/telegram.h"
#include "fdldump/dp_fields.h"
#include "fdldump/telegram_text.h"

namespace {

using fdl::Bytes;
using namespace fdl::c2;

Bytes from_slave(uint8_t dsap, uint8_t ssap, const Bytes& du) {
  fdl::Telegram t;
  EXPECT_TRUE(fdl::make_telegram(t, 2, 5, 0x08, true, dsap, ssap, du));
  Bytes bytes(fdl::kMaxTelegram);
  bytes.resize(fdl::encode(t, bytes));
  return bytes;
}

// A connection's life as a capture shows it: each service by name, answers named with it.
TEST(FdldumpClass2, EveryServiceByName) {
  fdl::DpMaster m(2);
  const struct {
    Bytes bytes;
    std::string service;
  } cases[] = {
      {m.srd(5, kSapResourceManager, 40, initiate_request({})), "C2_Initiate"},
      {from_slave(40, 49, {kResourceManager, 48, 0, 100}), "C2_Resource"},
      {m.srd(5, 48, 40, initiate_request({})), "C2_Initiate"},
      {{fdl::kSc}, "C2_Initiate"},
      {m.srd(5, 48, 40, {}), "C2_Poll"},
      {from_slave(40, 48, {kInitiate, 240, 1, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0}),
       "C2_Initiate"},
      {m.srd(5, 48, 40, read_request(1, 1, 8)), "C2_Read"},
      {from_slave(40, 48, {kRead, 1, 1, 1, 0x44}), "C2_Read"},
      {m.srd(5, 48, 40, write_request(1, 2, Bytes{1})), "C2_Write"},
      {from_slave(40, 48, {kWrite | kErrorFlag, 0x80, 0xB6, 0}), "C2_Write error"},
      {m.srd(5, 48, 40, transport_request(0, 0, Bytes{9})), "C2_Data_Transport"},
      {m.srd(5, 48, 40, idle_request()), "C2_Idle"},
      {m.srd(5, 48, 40, abort_request(kSubnetLocal, kInstanceUser)), "C2_Abort"},
      {from_slave(40, 47, {kAbort, 0, kInstanceMsac2 | kAbtTo}), "C2_Abort"},
  };
  fdldump::TelegramText text;
  for (const auto& c : cases) {
    const std::string line = text.line(c.bytes);
    EXPECT_NE(line.find("  " + c.service), std::string::npos) << line;
  }
  // A SAP that no slave here serves stays a number.
  EXPECT_NE(text.line(m.srd(5, 40, 40, read_request(1, 1, 1))).find("  SAP 40"), std::string::npos);
}

TEST(FdldumpClass2, FieldsOfInitiateAbortAndTheResourceManager) {
  InitiateParams p;
  p.send_timeout = 250;
  p.s_addr = {0x01, 0x02};
  const std::vector<std::string> initiate = {
      "    Send_Timeout 2500 ms",
      "    Features_Supported 01 00, Profile_Features_Supported 00 00, Profile_Ident_Number "
      "0x0000",
      "    source type 0, 2 bytes: 01 02", "    destination type 0, 2 bytes: 00 00"};
  EXPECT_EQ(fdldump::dp_fields("C2_Initiate", true, initiate_request(p)), initiate);
  const Bytes response = {kInitiate, 240, 1, 0, 0, 0, 0x12, 0x34, 0, 2, 0, 1, 0xA, 0xB, 0xC};
  const std::vector<std::string> answered = {
      "    Max_Len_Data_Unit 240",
      "    Features_Supported 01 00, Profile_Features_Supported 00 00, Profile_Ident_Number "
      "0x1234",
      "    source type 0, 2 bytes: 0A 0B", "    destination type 0, 1 bytes: 0C"};
  EXPECT_EQ(fdldump::dp_fields("C2_Initiate", false, response), answered);
  EXPECT_EQ(fdldump::dp_fields("C2_Abort", false, Bytes{kAbort, 0, kInstanceMsac2 | kAbtTo}),
            std::vector<std::string>{
                "    Subnet no information, instance MSAC_C2, reason 3 ABT_TO timeout"});
  EXPECT_EQ(fdldump::dp_fields("C2_Abort", true, abort_request(kSubnetLocal, kInstanceUser | 5)),
            std::vector<std::string>{"    Subnet local, instance user, reason 5"});
  EXPECT_EQ(fdldump::dp_fields("C2_Resource", false, Bytes{kResourceManager, 47, 0, 100}),
            std::vector<std::string>{"    connection SAP 47, reserved for 1000 ms"});
  EXPECT_EQ(fdldump::dp_fields("C2_Read", true, read_request(3, 4, 5)),
            std::vector<std::string>{"    slot 3, index 4, length 5"});
  // Cut short: no fields, and nothing read past the data.
  EXPECT_EQ(fdldump::dp_fields("C2_Initiate", true, Bytes{kInitiate, 0, 0}),
            std::vector<std::string>{});
  EXPECT_EQ(fdldump::dp_fields("C2_Initiate", true, Bytes(14, 0)).size(), 2u);
}

}  // namespace
