// SPDX-License-Identifier: Apache-2.0
// dpsim's plant reader checks a diagnosis before any slave opens, so it walks the blocks itself
// (no export checks a diagnosis without an instance). Its verdict must be the library's: every
// diagnosis here goes to both, DPS_set_diag on slaves opened as dpsim opens its slaves (user
// parameterisation, no limits of its own; DP-V1 alarms for a section that lists alarms).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "diag/diag_support.h"
#include "diag_blocks.h"

namespace {

using Bytes = std::vector<uint8_t>;

class PlantDiag : public dps_test::SlaveTest {
 protected:
  // Whether the library's walk and dpsim's agree on the data. A slave with alarms may have its
  // alarm block refused by the board after the walk passed it.
  void expect_agreement(uint32_t handle, bool alarm_rule, Bytes data, size_t length) {
    data.resize(length);
    expect_agreement(handle, alarm_rule, data);
  }
  void expect_agreement(uint32_t handle, bool alarm_rule, const Bytes& data) {
    dps_error error{};
    diag_test::set_diag(handle, data, 1, error);
    ASSERT_TRUE(error.error_class != DPS_CLASS_ARGUMENT || error.error_code == DPS_E_DIAG_BLOCKS)
        << "code 0x" << std::hex << error.error_code;
    const bool library_walks = error.error_code != DPS_E_DIAG_BLOCKS;
    ASSERT_TRUE(alarm_rule || library_walks == (error.error_class == DPS_CLASS_SUCCESS));
    std::string where;
    EXPECT_EQ(diag_blocks_whole(data, alarm_rule, where), library_walks)
        << (alarm_rule ? "with alarms: " : "") << hex(data) << where;
  }

  static std::string hex(const Bytes& data) {
    std::string text;
    for (const uint8_t byte : data) {
      text += "0123456789ABCDEF"[byte >> 4];
      text += "0123456789ABCDEF"[byte & 15];
      text += ' ';
    }
    return text;
  }
};

TEST_F(PlantDiag, TheReaderRefusesWhatTheLibraryRefuses) {
  const struct {
    uint32_t handle;
    bool alarm_rule;
  } slaves[] = {{open_slave(diag_test::kUserPrm, "SIM1"), false},
                {open_slave(diag_test::kAlarmMode, "SIM2"), true}};
  for (const auto& slave : slaves) {
    // Every header alone, and followed by each kind of second byte.
    for (unsigned header = 0; header < 256; ++header) {
      expect_agreement(slave.handle, slave.alarm_rule, {uint8_t(header)});
      for (const uint8_t second : {0x00, 0x01, 0x42, 0x81, 0xC0}) {
        for (const size_t length : {2, 3, 4})
          expect_agreement(slave.handle, slave.alarm_rule, {uint8_t(header), second, 0xC0, 0xC0},
                           length);
      }
    }
    // Runs of blocks of every kind as their headers size them, half of them then cut anywhere.
    std::mt19937 random(30);
    const uint8_t headers[] = {0x00, 0x01, 0x02, 0x04, 0x05, 0x3F, 0x40, 0x41,
                               0x43, 0x7F, 0x80, 0x82, 0xBF, 0xC0, 0xC5, 0xFF};
    for (int run = 0; run < 2000; ++run) {
      const size_t length = 1 + random() % 238;
      Bytes data;
      while (data.size() < length) {
        const uint8_t header = headers[random() % sizeof headers];
        const size_t sized = header & 0x3F;
        const size_t block = header >= 0xC0 ? 1 : header >= 0x80 ? 3 : sized == 0 ? 1 : sized;
        data.push_back(header);
        // A device-related block's second byte: an alarm's (bit 7 clear) or a status's.
        if (header < 0x40 && block > 1) data.push_back(random() % 2 != 0 ? 0x01 : 0x81);
        for (size_t i = header < 0x40 && block > 1 ? 2 : 1; i < block; ++i)
          data.push_back(uint8_t(random()));
      }
      data.resize(random() % 2 != 0 ? length : std::min<size_t>(data.size(), 238));
      expect_agreement(slave.handle, slave.alarm_rule, data);
    }
  }
}

}  // namespace
