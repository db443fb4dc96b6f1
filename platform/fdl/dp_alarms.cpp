// SPDX-License-Identifier: Apache-2.0
// DP-V1 alarms: the enable bits, the limits of each Alarm_Mode and the sequence numbers.
#include "fdl/dp_alarms.h"

#include <algorithm>

#include "fdl/bounded_copy.h"

namespace fdl {
namespace {

using namespace dp;

// Alarm_Mode 1 to 7: outstanding alarms in all; mode 0 takes one of each type.
constexpr size_t kLimitOfMode[8] = {0, 2, 4, 8, 12, 16, 24, 32};

}  // namespace

uint8_t AlarmQueue::enable_bit(uint8_t type) {
  switch (type) {
    case kAlarmDiagnostic:
      return kEnableDiagnosticAlarm;
    case kAlarmProcess:
      return kEnableProcessAlarm;
    case kAlarmPull:
    case kAlarmPlug:
      return kEnablePullPlugAlarm;
    case kAlarmStatus:
      return kEnableStatusAlarm;
    case kAlarmUpdate:
      return kEnableUpdateAlarm;
    default:
      return type >= kAlarmManufacturerFirst && type <= kAlarmManufacturerLast
                 ? kEnableManufacturerAlarm
                 : 0;
  }
}

void AlarmQueue::configure(uint8_t dpv1_status_2, uint8_t dpv1_status_3) {
  enabled_ = dpv1_status_2 & kEnableAnyAlarm;
  mode_ = dpv1_status_3 & kAlarmModeMask;
  count_ = 0;
}

size_t AlarmQueue::limit() const {
  return type_mode() ? alarms_.size() : kLimitOfMode[mode_];
}

// In the type mode each type has one alarm outstanding at most, so its sequence numbers are its
// own; in the other modes every outstanding alarm has a sequence number of its own.
AlarmOutcome AlarmQueue::raise(std::span<const uint8_t> block) {
  const bool header_ok = block.size() >= kAlarmHeaderLen && block.size() <= kMaxAlarmLen &&
                         block[0] == block.size() && (block[1] & 0x80) == 0;
  if (!header_ok || enable_bit(block[1]) == 0) return AlarmOutcome::malformed;
  AlarmBlock alarm;
  alarm.len = static_cast<uint8_t>(copy_bounded(block, alarm.bytes));
  if ((enabled_ & enable_bit(alarm.type())) == 0) return AlarmOutcome::not_enabled;
  const auto outstanding = std::span(alarms_).first(count_);
  const bool same_type = std::ranges::any_of(
      outstanding, [&](const AlarmBlock& a) { return a.type() == alarm.type(); });
  if (count_ == limit() || (type_mode() && same_type)) return AlarmOutcome::too_many;
  if (!type_mode() && std::ranges::any_of(outstanding, [&](const AlarmBlock& a) {
        return a.sequence() == alarm.sequence();
      }))
    return AlarmOutcome::sequence_in_use;
  alarms_[count_++] = alarm;
  return AlarmOutcome::queued;
}

std::optional<AlarmBlock> AlarmQueue::acknowledge(uint8_t slot, uint8_t type, uint8_t specifier) {
  const auto outstanding = std::span(alarms_).first(count_);
  const auto found = std::ranges::find_if(outstanding, [&](const AlarmBlock& a) {
    return a.slot() == slot && a.type() == type && a.sequence() == (specifier >> kAlarmSeqShift);
  });
  if (found == outstanding.end()) return std::nullopt;
  const AlarmBlock acknowledged = *found;
  std::copy(found + 1, outstanding.end(), found);
  --count_;
  return acknowledged;
}

}  // namespace fdl
