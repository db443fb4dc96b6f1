/* SPDX-License-Identifier: Apache-2.0 */
// The DP-V1 alarms of one slave: which types the master's Set_Prm enabled, how many may be
// outstanding, and the alarms raised and not yet acknowledged, oldest first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "fdl/dp_codes.h"

namespace fdl {

enum class AlarmOutcome : uint8_t {
  queued,
  not_enabled,      // the master did not enable this alarm type (or none at all)
  too_many,         // the limit of outstanding alarms is reached
  sequence_in_use,  // an outstanding alarm has this sequence number
  malformed,        // not an alarm block: header, length or type wrong
};

struct AlarmBlock {
  uint8_t len = 0;
  std::array<uint8_t, dp::kMaxAlarmLen> bytes{};

  uint8_t type() const { return bytes[1]; }
  uint8_t slot() const { return bytes[2]; }
  uint8_t specifier() const { return bytes[3]; }
  uint8_t sequence() const { return static_cast<uint8_t>(bytes[3] >> dp::kAlarmSeqShift); }
  std::span<const uint8_t> view() const { return {bytes.data(), len}; }
};

class AlarmQueue {
 public:
  // From the Set_Prm in force: DPV1_Status_2's enable bits and DPV1_Status_3's Alarm_Mode. Any
  // earlier alarm is dropped.
  void configure(uint8_t dpv1_status_2, uint8_t dpv1_status_3);
  // No alarms: the slave left the parameterisation that enabled them.
  void clear() { configure(0, 0); }
  // True when the master enabled at least one alarm type.
  bool active() const { return enabled_ != 0; }

  AlarmOutcome raise(std::span<const uint8_t> block);
  // Alarm_Ack: removes and returns the outstanding alarm of that slot, type and sequence
  // number; none (nothing changes) when there is no such alarm.
  std::optional<AlarmBlock> acknowledge(uint8_t slot, uint8_t type, uint8_t specifier);
  // The alarm the diagnosis shows: the oldest outstanding one, or null.
  const AlarmBlock* oldest() const { return count_ != 0 ? &alarms_[0] : nullptr; }
  size_t outstanding() const { return count_; }

  // The enable bit of DPV1_Status_2 that covers the type; 0 for a type no bit covers.
  static uint8_t enable_bit(uint8_t type);

 private:
  bool type_mode() const { return mode_ == 0; }
  size_t limit() const;

  uint8_t enabled_ = 0;
  uint8_t mode_ = 0;
  size_t count_ = 0;
  std::array<AlarmBlock, 32> alarms_{};
};

}  // namespace fdl
