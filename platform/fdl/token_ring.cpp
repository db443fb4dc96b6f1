// SPDX-License-Identifier: Apache-2.0
// The token ring of one master: listening, claiming, holding, the GAP and passing the token.
#include "fdl/token_ring.h"

#include <algorithm>
#include <limits>

#include "fdl/fdl_codes.h"

namespace fdl {
namespace {

constexpr size_t kTokenChars = 3;  // SD4 DA SA
constexpr size_t kSd1Chars = 6;    // SD1 DA SA FC FCS ED

constexpr GapStatus kGapStatusOf[] = {
    GapStatus::slave,             // StationType::slave
    GapStatus::master_not_ready,  // StationType::master_not_ready
    GapStatus::master_ready,      // StationType::master_ready
    GapStatus::master_in_ring,    // StationType::master_in_ring
};

bool is_status_request(const Telegram& t) {
  return t.type == FrameType::sd1 && (t.fc & kFcRequest) != 0 &&
         (t.fc & kFcCodeMask) == static_cast<uint8_t>(RequestCode::fdl_status);
}

bool is_request(const Telegram& t) {
  return t.type != FrameType::sc && (t.fc & kFcRequest) != 0;
}

bool is_response(const Telegram& t) {
  return t.type == FrameType::sd1 && (t.fc & kFcRequest) == 0;
}

}  // namespace

TokenRing::TokenRing(const TokenConfig& config) : config_(config) {
  config_.address = std::min<uint8_t>(config_.address, kStationCount - 1);
  // A master polls the GAP up to the highest address, so its own address lies below it.
  config_.hsa = std::min<uint8_t>(std::max(config_.hsa, config_.address), kStationCount - 1);
}

void TokenRing::start(uint64_t now) {
  state_ = TokenState::listen_token;
  duplicate_ = false;
  las_.clear();
  ps_ = config_.address;
  suspect_ = kBroadcast;
  rotation_.reset();
  last_rotation_.reset();
  have_token_time_ = false;
  trr_ = 0;
  tth_ = 0;
  gap_round_ = false;
  next_gap_round_ = now;
  gap_.fill(GapStatus::unknown);
  last_activity_ = now;
}

TokenAction TokenRing::heard(const Telegram& t, uint64_t now) {
  if (state_ == TokenState::offline) return {};
  last_activity_ = std::max(last_activity_, now);
  if (t.type != FrameType::sc && t.sa == config_.address) {
    // Only another station with this address sends a token while this one listens.
    if (state_ == TokenState::listen_token && t.type == FrameType::sd4) {
      duplicate_ = true;
      state_ = TokenState::offline;
    }
    return {};
  }
  // Whatever the successor sends first shows that it took the token.
  if (state_ == TokenState::check_token_pass && pass_to_ != config_.address)
    state_ = TokenState::active_idle;
  if (t.type == FrameType::sd4) return on_token(t, now);
  if (holds_token() && is_request(t)) {
    // Only a token's holder sends requests: another station's request is a second token, as
    // its token would be, and this one gives its own up.
    start(now);
    return {};
  }
  if (is_status_request(t) && t.da == config_.address && t.sa < kStationCount &&
      (state_ == TokenState::listen_token || state_ == TokenState::active_idle)) {
    const TokenAction reply{TokenDo::reply_status, t.sa, own_type(), 0};
    sent(kSd1Chars, now);
    return reply;
  }
  if (state_ == TokenState::await_status_response && is_response(t) && t.sa == polled_ &&
      t.da == config_.address)
    return gap_answer(kGapStatusOf[static_cast<uint8_t>(station_type(t.fc))], now);
  return {};
}

TokenAction TokenRing::on_token(const Telegram& t, uint64_t now) {
  const uint8_t ts = config_.address;
  // 127 addresses everyone and is no station's: such a token belongs to no ring.
  if (t.sa >= kStationCount || t.da >= kStationCount) return {};
  if (holds_token()) {
    // Another station passes a token while this one has it: two tokens, and this one gives
    // its own up and learns the ring afresh.
    start(now);
    return {};
  }
  const bool was_in = in_ring();
  const uint8_t expected = las_.previous(ts);
  las_.token_heard(t.sa, t.da);
  if (state_ == TokenState::listen_token) listen_to(t.sa);
  if (t.da == ts && state_ == TokenState::active_idle) {
    // A token from another station than the predecessor may be a corrupted address: it is
    // taken only when the same station passes it again.
    if (t.sa == expected || t.sa == suspect_) return receive_token(t.sa, now);
    suspect_ = t.sa;
  }
  if (t.da == ts && !was_in) las_.remove(ts);
  return {};
}

void TokenRing::listen_to(uint8_t sa) {
  if (rotation_.test(sa)) {
    const bool complete = rotation_ == last_rotation_;
    last_rotation_ = rotation_;
    rotation_.reset();
    if (complete) state_ = TokenState::active_idle;
  }
  rotation_.set(sa);
}

TokenAction TokenRing::idle(uint64_t now) {
  switch (state_) {
    case TokenState::listen_token:
    case TokenState::active_idle:
      // Its own answer may still be on the line: now is before the last activity then.
      if (now >= last_activity_ + token_timeout(config_.address, config_.tsl)) return claim(now);
      return {};
    case TokenState::claim_token:
      if (now < last_activity_) return {};
      if (claims_ < 2) {
        ++claims_;
        return send_token(config_.address, now);
      }
      return receive_token(config_.address, last_activity_);
    case TokenState::use_token:
      return {TokenDo::use_token, 0, StationType::slave, hold_until_};
    case TokenState::await_status_response:
      if (now >= slot_end_) return gap_answer(GapStatus::no_answer, now);
      return {};
    case TokenState::check_token_pass:
      if (pass_to_ == config_.address) {
        if (now >= last_activity_) return receive_token(config_.address, last_activity_);
        return {};
      }
      if (now < slot_end_) return {};
      if (retries_left_ > 0) {
        --retries_left_;
        return send_token(pass_to_, now);
      }
      // Gone: it leaves the ring, and its address joins the GAP.
      las_.remove(pass_to_);
      gap_[pass_to_] = GapStatus::no_answer;
      return pass_token(now);
    case TokenState::offline:
      break;
  }
  return {};
}

TokenAction TokenRing::claim(uint64_t now) {
  state_ = TokenState::claim_token;
  claims_ = 1;
  las_.clear();
  las_.insert(config_.address);
  have_token_time_ = false;
  gap_round_ = false;
  next_gap_round_ = now;
  return send_token(config_.address, now);
}

TokenAction TokenRing::receive_token(uint8_t from, uint64_t now) {
  ps_ = from;
  suspect_ = kBroadcast;
  las_.insert(config_.address);
  if (have_token_time_) {
    trr_ = now - token_at_;
    tth_ = static_cast<int64_t>(config_.ttr) - static_cast<int64_t>(trr_);
  } else {
    trr_ = 0;
    tth_ = config_.ttr;
  }
  have_token_time_ = true;
  token_at_ = now;
  state_ = TokenState::use_token;
  hold_until_ = now + static_cast<uint64_t>(std::max<int64_t>(tth_, 0));
  return {TokenDo::use_token, 0, StationType::slave, hold_until_};
}

TokenAction TokenRing::release(uint64_t now) {
  if (state_ != TokenState::use_token) return {};
  last_activity_ = std::max(last_activity_, now);
  if (!gap_due(now)) return pass_token(now);
  polled_ = gap_next_;
  state_ = TokenState::await_status_response;
  sent(kSd1Chars, now);
  slot_end_ = last_activity_ + config_.tsl;
  return {TokenDo::request_status, polled_, StationType::slave, 0};
}

bool TokenRing::gap_due(uint64_t now) {
  // A successor taken in meanwhile may have cut the GAP short of the next address.
  if (gap_round_ && in_gap(gap_next_)) return true;
  if (gap_round_) end_gap_round();
  if (now < next_gap_round_) return false;
  gap_round_start_ = now;
  const uint8_t first = gap_after(config_.address);
  if (first == next_station() || first == config_.address) {
    end_gap_round();
    return false;
  }
  gap_round_ = true;
  gap_next_ = first;
  return true;
}

TokenAction TokenRing::gap_answer(GapStatus status, uint64_t now) {
  gap_[polled_] = status;
  state_ = TokenState::use_token;
  if (status == GapStatus::master_ready || status == GapStatus::master_in_ring) {
    // The new successor: the rest of this GAP is now its GAP.
    las_.insert(polled_);
    end_gap_round();
  } else {
    gap_next_ = gap_after(polled_);
    if (gap_next_ == next_station() || gap_next_ == config_.address) end_gap_round();
  }
  return pass_token(now);
}

void TokenRing::end_gap_round() {
  gap_round_ = false;
  next_gap_round_ = gap_round_start_ + uint64_t{config_.gap_factor} * config_.ttr;
}

bool TokenRing::in_gap(uint8_t address) const {
  const uint8_t ns = next_station();
  for (uint8_t a = gap_after(config_.address); a != ns && a != config_.address; a = gap_after(a))
    if (a == address) return true;
  return false;
}

uint8_t TokenRing::gap_after(uint8_t address) const {
  return address >= config_.hsa ? 0 : static_cast<uint8_t>(address + 1);
}

TokenAction TokenRing::pass_token(uint64_t now) {
  retries_left_ = config_.token_retries;
  return send_token(next_station(), now);
}

TokenAction TokenRing::send_token(uint8_t to, uint64_t now) {
  if (state_ != TokenState::claim_token) state_ = TokenState::check_token_pass;
  pass_to_ = to;
  sent(kTokenChars, now);
  slot_end_ = last_activity_ + config_.tsl;
  return {TokenDo::pass_token, to, StationType::slave, 0};
}

void TokenRing::sent(size_t chars, uint64_t now) {
  last_activity_ = std::max(last_activity_, now) + kTsyn + chars * kBitsPerChar;
}

uint64_t TokenRing::deadline() const {
  switch (state_) {
    case TokenState::listen_token:
    case TokenState::active_idle:
      return last_activity_ + token_timeout(config_.address, config_.tsl);
    case TokenState::claim_token:
      return last_activity_;
    case TokenState::use_token:
      return hold_until_;
    case TokenState::await_status_response:
      return slot_end_;
    case TokenState::check_token_pass:
      return pass_to_ == config_.address ? last_activity_ : slot_end_;
    case TokenState::offline:
      break;
  }
  return std::numeric_limits<uint64_t>::max();
}

bool TokenRing::holds_token() const {
  return state_ == TokenState::claim_token || state_ == TokenState::use_token ||
         state_ == TokenState::await_status_response ||
         (state_ == TokenState::check_token_pass && pass_to_ == config_.address);
}

StationType TokenRing::own_type() const {
  if (state_ == TokenState::listen_token) return StationType::master_not_ready;
  return in_ring() ? StationType::master_in_ring : StationType::master_ready;
}

GapStatus TokenRing::gap_status(uint8_t address) const {
  return address < kStationCount ? gap_[address] : GapStatus::unknown;
}

size_t TokenRing::frame(const TokenAction& action, std::span<uint8_t> out) const {
  Telegram t;
  t.da = action.station;
  t.sa = config_.address;
  switch (action.what) {
    case TokenDo::pass_token:
      t.type = FrameType::sd4;
      break;
    case TokenDo::request_status:
      t.fc = request_fc(RequestCode::fdl_status, false, false);
      break;
    case TokenDo::reply_status:
      t.fc = status_fc(action.type);
      break;
    default:
      return 0;
  }
  return encode(t, out);
}

}  // namespace fdl
