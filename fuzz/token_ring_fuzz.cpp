// SPDX-License-Identifier: Apache-2.0
// A master's token ring engine on any line: tokens, status requests and replies from any
// address (127 and the station's own among them), other frames as bytes, silences and releases
// at any time. Checked after every step:
//  - an action names a station address (0 to 126), and its frame is one whole telegram that the
//    decoder reads back with that destination and the station's own source;
//  - a station waiting for the token times the line out after the last frame it heard;
//  - a station holding the token is in the ring or claiming it.
//
// Input: the station's address, HSA, slot time and TTR choice, then steps: an op byte and its
// arguments (see the Op enum). Bytes past the end read as 0.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "fdl/fdl_codes.h"
#include "fdl/fdl_status.h"
#include "fdl/telegram.h"
#include "fdl/token_ring.h"

namespace {

// A broken promise aborts, so libFuzzer keeps the input; the line says which one.
void expect(bool condition, unsigned line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "token_ring_fuzz.cpp:%u: broken\n", line);
  abort();
}

struct Input {
  std::span<const uint8_t> bytes;
  size_t at = 0;
  bool done() const { return at >= bytes.size(); }
  uint8_t next() { return at < bytes.size() ? bytes[at++] : 0; }
};

enum Op : uint8_t { token, status_request, status_reply, raw_frame, silence, release, restart };
constexpr uint8_t kOps = 7;

void check(const fdl::TokenRing& ring, const fdl::TokenAction& action, uint8_t self) {
  expect(action.station < fdl::kBroadcast || action.what == fdl::TokenDo::stay_silent ||
         action.what == fdl::TokenDo::use_token);
  uint8_t frame[fdl::kMaxTelegram];
  const size_t size = ring.frame(action, frame);
  if (size == 0) return;
  fdl::Telegram back;
  const fdl::DecodeResult result = fdl::decode({frame, size}, back);
  expect(result.status == fdl::DecodeStatus::complete && result.size == size);
  expect(back.da == action.station && back.sa == self);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{{data, size}};
  fdl::TokenConfig config;
  config.address = in.next() % fdl::kStationCount;
  config.hsa = in.next() % fdl::kStationCount;
  config.tsl = 37 + in.next();
  config.ttr = 100 + 256u * in.next();
  fdl::TokenRing ring(config);
  uint64_t now = 0;
  uint64_t last_frame = 0;
  ring.start(now);
  for (int steps = 0; !in.done() && steps < 4096; ++steps) {
    const uint8_t op = in.next() % kOps;
    now += in.next();
    fdl::Telegram t;
    fdl::TokenAction action;
    switch (op) {
      case token:
      case status_request:
      case status_reply:
        t.type = op == token ? fdl::FrameType::sd4 : fdl::FrameType::sd1;
        t.da = in.next() & 0x7F;
        t.sa = in.next() & 0x7F;
        t.fc = op == status_request ? fdl::request_fc(fdl::RequestCode::fdl_status, false, false)
                                    : fdl::status_fc(static_cast<fdl::StationType>(in.next() & 3));
        action = ring.heard(t, now);
        last_frame = now;
        break;
      case raw_frame: {
        uint8_t bytes[fdl::kMaxTelegram];
        const size_t n = 1 + in.next() % sizeof bytes;
        for (size_t i = 0; i < n; ++i) bytes[i] = in.next();
        if (fdl::decode({bytes, n}, t).status != fdl::DecodeStatus::complete) continue;
        action = ring.heard(t, now);
        last_frame = now;
        break;
      }
      case silence:
        now += 64u * in.next();
        action = ring.idle(now);
        break;
      case release:
        action = ring.release(now);
        break;
      default:
        ring.start(now);
        last_frame = now;
        continue;
    }
    check(ring, action, config.address);
    const bool waits = ring.state() == fdl::TokenState::listen_token ||
                       ring.state() == fdl::TokenState::active_idle;
    if (waits) expect(ring.deadline() > last_frame);
    if (ring.holds_token()) {
      expect(ring.in_ring() || ring.state() == fdl::TokenState::claim_token);
    }
  }
  return 0;
}
