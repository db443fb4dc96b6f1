// SPDX-License-Identifier: Apache-2.0
// Files the GSD reader refuses, each with the FILE:LINE message it gives: blocks left open or
// closed twice, parameters whose bits, bytes, defaults or ranges do not fit, modules the
// configuration check refuses, values that do not fit their keyword.
#include <gtest/gtest.h>

#include <string>

#include "gsd_fixture.h"

namespace {

using gsd_test::kHead;
using gsd_test::parse_error;

TEST(GsdReader, NamesFileAndLineOfEachFault) {
  struct Case {
    const char* lines;  // after kHead's two lines: the first is line 3
    const char* error;
  };
  const Case cases[] = {
      // Blocks.
      {"Module = \"a\" 0x10\n1\n", "bad.gsd:3: Module \"a\" has no EndModule"},
      {"Module = \"a\" 0x10\nModule = \"b\" 0x20\nEndModule\n",
       "bad.gsd:4: Module \"a\" of line 3 has no EndModule"},
      {"Module = \"a\" 0x10\nPrmText = 1\n", "bad.gsd:4: Module \"a\" of line 3 has no EndModule"},
      {"PrmText = 2\nText(0) = \"x\"\n", "bad.gsd:3: PrmText 2 has no EndPrmText"},
      {"PrmText = 2\nText(0) = \"x\"\nIdent_Number = 0x1234\nEndPrmText\n",
       "bad.gsd:5: \"Ident_Number = 0x1234\" in PrmText 2, which holds Text(n) lines only"},
      {"ExtUserPrmData = 1 \"p\"\nBit(0) 0 0-1\n",
       "bad.gsd:3: ExtUserPrmData 1 (\"p\") has no EndExtUserPrmData"},
      {"ExtUserPrmData = 1 \"p\"\nBit(0) 0 0-1\nExtUserPrmData = 2 \"q\"\n",
       "bad.gsd:5: ExtUserPrmData 1 (\"p\") of line 3 has no EndExtUserPrmData"},
      {"ExtUserPrmData = 1 \"p\"\nEndExtUserPrmData\n",
       "bad.gsd:4: ExtUserPrmData 1 (\"p\") has no data type line"},
      {"EndModule\n", "bad.gsd:3: EndModule without Module"},
      {"Module = \"a\" 0x10\nEndPrmText\n", "bad.gsd:4: EndPrmText inside Module \"a\""},
      {"Text(1) = \"x\"\n", "bad.gsd:3: Text(1) outside PrmText"},
      {"Prm_Text_Ref = 1\n", "bad.gsd:3: Prm_Text_Ref outside ExtUserPrmData"},
      {"Ext_Module_Prm_Data_Len = 1\n", "bad.gsd:3: Ext_Module_Prm_Data_Len outside Module"},
      {"Module = \"a\" 0x10\n1\n2\nEndModule\n",
       "bad.gsd:5: Module \"a\": a second reference number"},
      // Parameters: bits, types, ranges, defaults.
      {"ExtUserPrmData = 1 \"p\"\nBit(9) 0 0-1\nEndExtUserPrmData\n",
       "bad.gsd:4: Bit(9): a bit is 0 to 7"},
      {"ExtUserPrmData = 1 \"p\"\nBitArea(6-9) 0 0-3\nEndExtUserPrmData\n",
       "bad.gsd:4: BitArea(6-9): bits are 0 to 7 (the area lies in one byte)"},
      {"ExtUserPrmData = 1 \"p\"\nBitArea(5-2) 0 0-3\nEndExtUserPrmData\n",
       "bad.gsd:4: BitArea(5-2): the first bit comes after the last"},
      {"ExtUserPrmData = 1 \"p\"\nBitArea(2-3) 0 0-7\nEndExtUserPrmData\n",
       "bad.gsd:4: range 0-7 does not fit BitArea(2-3) (0-3)"},
      {"ExtUserPrmData = 1 \"p\"\nUnsigned8 0 0,16,300\nEndExtUserPrmData\n",
       "bad.gsd:4: values 0, 16, 300 do not fit Unsigned8 (0-255)"},
      {"ExtUserPrmData = 1 \"p\"\nSigned8 0 -200-0\nEndExtUserPrmData\n",
       "bad.gsd:4: range -200 to 0 does not fit Signed8 (-128-127)"},
      {"ExtUserPrmData = 1 \"p\"\nUnsigned8 1 5-1\nEndExtUserPrmData\n",
       "bad.gsd:4: range 5-1: the first value passes the last"},
      {"ExtUserPrmData = 1 \"p\"\nUnsigned8 7 0-3\nEndExtUserPrmData\n",
       "bad.gsd:4: ExtUserPrmData 1 (\"p\"): default 7 is outside 0-3"},
      {"ExtUserPrmData = 1 \"p\"\nUnsigned16 3 1,2,4\nEndExtUserPrmData\n",
       "bad.gsd:4: ExtUserPrmData 1 (\"p\"): default 3 is not one of 1, 2, 4"},
      {"ExtUserPrmData = 1 \"p\"\nFloat32 0 0-1\nEndExtUserPrmData\n",
       "bad.gsd:4: \"Float32\" is no data type (Bit, BitArea, Unsigned8, Unsigned16, Unsigned32, "
       "Signed8, Signed16, Signed32)"},
      {"ExtUserPrmData = 1 \"p\"\nBit(1 0 0-1\nEndExtUserPrmData\n",
       "bad.gsd:4: \"Bit(1 0 0-1\" is no data type line"},
      {"ExtUserPrmData = 1 \"p\"\nUnsigned8 0 0-3 x\nEndExtUserPrmData\n",
       "bad.gsd:4: Unsigned8: \"x\" after the allowed values"},
      {"ExtUserPrmData = 1 \"p\"\nUnsigned8 0\nUnsigned8 0\nEndExtUserPrmData\n",
       "bad.gsd:5: ExtUserPrmData 1 (\"p\") has its data type on line 4 already"},
      {"ExtUserPrmData = 1 \"p\"\nUnsigned8 0\nEndExtUserPrmData\n"
       "ExtUserPrmData = 1 \"q\"\nUnsigned8 0\nEndExtUserPrmData\n",
       "bad.gsd:6: ExtUserPrmData 1 again (first on line 3)"},
      {"ExtUserPrmData = 1 \"p\"\nBit(0) 0 0-1\nPrm_Text_Ref = 4\nEndExtUserPrmData\n",
       "bad.gsd:5: Prm_Text_Ref = 4: no PrmText 4"},
      // Where the parameters stand.
      {"Ext_User_Prm_Data_Ref(2) = 5\n",
       "bad.gsd:3: Ext_User_Prm_Data_Ref(2) = 5: no ExtUserPrmData 5"},
      {"ExtUserPrmData = 1 \"p\"\nUnsigned8 0\nEndExtUserPrmData\n"
       "Module = \"m\" 0x10\nExt_Module_Prm_Data_Len = 1\nExt_User_Prm_Data_Ref(1) = "
       "1\nEndModule\n",
       "bad.gsd:8: Module \"m\": Ext_User_Prm_Data_Ref(1) = 1: byte 1 passes "
       "Ext_Module_Prm_Data_Len 1"},
      {"ExtUserPrmData = 1 \"p\"\nUnsigned16 0\nEndExtUserPrmData\nMax_User_Prm_Data_Len = 4\n"
       "Ext_User_Prm_Data_Ref(3) = 1\n",
       "bad.gsd:7: Ext_User_Prm_Data_Ref(3) = 1: bytes 3-4 pass Max_User_Prm_Data_Len 4"},
      {"Max_User_Prm_Data_Len = 4\nExt_User_Prm_Data_Const(2) = 1,2,3\n",
       "bad.gsd:4: Ext_User_Prm_Data_Const(2): bytes 2-4 pass Max_User_Prm_Data_Len 4"},
      {"Ext_User_Prm_Data_Const(237) = 0\n",
       "bad.gsd:3: Ext_User_Prm_Data_Const(237): the offset is no number 0 to 236"},
      {"ExtUserPrmData = 1 \"p\"\nBitArea(0-3) 0\nEndExtUserPrmData\n"
       "ExtUserPrmData = 2 \"q\"\nBit(3) 0\nEndExtUserPrmData\n"
       "Ext_User_Prm_Data_Ref(0) = 1\nExt_User_Prm_Data_Ref(0) = 2\n",
       "bad.gsd:10: Ext_User_Prm_Data_Ref(0) = 2 (\"q\"): byte 0 bit 3 is ExtUserPrmData 1's "
       "(\"p\") already"},
      {"Max_User_Prm_Data_Len = 3\nUser_Prm_Data_Len = 4\n",
       "bad.gsd:4: User_Prm_Data_Len 4 passes Max_User_Prm_Data_Len 3"},
      {"User_Prm_Data_Len = 1\nUser_Prm_Data = 0x80,0x00\n",
       "bad.gsd:4: User_Prm_Data has 2 bytes, User_Prm_Data_Len says 1"},
      {"Max_User_Prm_Data_Len = 3\nExt_User_Prm_Data_Const(0) = 0x80,0x00\n"
       "Module = \"m\" 0x10\nExt_User_Prm_Data_Const(0) = 1,2\nEndModule\n",
       "bad.gsd:5: Module \"m\": 2 bytes of user parameters and the station's 2 pass "
       "Max_User_Prm_Data_Len 3"},
      // Modules.
      {"Module = \"bad\" 0x0F\nEndModule\n",
       "bad.gsd:3: Module \"bad\": the configuration check refuses its bytes 0F"},
      {"Module = \"short\" 0x10,0x82\nEndModule\n",
       "bad.gsd:3: Module \"short\": the configuration check refuses its bytes 10 82"},
      {"Module = \"Gr\xF6\xDF"
       "e\" 0x0F\nEndModule\n",
       "bad.gsd:3: Module \"Gr\xC3\xB6\xC3\x9F"
       "e\": the configuration check refuses its bytes 0F"},
      {"Module = \"a\" \nEndModule\n", "bad.gsd:3: Module \"a\" has no configuration bytes"},
      {"Module = \"a\" 0x10,0x100\nEndModule\n",
       "bad.gsd:3: Module \"a\": \"0x10,0x100\" is no byte list"},
      {"Module = a 0x10\nEndModule\n", "bad.gsd:3: Module: a name in double quotes expected"},
      {"Module = \"a\" 0x10\nEndModule\nModule = \"a\" 0x20\nEndModule\n",
       "bad.gsd:5: Module \"a\" again (first on line 3)"},
      // One-value keywords.
      {"Fail_Safe = 2\n", "bad.gsd:3: Fail_Safe: \"2\" is neither 0 nor 1"},
      {"Max_Module = 0\n", "bad.gsd:3: Max_Module: 0 is outside 1-244"},
      {"Max_Diag_Data_Len = 5\n", "bad.gsd:3: Max_Diag_Data_Len: 5 is outside 6-244"},
      {"MaxTsdr_12M = 70000\n", "bad.gsd:3: MaxTsdr_12M: 70000 is outside 0-65535"},
      {"Max_Input_Len = 12x\n", "bad.gsd:3: Max_Input_Len: \"12x\" is no number"},
      {"Vendor_Name = plain\n",
       "bad.gsd:3: Vendor_Name: a text in double quotes expected, not plain"},
      {"User_Prm_Data = 0x80,,0x00\n", "bad.gsd:3: User_Prm_Data: \"0x80,,0x00\" is no byte list"},
      {"Ident_Number = 0x4321\n", "bad.gsd:3: Ident_Number = 0x4321 differs from line 2's 0x1234"},
      {"Modular_Station = 1\n", "bad.gsd:3: Modular_Station = 1 without Max_Module"},
      // Lines.
      {"0x13,0x23\n", "bad.gsd:3: \"0x13,0x23\" is no keyword"},
      {"= 5\n", "bad.gsd:3: \"= 5\" has no keyword before '='"},
      {"Ext_User_Prm_Data_Const(0 = 1\n", "bad.gsd:3: Ext_User_Prm_Data_Const(0: '(' without ')'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_error(std::string(kHead) + c.lines), c.error) << c.lines;
}

TEST(GsdReader, NamesTheLastLineForAMissingIdentNumber) {
  EXPECT_EQ(parse_error("#Profibus_DP\nModel_Name = \"m\"\n"), "bad.gsd:2: no Ident_Number");
  EXPECT_EQ(parse_error(""), "bad.gsd:1: no Ident_Number");
}

}  // namespace
