/* SPDX-License-Identifier: Apache-2.0 */
// Faults a test puts on one slave's replies (bxc_reply_late, bxc_reply_corrupt), so that a
// master under test sees slot-time overruns and telegrams it must throw away.
#pragma once

#include <cstdint>
#include <vector>

namespace bus {

struct ReplyFaults {
  uint32_t late_ms = 0;       // every reply leaves this much later than the slave's min TSDR
  uint32_t corrupt_left = 0;  // replies still to go out with a wrong FCS

  // A reply with a frame check (every telegram but the one-character short acknowledgement)
  // gets its FCS, the byte before the end delimiter, turned wrong while corrupt_left lasts.
  void spoil(std::vector<uint8_t>& reply) {
    if (corrupt_left == 0 || reply.size() < 3) return;
    reply[reply.size() - 2] ^= 0xFF;
    --corrupt_left;
  }
};

}  // namespace bus
