/* SPDX-License-Identifier: Apache-2.0 */
// A master's part in the logical token ring: it listens to the token frames to learn the List of
// Active Stations, claims a lost token, takes the token from its predecessor, keeps its GAP up
// to date and passes the token on. Time is in bit times and comes in with every call.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fdl/active_stations.h"
#include "fdl/fdl_status.h"
#include "fdl/telegram.h"

namespace fdl {

inline constexpr uint32_t kBitsPerChar = 11;
inline constexpr uint32_t kTsyn = 33;  // idle bits before every frame a master sends

struct TokenConfig {
  uint8_t address = 1;        // TS, the station's own address (at most hsa)
  uint8_t hsa = 126;          // highest station address: the GAP ends here
  uint32_t tsl = 100;         // slot time, bit times
  uint32_t ttr = 10000;       // target rotation time, bit times
  uint8_t gap_factor = 10;    // G: a new GAP round starts G x TTR after the last one started
  uint8_t token_retries = 2;  // token passes repeated before the successor counts as gone
};

// Time-out of the silent line for a station: the lowest address claims the token first.
inline constexpr uint64_t token_timeout(uint8_t address, uint32_t tsl) {
  return (6ull + 2ull * address) * tsl;
}

enum class TokenState : uint8_t {
  offline,                // not started, or its address was heard from another station
  listen_token,           // building the LAS from the tokens it hears
  active_idle,            // LAS complete: waits for the token (in the ring or ready to enter it)
  claim_token,            // the token was lost: sends the token to itself twice
  use_token,              // holds the token for its own requests
  await_status_response,  // asked a GAP address for its FDL status
  check_token_pass,       // passed the token: waits for the successor to use it
};

// What the master may do now.
enum class TokenDo : uint8_t {
  stay_silent,
  pass_token,      // send the token to `station`
  request_status,  // send Request FDL Status to the GAP address `station`
  reply_status,    // answer the FDL status request of master `station` with `type`
  use_token,       // hold the token: at least one high-priority request, and low-priority
                   // requests only while the time is before `until`; then call release()
};

struct TokenAction {
  TokenDo what = TokenDo::stay_silent;
  uint8_t station = 0;
  StationType type = StationType::slave;
  uint64_t until = 0;

  bool operator==(const TokenAction&) const = default;
};

// What the last FDL status request to a GAP address found.
enum class GapStatus : uint8_t {
  unknown,  // not asked yet
  no_answer,
  slave,
  master_not_ready,
  master_ready,
  master_in_ring,
};

class TokenRing {
 public:
  explicit TokenRing(const TokenConfig& config);

  // Starts listening with an empty LAS and no history.
  void start(uint64_t now);
  void stop() { state_ = TokenState::offline; }

  // A telegram heard on the line; now is the time of its last bit. Telegrams the station sent
  // itself may be fed back too and are taken as its own. A token of another station heard
  // while this one holds the token ends its hold: it listens again (no more use_token).
  TokenAction heard(const Telegram& telegram, uint64_t now);
  // The line has been silent from the last telegram (heard or sent) until now.
  TokenAction idle(uint64_t now);
  // The station's own requests are done (or their time is up): the token moves on.
  TokenAction release(uint64_t now);

  // When the station wants idle() at the latest, if the line stays silent.
  uint64_t deadline() const;

  // The bytes of an action's frame (token, status request or reply); 0 for the others.
  size_t frame(const TokenAction& action, std::span<uint8_t> out) const;

  TokenState state() const { return state_; }
  bool duplicate_address() const { return duplicate_; }
  bool in_ring() const { return las_.contains(config_.address); }
  bool holds_token() const;  // claiming, holding, or asking the GAP
  const ActiveStations& las() const { return las_; }
  uint8_t next_station() const { return las_.next(config_.address); }  // NS
  uint8_t previous_station() const { return ps_; }                     // PS
  GapStatus gap_status(uint8_t address) const;
  uint64_t real_rotation() const { return trr_; }  // TRR of the last token received
  int64_t hold_time() const { return tth_; }       // TTH = TTR - TRR of the last token received

 private:
  TokenAction on_token(const Telegram& t, uint64_t now);
  TokenAction on_status_reply(const Telegram& t, uint64_t now);
  TokenAction gap_answer(GapStatus status, uint64_t now);
  TokenAction receive_token(uint8_t from, uint64_t now);
  TokenAction pass_token(uint64_t now);
  TokenAction send_token(uint8_t to, uint64_t now);
  TokenAction claim(uint64_t now);
  void listen_to(uint8_t sa);
  bool gap_due(uint64_t now);
  void end_gap_round();
  uint8_t gap_after(uint8_t address) const;
  bool in_gap(uint8_t address) const;
  StationType own_type() const;
  void sent(size_t chars, uint64_t now);

  TokenConfig config_;
  TokenState state_ = TokenState::offline;
  bool duplicate_ = false;
  ActiveStations las_;
  uint8_t ps_ = 0;
  uint8_t suspect_ = kBroadcast;  // a token sender not our PS, taken when it repeats the token
  uint8_t polled_ = 0;            // the GAP address asked for its status
  uint8_t pass_to_ = 0;           // the receiver of the token just passed
  uint8_t claims_ = 0;
  uint8_t retries_left_ = 0;
  uint64_t last_activity_ = 0;  // end of the last frame on the line
  uint64_t slot_end_ = 0;       // the answer to the last frame must begin before this
  uint64_t hold_until_ = 0;

  // Two rotations alike complete the LAS while listening.
  std::bitset<kStationCount> rotation_;
  std::bitset<kStationCount> last_rotation_;

  bool have_token_time_ = false;
  uint64_t token_at_ = 0;
  uint64_t trr_ = 0;
  int64_t tth_ = 0;

  bool gap_round_ = false;  // a GAP round in progress; gap_next_ is the next address to ask
  uint8_t gap_next_ = 0;
  uint64_t gap_round_start_ = 0;
  uint64_t next_gap_round_ = 0;
  std::array<GapStatus, kStationCount> gap_{};
};

}  // namespace fdl
