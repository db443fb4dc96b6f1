// SPDX-License-Identifier: Apache-2.0
// fdldump's text for telegrams as the engine's master and slave form them, its fields of the
// configuration and the diagnosis, and its reading of pcap files written here byte by byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fdl/dp_master.h"
#include "fdl/telegram.h"
#include "fdldump/dp_fields.h"
#include "fdldump/pcap_reader.h"
#include "fdldump/telegram_text.h"
#include "trace/child_process.h"

namespace {

using fdl::Bytes;

Bytes reply(uint8_t da, uint8_t sa, uint8_t fc, bool saps, uint8_t dsap, uint8_t ssap,
            const Bytes& du) {
  fdl::Telegram t;
  EXPECT_TRUE(fdl::make_telegram(t, da, sa, fc, saps, dsap, ssap, du));
  Bytes bytes(fdl::kMaxTelegram);
  bytes.resize(fdl::encode(t, bytes));
  return bytes;
}

// A conversation, in order: each telegram and its line. Answers are named for the request.
TEST(FdldumpText, EachTelegramItsLine) {
  fdl::DpMaster m(1);
  fdl::Telegram sd3;
  sd3.type = fdl::FrameType::sd3;
  sd3.da = 5;
  sd3.sa = 1;
  sd3.fc = 0x44;
  sd3.du_len = 8;
  Bytes sd3_bytes(fdl::kMaxTelegram);
  sd3_bytes.resize(fdl::encode(sd3, sd3_bytes));
  const struct {
    Bytes bytes;
    std::string line;
  } cases[] = {
      {m.fdl_status(5), "M>S  SD1 DA=5 SA=1 FC=49 req FCB=0 FCV=0 FDL_Status"},
      {reply(1, 5, 0x00, false, 0, 0, {}), "S>M  SD1 DA=1 SA=5 FC=00 rsp slave OK  FDL_Status"},
      {m.set_slave_add(5, 9, 0x1234, true),
       "M>S  SD2 DA=5 SA=1 FC=7D req FCB=1 FCV=1 SRD_high DSAP=55 SSAP=62  Set_Slave_Add  09 12 "
       "34 01"},
      {{fdl::kSc}, "S>M  SC  ack  Set_Slave_Add"},
      {m.data_exchange(5, Bytes{1, 2}),
       "M>S  SD2 DA=5 SA=1 FC=5D req FCB=0 FCV=1 SRD_high  Data_Exchange  01 02"},
      {reply(1, 5, 0x0A, false, 0, 0, {7, 8}),
       "S>M  SD2 DA=1 SA=5 FC=0A rsp slave DH  Data_Exchange  07 08"},
      {m.dpv1_write(5, 1, 2, Bytes{0xAA}),
       "M>S  SD2 DA=5 SA=1 FC=7D req FCB=1 FCV=1 SRD_high DSAP=51 SSAP=51  DPV1_Write  5F 01 02 "
       "01 AA"},
      {reply(1, 5, 0x08, true, 51, 51, {0xDF, 0x80, 0xB6, 0}),
       "S>M  SD2 DA=1 SA=5 FC=08 rsp slave DL DSAP=51 SSAP=51  DPV1_Write error  DF 80 B6 00"},
      {m.alarm_ack(5, 1, 2, 0x19),
       "M>S  SD2 DA=5 SA=1 FC=5D req FCB=0 FCV=1 SRD_high DSAP=50 SSAP=51  Alarm_Ack  5C 01 02 19"},
      {reply(1, 5, 0x08, true, 51, 50, {0x5C, 1, 2, 0x19}),
       "S>M  SD2 DA=1 SA=5 FC=08 rsp slave DL DSAP=51 SSAP=50  Alarm_Ack  5C 01 02 19"},
      {m.srd(5, 20, 62, Bytes{}),
       "M>S  SD2 DA=5 SA=1 FC=7D req FCB=1 FCV=1 SRD_high DSAP=20 SSAP=62  SAP 20"},
      {m.global_control(127, 0x08, 0),
       "M>S  SD2 DA=127 SA=1 FC=44 req FCB=0 FCV=0 SDN_low DSAP=58 SSAP=62  Global_Control  08 "
       "00"},
      {reply(1, 3, 0x20, false, 0, 0, {}), "S>M  SD1 DA=1 SA=3 FC=20 rsp master ready OK"},
      {{fdl::kSd4, 2, 1}, "M>S  SD4 DA=2 SA=1 token"},
      {sd3_bytes, "M>S  SD3 DA=5 SA=1 FC=44 req FCB=0 FCV=0 SDN_low  00 00 00 00 00 00 00 00"},
      {{0x10, 5, 1}, "??? no telegram: 10 05 01"},
  };
  fdldump::TelegramText text;
  for (const auto& c : cases) {
    EXPECT_EQ(text.line(c.bytes), c.line);
  }
}

TEST(FdldumpText, ConfigurationIdentifiers) {
  const struct {
    Bytes cfg;
    std::vector<std::string> lines;
  } cases[] = {
      {{0x13, 0x23}, {"    13: 4 bytes input", "    23: 4 bytes output"}},
      {{0xF1}, {"    F1: 2 words input/output, consistent"}},
      {{0x00}, {"    00: empty slot"}},
      {{0xC1, 0x43, 0x81, 0xAA},
       {"    C1: special format, 4 words output, 2 bytes input, consistent, manufacturer data "
        "AA"}},
      {{0x42, 0x05, 0x01, 0x02},
       {"    42: special format, 6 bytes input, manufacturer data 01 02"}},
      {{0x83}, {"    83: special format"}},  // cut short: its length byte is missing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fdldump::cfg_fields(c.cfg), c.lines) << fdldump::hex(c.cfg);
  }
}

TEST(FdldumpText, DiagnosisFields) {
  const Bytes diag = {0x0A, 0x0D, 0x80, 0x01, 0x12, 0x34, 0x44, 1, 2, 3, 0x81, 0x02, 0x05};
  const std::vector<std::string> expected = {
      "    Station_Status_1 0A Station_Not_Ready Ext_Diag", "    Station_Status_2 0D Prm_Req WD_On",
      "    Station_Status_3 80 Ext_Diag_Overflow",          "    Master_Add 1, Ident_Number 1234",
      "    identifier-related block: 44 01 02 03",          "    channel-related block: 81 02 05"};
  EXPECT_EQ(fdldump::dp_fields("Slave_Diag", false, diag), expected);
  EXPECT_EQ(fdldump::dp_fields("Slave_Diag", true, {}), std::vector<std::string>{});
}

// DP-V1 alarms: enabled in Set_Prm, shown in the diagnosis, acknowledged with Alarm_Ack.
TEST(FdldumpText, AlarmFields) {
  const Bytes prm = {0x80, 1, 1, 0, 0x12, 0x34, 0, 0x80, 0x60, 0x02};
  EXPECT_EQ(fdldump::dp_fields("Set_Prm", true, prm).back(),
            "    alarms enabled 60 Process Diagnostic, Alarm_Mode 2");
  const Bytes diag = {0x08, 0x0C, 0, 1, 0x12, 0x34, 0x05, 0x02, 0x03, 0x1D, 0xAA, 0x04, 0x81, 0, 0};
  const std::vector<std::string> blocks = fdldump::dp_fields("Slave_Diag", false, diag);
  ASSERT_EQ(blocks.size(), 6u);
  EXPECT_EQ(blocks[4], "    Process alarm, slot 3, seq 3, Add_Ack block: 05 02 03 1D AA");
  EXPECT_EQ(blocks[5], "    device-related block: 04 81 00 00") << "a status block";
  EXPECT_EQ(fdldump::dp_fields("Alarm_Ack", true, Bytes{0x5C, 1, 40, 0x08}),
            std::vector<std::string>{"    Manufacturer_Specific 40 alarm, slot 1, seq 1"});
}

// A file of the given bytes in the test's folder.
std::string file_of(const char* name, const Bytes& bytes) {
  std::FILE* file = std::fopen(name, "wb");
  EXPECT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return name;
}

// The header and two records of one byte (E5), in either byte order; the second cut short.
Bytes pcap_bytes(bool big_endian, bool nanoseconds, bool cut) {
  auto u32 = [&](Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(v >> (big_endian ? 24 - 8 * i : 8 * i)));
  };
  Bytes out;
  u32(out, nanoseconds ? 0xA1B23C4D : 0xA1B2C3D4);
  const Bytes version = big_endian ? Bytes{0, 2, 0, 4} : Bytes{2, 0, 4, 0};
  out.insert(out.end(), version.begin(), version.end());
  u32(out, 0);
  u32(out, 0);
  u32(out, 65535);
  u32(out, 257);
  for (int record = 0; record < 2; ++record) {
    u32(out, 10 + record);
    u32(out, nanoseconds ? 5000 : 5);
    u32(out, 1);
    u32(out, 1);
    if (!(cut && record == 1)) out.push_back(0xE5);
  }
  return out;
}

TEST(FdldumpPcap, ReadsEitherByteOrderAndSeesACutRecord) {
  for (const bool big_endian : {false, true}) {
    for (const bool nanoseconds : {false, true}) {
      for (const bool cut : {false, true}) {
        const std::string path =
            file_of("fdldump_test.pcap", pcap_bytes(big_endian, nanoseconds, cut));
        fdldump::PcapReader reader;
        std::string error;
        ASSERT_TRUE(reader.open(path, error)) << error;
        EXPECT_EQ(reader.link_type(), 257u);
        fdldump::PcapRecord record;
        ASSERT_TRUE(reader.next(record));
        EXPECT_EQ(record.time_us, 10000005u);
        EXPECT_EQ(record.bytes, Bytes{0xE5});
        EXPECT_EQ(reader.next(record), !cut);
        EXPECT_FALSE(reader.next(record));
        EXPECT_EQ(reader.truncated(), cut) << big_endian << nanoseconds;
      }
    }
  }
  fdldump::PcapReader reader;
  std::string error;
  EXPECT_FALSE(reader.open(file_of("fdldump_test.pcap", {1, 2, 3, 4}), error));
  EXPECT_FALSE(error.empty());
}

// Records (E5) stamped at these times, in microseconds since 1970; a little-endian file.
Bytes pcap_at(const std::vector<uint64_t>& times_us) {
  Bytes out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> 8 * i));
  };
  for (const uint32_t field : {0xA1B2C3D4u, 0x00040002u, 0u, 0u, 65535u, 257u}) u32(field);
  for (const uint64_t us : times_us) {
    u32(static_cast<uint32_t>(us / 1000000));
    u32(static_cast<uint32_t>(us % 1000000));
    u32(1);
    u32(1);
    out.push_back(0xE5);
  }
  return out;
}

// The program's lines for a file whose stamps step back: a record stamped before the first
// shows a negative time, never an unsigned wrap.
TEST(FdldumpProgram, ATimeBeforeTheFirstRecordIsNegative) {
  const std::string path =
      file_of("fdldump_steps.pcap", pcap_at({10000005, 8500005, 11000005, 10000004}));
  trace_test::ChildProcess fdldump;
  ASSERT_TRUE(fdldump.start("fdldump", {path}));
  std::vector<std::string> lines;
  for (std::string line; fdldump.read_line(&line);) lines.push_back(line);
  const std::vector<std::string> expected = {
      "     0.000000  S>M  SC  ack", "    -1.500000  S>M  SC  ack", "     1.000000  S>M  SC  ack",
      "    -0.000001  S>M  SC  ack"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
