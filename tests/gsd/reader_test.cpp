// SPDX-License-Identifier: Apache-2.0
// The GSD reader on good files: each keyword reaches its own field, the blocks become their
// records, the syntax as device files use it, unknown keywords kept; the example devices and
// the simulated board's GSD file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gsd/gsd.h"
#include "gsd/latin1.h"
#include "gsd/user_prm.h"
#include "gsd_fixture.h"

namespace {

using gsd::Gsd;
using gsd_test::kHead;
using gsd_test::parsed;

// Each case is a default that the line changes: a keyword read into another field leaves the
// expected one at its default.
TEST(GsdReader, ReadsEveryOneValueKeywordIntoItsField) {
  struct Case {
    const char* lines;
    int64_t expected;
    int64_t (*field)(const Gsd&);
  };
  const Case cases[] = {
      {"GSD_Revision = 5", 5, [](const Gsd& g) -> int64_t { return g.gsd_revision; }},
      {"IDENT_NUMBER = 0x1234", 0x1234, [](const Gsd& g) -> int64_t { return g.ident_number; }},
      {"Protocol_Ident = 1", 1, [](const Gsd& g) -> int64_t { return g.protocol_ident; }},
      {"Station_Type = 1", 1, [](const Gsd& g) -> int64_t { return g.station_type; }},
      {"Freeze_Mode_supp = 1", 1, [](const Gsd& g) -> int64_t { return g.freeze_mode_supp; }},
      {"Sync_Mode_supp = 1", 1, [](const Gsd& g) -> int64_t { return g.sync_mode_supp; }},
      {"Auto_Baud_supp = 1", 1, [](const Gsd& g) -> int64_t { return g.auto_baud_supp; }},
      {"Set_Slave_Add_supp = 1", 1, [](const Gsd& g) -> int64_t { return g.set_slave_add_supp; }},
      {"Min_Slave_Intervall = 300", 300,
       [](const Gsd& g) -> int64_t { return g.min_slave_intervall; }},
      {"Modular_Station = 1\nMax_Module = 7", 1,
       [](const Gsd& g) -> int64_t { return g.modular_station; }},
      {"Modular_Station = 1\nMax_Module = 7", 7,
       [](const Gsd& g) -> int64_t { return g.max_module; }},
      {"Max_Input_Len = 100", 100, [](const Gsd& g) -> int64_t { return g.max_input_len; }},
      {"Max_Output_Len = 101", 101, [](const Gsd& g) -> int64_t { return g.max_output_len; }},
      {"Max_Data_Len = 150", 150, [](const Gsd& g) -> int64_t { return g.max_data_len; }},
      // Without Max_Data_Len the station takes both limits together.
      {"Max_Input_Len = 10\nMax_Output_Len = 20", 30,
       [](const Gsd& g) -> int64_t { return g.max_data_len; }},
      {"Max_Diag_Data_Len = 57", 57, [](const Gsd& g) -> int64_t { return g.max_diag_data_len; }},
      {"Max_User_Prm_Data_Len = 12", 12,
       [](const Gsd& g) -> int64_t { return g.max_user_prm_data_len; }},
      {"User_Prm_Data_Len = 3", 3, [](const Gsd& g) -> int64_t { return g.user_prm_data_len; }},
      // The station's part of the user parameters: User_Prm_Data, zeros up to its length.
      {"User_Prm_Data_Len = 3\nUser_Prm_Data = 0x80,0x01", 3,
       [](const Gsd& g) -> int64_t { return static_cast<int64_t>(g.user_prm.length); }},
      {"User_Prm_Data = 0x80,0x01", 2,
       [](const Gsd& g) -> int64_t { return static_cast<int64_t>(g.user_prm.length); }},
      {"Fail_Safe = 1", 1, [](const Gsd& g) -> int64_t { return g.fail_safe; }},
      {"DPV1_Slave = 1", 1, [](const Gsd& g) -> int64_t { return g.dpv1.slave; }},
      {"C1_Read_Write_supp = 1", 1,
       [](const Gsd& g) -> int64_t { return g.dpv1.c1_read_write_supp; }},
      {"C1_Read_Write_required = 1", 1,
       [](const Gsd& g) -> int64_t { return g.dpv1.c1_read_write_required; }},
      {"C1_Max_Data_Len = 240", 240,
       [](const Gsd& g) -> int64_t { return g.dpv1.c1_max_data_len; }},
      {"C1_Response_Timeout = 100", 100,
       [](const Gsd& g) -> int64_t { return g.dpv1.c1_response_timeout; }},
      {"C2_Read_Write_supp = 1", 1,
       [](const Gsd& g) -> int64_t { return g.dpv1.c2_read_write_supp; }},
      {"C2_Read_Write_required = 1", 1,
       [](const Gsd& g) -> int64_t { return g.dpv1.c2_read_write_required; }},
      {"C2_Max_Data_Len = 200", 200,
       [](const Gsd& g) -> int64_t { return g.dpv1.c2_max_data_len; }},
      {"C2_Response_Timeout = 400", 400,
       [](const Gsd& g) -> int64_t { return g.dpv1.c2_response_timeout; }},
      {"C2_Max_Count_Channels = 4", 4,
       [](const Gsd& g) -> int64_t { return g.dpv1.c2_max_count_channels; }},
      {"Max_Initiate_PDU_Length = 52", 52,
       [](const Gsd& g) -> int64_t { return g.dpv1.max_initiate_pdu_length; }},
      {"WD_Base_1ms_supp = 1", 1, [](const Gsd& g) -> int64_t { return g.dpv1.wd_base_1ms_supp; }},
      {"Check_Cfg_Mode = 1", 1, [](const Gsd& g) -> int64_t { return g.dpv1.check_cfg_mode; }},
      {"Diagnostic_Alarm_supp = 1", 1,
       [](const Gsd& g) -> int64_t { return g.alarms.diagnostic.supp; }},
      {"Process_Alarm_supp = 1", 1, [](const Gsd& g) -> int64_t { return g.alarms.process.supp; }},
      {"Pull_Plug_Alarm_supp = 1", 1,
       [](const Gsd& g) -> int64_t { return g.alarms.pull_plug.supp; }},
      {"Status_Alarm_supp = 1", 1, [](const Gsd& g) -> int64_t { return g.alarms.status.supp; }},
      {"Update_Alarm_supp = 1", 1, [](const Gsd& g) -> int64_t { return g.alarms.update.supp; }},
      {"Manufacturer_Specific_Alarm_supp = 1", 1,
       [](const Gsd& g) -> int64_t { return g.alarms.manufacturer_specific.supp; }},
      {"Diagnostic_Alarm_required = 1", 1,
       [](const Gsd& g) -> int64_t { return g.alarms.diagnostic.required; }},
      {"Process_Alarm_required = 1", 1,
       [](const Gsd& g) -> int64_t { return g.alarms.process.required; }},
      {"Pull_Plug_Alarm_required = 1", 1,
       [](const Gsd& g) -> int64_t { return g.alarms.pull_plug.required; }},
      {"Status_Alarm_required = 1", 1,
       [](const Gsd& g) -> int64_t { return g.alarms.status.required; }},
      {"Update_Alarm_required = 1", 1,
       [](const Gsd& g) -> int64_t { return g.alarms.update.required; }},
      {"Manufacturer_Specific_Alarm_required = 1", 1,
       [](const Gsd& g) -> int64_t { return g.alarms.manufacturer_specific.required; }},
      {"Extra_Alarm_SAP_supp = 1", 1,
       [](const Gsd& g) -> int64_t { return g.alarms.extra_alarm_sap_supp; }},
      {"Alarm_Sequence_Mode_Count = 16", 16,
       [](const Gsd& g) -> int64_t { return g.alarms.alarm_sequence_mode_count; }},
      {"alarm_type_mode_SUPP = 1", 1,
       [](const Gsd& g) -> int64_t { return g.alarms.alarm_type_mode_supp; }},
  };
  for (const Case& c : cases) {
    const Gsd g = parsed(std::string(kHead) + c.lines + "\n");
    EXPECT_EQ(c.field(g), c.expected) << c.lines;
  }
}

TEST(GsdReader, ReadsTheTextsAndEachBaudRateKeyword) {
  const Gsd g = parsed(std::string(kHead) +
                       "Vendor_Name = \"V\"\nModel_Name = \"M\"\nRevision = \"R\"\n"
                       "Hardware_Release = \"H\"\nSoftware_Release = \"S\"\n");
  EXPECT_EQ(g.vendor_name + g.model_name + g.revision + g.hardware_release + g.software_release,
            "VMRHS");

  struct Rate {
    const char* name;
    uint32_t baud;
  };
  const Rate rates[] = {{"9.6", 9600},    {"19.2", 19200},   {"31.25", 31250}, {"45.45", 45450},
                        {"93.75", 93750}, {"187.5", 187500}, {"500", 500000},  {"1.5M", 1500000},
                        {"3M", 3000000},  {"6M", 6000000},   {"12M", 12000000}};
  for (const Rate& rate : rates) {
    const Gsd r =
        parsed(std::string(kHead) + rate.name + "_supp = 1\nMaxTsdr_" + rate.name + " = 321\n");
    for (const gsd::BaudRate& b : r.baud_rates) {
      EXPECT_EQ(b.supported, b.baud == rate.baud) << rate.name << " at " << b.baud;
      EXPECT_EQ(b.max_tsdr, b.baud == rate.baud ? 321 : 0) << rate.name << " at " << b.baud;
    }
  }
}

TEST(GsdReader, TakesCommentsContinuedLinesLineEndsAndNumbersAsDeviceFilesWriteThem) {
  const std::string text =
      "; a comment line\r\n"
      "#Profibus_DP\r\n"
      "ident_number = 4660 ; decimal, with a comment\r\n"
      "Vendor_Name = \"semi;colon\" ; the ';' in the text starts no comment\r\n"
      "Module = \"m\" 0x13, \\ ; continued, with a comment after the '\\'\r\n"
      "    0X23,\\\r\n"
      "    17\r\n"
      "1\r\n"
      "endmodule\r\n"
      "Max_Module = 1 ; a '\\' in a comment continues nothing \\\n"
      "Fail_Safe = 1\n";
  const Gsd g = parsed(text);
  EXPECT_EQ(g.ident_number, 0x1234);
  EXPECT_EQ(g.vendor_name, "semi;colon");
  ASSERT_EQ(g.modules.size(), 1u);
  EXPECT_EQ(g.modules[0].config, (std::vector<uint8_t>{0x13, 0x23, 0x11}));
  EXPECT_EQ(g.modules[0].reference, 1u);
  EXPECT_EQ(g.modules[0].line, 5);
  EXPECT_TRUE(g.fail_safe);

  // A line after continued ones keeps its own number.
  EXPECT_EQ(gsd_test::parse_error(text + "Fail_Safe = 3\n"),
            "bad.gsd:12: Fail_Safe: \"3\" is neither 0 nor 1");
}

TEST(GsdReader, KeepsLatin1TextsAsBytesAndPrintsThemAsUtf8) {
  const Gsd g = parsed(std::string(kHead) +
                       "Model_Name = \"Gr\xF6\xDF"
                       "e 3\"\n"
                       "Module = \"\xB1"
                       "10 V\" 0x10\nEndModule\n");
  EXPECT_EQ(g.model_name,
            "Gr\xF6\xDF"
            "e 3");
  EXPECT_EQ(gsd::latin1_to_utf8(g.model_name),
            "Gr\xC3\xB6\xC3\x9F"
            "e 3");
  EXPECT_EQ(gsd::latin1_to_utf8(g.modules[0].name),
            "\xC2\xB1"
            "10 V");
  EXPECT_TRUE(gsd::same_name(g.modules[0].name,
                             "\xB1"
                             "10 V"));
  EXPECT_TRUE(gsd::same_name(g.modules[0].name,
                             "\xC2\xB1"
                             "10 V"));
  EXPECT_FALSE(gsd::same_name(g.modules[0].name, "+10 V"));
}

TEST(GsdReader, ReadsTheBlocksIntoTheirRecords) {
  const Gsd g = parsed(std::string(kHead) +
                       "PrmText = 7\nText(0) = \"off\"\nText(-1) = \"minus\"\nEndPrmText\n"
                       "ExtUserPrmData = 3 \"Mode\"\nBitArea(4-6) 2 1,2,5\nPrm_Text_Ref = 7\n"
                       "Changeable = 0\nVisible = 0\nEndExtUserPrmData\n"
                       "ExtUserPrmData = 4 \"Offset\"\nSigned16 -3 -100-100\nEndExtUserPrmData\n"
                       "ExtUserPrmData = 5 \"Any\"\nUnsigned32 70000\nEndExtUserPrmData\n"
                       "Ext_User_Prm_Data_Const(0) = 0x80,0x00,0x00\n"
                       "Ext_User_Prm_Data_Ref(3) = 3\n"
                       "Module = \"m\" 0x10\n9\nExt_Module_Prm_Data_Len = 7\n"
                       "Ext_User_Prm_Data_Const(0) = 0x01\nExt_User_Prm_Data_Ref(1) = 4\n"
                       "Ext_User_Prm_Data_Ref(3) = 5\nEndModule\n");
  ASSERT_EQ(g.prm_texts.size(), 1u);
  EXPECT_EQ(g.prm_texts[0].number, 7u);
  ASSERT_EQ(g.prm_texts[0].texts.size(), 2u);
  EXPECT_EQ(g.prm_texts[0].texts[1].value, -1);
  EXPECT_EQ(g.prm_texts[0].texts[1].text, "minus");

  ASSERT_EQ(g.prm_definitions.size(), 3u);
  const gsd::PrmDefinition& mode = g.prm_definitions[0];
  EXPECT_EQ(mode.number, 3u);
  EXPECT_EQ(mode.name, "Mode");
  EXPECT_EQ(mode.type, gsd::PrmType::bit_area);
  EXPECT_EQ(mode.first_bit, 4);
  EXPECT_EQ(mode.last_bit, 6);
  EXPECT_EQ(mode.default_value, 2);
  EXPECT_EQ(mode.allowed, (std::vector<int64_t>{1, 2, 5}));
  EXPECT_EQ(mode.texts, 0);
  EXPECT_FALSE(mode.changeable);
  EXPECT_FALSE(mode.visible);
  const gsd::PrmDefinition& offset = g.prm_definitions[1];
  EXPECT_EQ(offset.type, gsd::PrmType::signed16);
  EXPECT_EQ(offset.default_value, -3);
  EXPECT_EQ(offset.min_value, -100);
  EXPECT_EQ(offset.max_value, 100);
  EXPECT_TRUE(offset.allowed.empty());
  EXPECT_EQ(offset.texts, -1);
  // Without a range, the type's own.
  EXPECT_EQ(g.prm_definitions[2].max_value, 0xFFFFFFFFLL);

  EXPECT_EQ(g.user_prm.length, 4u);
  ASSERT_EQ(g.user_prm.refs.size(), 1u);
  EXPECT_EQ(g.user_prm.refs[0].definition, 0u);
  const gsd::Module& m = g.modules[0];
  EXPECT_EQ(m.reference, 9u);
  EXPECT_EQ(m.ext_module_prm_data_len, 7);
  EXPECT_EQ(m.prm.length, 7u);
  ASSERT_EQ(m.prm.refs.size(), 2u);
  EXPECT_EQ(m.prm.refs[1].offset, 3u);
  EXPECT_EQ(m.prm.refs[1].definition, 2u);

  // Station 80 00 00 and Mode 2 in bits 4-6; the module's 01, Offset -3, Any 70000.
  std::vector<uint8_t> prm;
  std::string error;
  ASSERT_TRUE(gsd::build_user_prm(g, {0}, {}, prm, error)) << error;
  EXPECT_EQ(prm, (std::vector<uint8_t>{0x80, 0, 0, 0x20, 0x01, 0xFF, 0xFD, 0, 0x01, 0x11, 0x70}));
}

TEST(GsdReader, KeepsUnknownKeywordsWhereTheyStand) {
  const Gsd g = parsed(std::string(kHead) +
                       "Bitmap_Device = \"DEV\"\n"
                       "Unit_Diag_Bit( 3) = \"Overload\"\n"
                       "SlotDefinition\nSlot(1) = \"Head\" 1 1-3\nEndSlotDefinition\n"
                       "ExtUserPrmData = 1 \"p\"\nUnsigned8 0\nFuture_Key = 2\nEndExtUserPrmData\n"
                       "Module = \"m\" 0x10\nInfo_Text = \"i\"\nData_Area_Beg\nLength = 1\n"
                       "Data_Area_End\nEndModule\n");
  const std::vector<std::string> station = {"3 Bitmap_Device \"DEV\"",
                                            "4 Unit_Diag_Bit(3) \"Overload\"", "5 SlotDefinition ",
                                            "6 Slot(1) \"Head\" 1 1-3", "7 EndSlotDefinition "};
  std::vector<std::string> seen;
  for (const gsd::OtherKeyword& k : g.other)
    seen.push_back(std::to_string(k.line) + " " + k.keyword + " " + k.value);
  EXPECT_EQ(seen, station);
  ASSERT_EQ(g.prm_definitions[0].other.size(), 1u);
  EXPECT_EQ(g.prm_definitions[0].other[0].keyword, "Future_Key");
  std::vector<std::string> module;
  for (const gsd::OtherKeyword& k : g.modules[0].other) module.push_back(k.keyword);
  EXPECT_EQ(module,
            (std::vector<std::string>{"Info_Text", "Data_Area_Beg", "Length", "Data_Area_End"}));
}

// The example devices' files agree with themselves: the compact press's User_Prm_Data is what
// its parameters' defaults make.
TEST(GsdReader, ReadsTheExampleDevices) {
  const Gsd press = gsd_test::example("press.gsd");
  EXPECT_EQ(press.ident_number, 0x2301);
  EXPECT_FALSE(press.modular_station);
  EXPECT_TRUE(press.dpv1.slave);
  EXPECT_TRUE(press.alarms.diagnostic.supp);
  EXPECT_EQ(press.max_diag_data_len, 32);
  ASSERT_EQ(press.modules.size(), 1u);
  EXPECT_EQ(press.modules[0].config, (std::vector<uint8_t>{0x17, 0x21}));
  std::vector<uint8_t> prm;
  std::string error;
  ASSERT_TRUE(gsd::build_user_prm(press, {0}, {}, prm, error)) << error;
  EXPECT_EQ(prm, press.user_prm_data);
  EXPECT_EQ(prm, (std::vector<uint8_t>{0x80, 0, 0, 0x0A, 0x15, 0x13, 0x88, 0}));

  const Gsd io = gsd_test::example("io_station.gsd");
  EXPECT_EQ(io.ident_number, 0x2302);
  EXPECT_TRUE(io.modular_station);
  EXPECT_EQ(io.max_module, 8);
  EXPECT_TRUE(io.fail_safe);
  ASSERT_EQ(io.modules.size(), 6u);
  EXPECT_EQ(io.modules[4].config, (std::vector<uint8_t>{0xC0, 0x41, 0x43}));
  EXPECT_EQ(io.modules[4].in_len, 8);
  EXPECT_EQ(io.modules[4].out_len, 4);
  EXPECT_EQ(gsd::latin1_to_utf8(io.prm_texts[1].texts[0].text),
            "\xC2\xB1"
            "10 V");
}

// The simulated board's own GSD file, as its package ships it.
TEST(GsdReader, ReadsTheSimulatedBoardsGsdFile) {
  Gsd g;
  std::string error;
  ASSERT_TRUE(
      gsd::read_gsd_file(std::string(DPS_SOURCE_DIR) + "/platform/bxlink/bxsim.gsd", g, error))
      << error;
  EXPECT_EQ(g.ident_number, 0x1234);
  EXPECT_TRUE(g.modular_station);
  EXPECT_EQ(g.max_module, 244);
  EXPECT_EQ(g.modules.size(), 5u);
  EXPECT_EQ(g.user_prm_data, (std::vector<uint8_t>{0x80, 0x00, 0x00}));
  EXPECT_TRUE(g.dpv1.c1_read_write_supp);
  EXPECT_EQ(g.dpv1.c1_max_data_len, 240);
  EXPECT_TRUE(g.fail_safe);

  EXPECT_FALSE(gsd::read_gsd_file("no/such/file.gsd", g, error));
  EXPECT_EQ(error, "no/such/file.gsd: cannot read it");
}

}  // namespace
