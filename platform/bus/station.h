/* SPDX-License-Identifier: Apache-2.0 */
// What attaches to a medium and answers on it: a slave hears every telegram on its line and
// may reply. The medium calls a station under its guard, the lock its owner gave it.
#pragma once

#include <cstdint>
#include <span>

#include "bus/reply_faults.h"

namespace bus {

class Station {
 public:
  virtual ~Station() = default;
  // Characters from the line at now_ms (milliseconds of the monotonic clock); the station's
  // reply, empty for none, valid until the station hears again.
  virtual std::span<const uint8_t> hear(std::span<const uint8_t> bytes, uint64_t now_ms) = 0;
  // Bit times the station waits after a request's last bit before its reply leaves.
  virtual uint8_t min_tsdr() const = 0;
  // The line fell idle, or a character arrived damaged: half a telegram is dropped.
  virtual void idle() = 0;

  // What a test made of this station's replies; the medium applies it as a reply leaves.
  ReplyFaults faults;
};

}  // namespace bus
