// SPDX-License-Identifier: Apache-2.0
// DPS_set_resp: checks the answer against its indication reference, sends it in one response
// request and retries, 100 ms apart, while the board answers that it is busy.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "api/status.h"
#include "channel/exchange.h"
#include "channel/opcodes.h"
#include "dpslave.h"
#include "exchange/structured_layout.h"
#include "instance/api_lock.h"
#include "instance/instance_table.h"
#include "instance/os.h"
#include "trace/trace_records.h"

namespace dps {
namespace {

constexpr uint8_t kBusyRequestsMax = 5;  // busy answers in a row before a call gives up
constexpr uint32_t kBusySleepMs = 100;

// Busy answers in a row, counted over every instance and thread; changed outside the lock.
constinit std::atomic<uint8_t> busy_count{0};
static_assert(std::atomic<uint8_t>::is_always_lock_free, "the counter needs no lock of its own");

// The response request's data area.
constexpr size_t kRespIndRef = 0x48;  // u32
constexpr size_t kRespByte0 = 0x4E;   // u8, byte 0 of the answer
constexpr size_t kRespLen = 0x4F;     // u16, unaligned: answer length L
constexpr size_t kRespBytes = 0x51;   // L answer bytes
constexpr size_t kRespRoom = kRbLengthBase + request_length(OPC_RESPONSE) - kRespBytes;
static_assert(kRespRoom == 255, "the response request carries at most 255 answer bytes");

// The caller's answer: byte 0 travels in a field of its own, byte 1 never; the answer bytes
// start at byte 2, and the structured form sends bytes 2 to 12 of its head.
constexpr size_t kAnswerFrom = 2;
constexpr size_t kHeadSent = kHeadLen - kAnswerFrom;

struct Answer {
  uint32_t slot;
  uint32_t ind_ref;
  uint16_t data_len;
  const uint8_t* data_blk;
};

uint16_t first_u16(const Answer& a) {
  return static_cast<uint16_t>(a.data_blk[0] | a.data_blk[1] << 8);
}

bool five_bytes(const Answer& a) {
  return a.data_len == 5;
}

// Error code 1 values that DP-V1 reserves under error decode 0x80.
bool reserved_error_code_1(uint8_t code) {
  return code <= 0x9F || (code >= 0xA3 && code <= 0xA7) || (code >= 0xC4 && code <= 0xC7);
}

bool no_instance(const Answer& a) {
  return !instance_handle_ok(a.slot);
}
bool no_data(const Answer& a) {
  return a.data_blk == nullptr;
}
bool long_with_low_reference(const Answer& a) {
  return a.data_len != 2 && a.ind_ref <= 32;
}
bool too_short(const Answer& a) {
  return a.data_len < 2;
}
bool five_not_error_answer(const Answer& a) {
  return five_bytes(a) && first_u16(a) != 0;
}
bool five_decode_fe_ff(const Answer& a) {
  return five_bytes(a) && (a.data_blk[2] == 0xFE || a.data_blk[2] == 0xFF);
}
bool five_decode_80(const Answer& a) {
  return five_bytes(a) && a.data_blk[2] == 0x80;
}
bool five_decode_80_reserved(const Answer& a) {
  return five_decode_80(a) && reserved_error_code_1(a.data_blk[3]);
}
bool at_most_242(const Answer& a) {
  return a.data_len <= 242;
}
bool long_answer_of_one(const Answer& a) {
  const uint32_t low = a.ind_ref & 0xFFFF;
  return a.data_len >= 243 && (low == 0x800 || low == 0x80) && first_u16(a) == 1;
}

// The rules in their order; the first that matches decides (kAccepted: the answer goes out).
constexpr uint32_t kAccepted = 0;
struct Rule {
  bool (*matches)(const Answer&);
  uint32_t code;
};
constexpr Rule kRules[] = {
    {no_instance, DPS_E_USER_HANDLE},
    {no_data, DPS_E_DATA_BLK},
    {long_with_low_reference, DPS_E_DATA_LEN},
    {too_short, DPS_E_DATA_LEN},
    {five_not_error_answer, kAccepted},
    {five_decode_fe_ff, kAccepted},
    {five_decode_80_reserved, DPS_E_ERROR_CODE_1},
    {five_decode_80, kAccepted},
    {five_bytes, DPS_E_ERROR_DECODE},
    {at_most_242, kAccepted},
    {long_answer_of_one, DPS_E_DATA_LEN},
};

uint32_t rule_verdict(const Answer& a) {
  for (const Rule& rule : kRules)
    if (rule.matches(a)) return rule.code;
  return kAccepted;
}

bool structured(const Answer& a) {
  return (a.ind_ref & kStructuredKind) != 0 && a.data_blk[0] != 0 && a.data_len != 2;
}

// L: the bytes that follow the length field.
size_t answer_length(const Answer& a) {
  if (!structured(a)) return a.data_len - kAnswerFrom;
  const PartLengths parts = part_lengths(a.data_blk);
  return kHeadSent + parts.len1 + parts.len2;
}

// The bytes of data_blk the answer covers: the head and both parts in the structured form,
// data_len bytes otherwise (also when data_len is too short for the form to be looked at).
size_t answer_extent(const Answer& a) {
  if (a.data_blk == nullptr || a.data_len < kAnswerFrom || !structured(a)) return a.data_len;
  const PartLengths parts = part_lengths(a.data_blk);
  const size_t part2_end = parts.len2 != 0 ? kPart2At + parts.len2 : 0;
  return std::max({kHeadLen, kPart1At + parts.len1, part2_end});
}

// The trace dumps data_len bytes, but never past what the call reads (the head and both parts
// in the structured form, whatever data_len says) nor past what it accepts (bytes 0 and 1 and
// the room of the request): a caller's buffer need not be larger.
uint16_t dumped_length(const Answer& a) {
  return static_cast<uint16_t>(
      std::min({size_t{a.data_len}, answer_extent(a), kAnswerFrom + kRespRoom}));
}

// An accepted answer must still fit the request; one that does not is refused, never cut.
uint32_t refusal_of(const Answer& a) {
  const uint32_t verdict = rule_verdict(a);
  if (verdict != kAccepted) return verdict;
  return answer_length(a) <= kRespRoom ? kAccepted : DPS_E_DATA_LEN;
}

bool check_args(const Answer& a, dps_error* error) {
  ArgCheck check(error);
  const uint32_t code = refusal_of(a);
  return check.require(code == kAccepted, code);
}

void put_bytes(RequestBlock& block, size_t offset, const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) block.bytes[offset + i] = data[i];
}

void fill_response(RequestBlock& block, const Answer& a) {
  const size_t length = answer_length(a);
  block.put_u32(kRespIndRef, a.ind_ref);
  block.bytes[kRespByte0] = a.data_blk[0];
  block.put_u16(kRespLen, static_cast<uint16_t>(length));
  if (!structured(a)) return put_bytes(block, kRespBytes, a.data_blk + kAnswerFrom, length);
  const PartLengths parts = part_lengths(a.data_blk);
  put_bytes(block, kRespBytes, a.data_blk + kAnswerFrom, kHeadSent);
  put_bytes(block, kRespBytes + kHeadSent, a.data_blk + kPart1At, parts.len1);
  put_bytes(block, kRespBytes + kHeadSent + parts.len1, a.data_blk + kPart2At, parts.len2);
}

void send_response(const Answer& a, dps_error* error) {
  RequestBlock block;
  block.clear();
  request_setup(block, OPC_RESPONSE, instance_at(a.slot).req_ci_hdl);
  fill_response(block, a);
  map_first(exchange(block), block, error);
}

// One run: check, exchange and trace, all under the api lock.
void respond_once(uint32_t user_handle, uint32_t ind_ref, uint16_t data_len,
                  const uint8_t* data_blk, dps_error* error) {
  ApiLock lock;
  const Answer answer{slot_of(user_handle), ind_ref, data_len, data_blk};
  if (error != nullptr && check_args(answer, error)) send_response(answer, error);
  trace_set_resp(user_handle, ind_ref, data_len, data_blk, dumped_length(answer), error);
}

bool board_busy(const dps_error* error) {
  return error->error_class == DPS_CLASS_BOARD_BUSY && error->error_code == DPS_E_BOARD_BUSY;
}

// True when the call should wait and send the answer again.
bool retry_after_busy() {
  const uint8_t in_a_row = static_cast<uint8_t>(busy_count.fetch_add(1) + 1);
  return in_a_row < kBusyRequestsMax;
}

}  // namespace
}  // namespace dps

extern "C" uint32_t DPS_CALL DPS_set_resp(uint32_t user_handle, uint32_t ind_ref, uint16_t data_len,
                                          const uint8_t* data_blk, dps_error* error) {
  using namespace dps;
  // The runs after the first name the instance without bit 31, and their records show it so.
  for (uint32_t handle = user_handle;; handle = slot_of(user_handle)) {
    respond_once(handle, ind_ref, data_len, data_blk, error);
    if (error == nullptr) return DPS_CLASS_ARGUMENT;
    if (!board_busy(error)) {
      busy_count.store(0);
      return error->error_class;
    }
    if (!retry_after_busy()) return error->error_class;
    os::sleep_ms(kBusySleepMs);
  }
}
