/* SPDX-License-Identifier: Apache-2.0 */
// The boards' bus lines: what comes in goes to every slave running on every board of the line;
// the reply of the slave the telegram is for goes back. A board's slaves are on its own line
// unless its setting shares another's. The in-memory link and the device lines both pass their
// bytes through here, under the board's lock, and so does the line's capture.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bxlink/sim.h"

namespace bxsim {

struct LineReply {
  std::vector<uint8_t> bytes;  // empty: nothing to send
  uint8_t min_tsdr = 0;        // bit times the replying slave waits before it sends
  uint32_t late_ms = 0;        // how late the board's master hears it (bxc_reply_late)
};

// Milliseconds of the monotonic clock the slaves' watchdogs count in.
uint64_t now_ms();

// The board whose line the board's slaves are on: itself until its setting has been read, and
// unless the setting shares another board's line.
size_t line_owner(const Sim& sim, size_t board);

// Characters from the line of the board (any board on it). Two slaves at one address would
// both answer; the one started first is heard. The line's capture records the characters, and
// the reply unless it is late.
LineReply line_receive(Sim& sim, size_t board, std::span<const uint8_t> bytes);

// A late reply leaves now: the line's capture records it (a master that gave up on it before
// it came never hears it, and the capture shows none).
void line_late_reply(Sim& sim, size_t board, std::span<const uint8_t> bytes);

// The line fell idle, or a character arrived damaged: half a telegram is dropped.
void line_idle(Sim& sim, size_t board);

}  // namespace bxsim
