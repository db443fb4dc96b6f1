// SPDX-License-Identifier: Apache-2.0
// DPS_get_ind: sends the caller's indication mask under the api lock, then waits for the next
// indication without it, copies the indication out and posts the next indication buffer.
#include <cstddef>
#include <cstdint>

#include "api/status.h"
#include "channel/exchange.h"
#include "channel/opcodes.h"
#include "dpslave.h"
#include "exchange/structured_layout.h"
#include "instance/api_lock.h"
#include "instance/instance_table.h"
#include "trace/trace_records.h"

namespace dps {
namespace {

constexpr uint16_t kMinDataBuffer = 244;
constexpr uint32_t kMaskForbidden = 0x3FC0;

// The indication-mask request and a received indication.
constexpr size_t kIndMask = 0x48;
constexpr size_t kIndRef = 0x48;
constexpr size_t kIndKind = 0x50;
constexpr size_t kIndDataLen = 0x54;
constexpr size_t kIndData = 0x56;
// The board writes at most kIndicationRoom bytes from rb_class on, so the data ends here.
constexpr size_t kIndEnd = kRbLengthBase + kIndicationRoom;
static_assert(kIndEnd - kIndData == DPS_IND_DATA_MAX, "504 data bytes fit the indication wait");
static_assert(kIndEnd <= sizeof(RequestBlock), "the indication wait stays in the block");

// The caller's pointers; all of them non-null once the argument check passed.
struct Outputs {
  uint32_t* ind_ref;
  uint32_t* indication;
  uint16_t* data_len;
  uint8_t* data_blk;
};

bool check_args(uint32_t slot, const Outputs& out, dps_error* error) {
  ArgCheck check(error);
  return check.require(instance_handle_ok(slot), DPS_E_USER_HANDLE) &&
         check.require(out.data_len != nullptr, DPS_E_DATA_LEN) &&
         check.require(*out.data_len >= kMinDataBuffer, DPS_E_DATA_BUF_SIZE) &&
         check.require(out.ind_ref != nullptr, DPS_E_IND_REF) &&
         check.require(out.data_blk != nullptr, DPS_E_DATA_BLK) &&
         check.require(out.indication != nullptr && (*out.indication & kMaskForbidden) == 0,
                       DPS_E_INDICATION);
}

// What the board wrote for one indication.
struct Received {
  uint32_t kind;
  uint16_t data_len;
  const uint8_t* data;
};

Received received_of(const RequestBlock& block) {
  return {block.get_u32(kIndKind), block.get_u16(kIndDataLen), block.bytes + kIndData};
}

bool structured(const Received& ind) {
  return ind.kind == kStructuredKind && ind.data_len > kHeadLen;
}

// Every byte read lies in what the board may write and every byte written in the caller's
// buffer; N itself must fit the buffer too, since the caller (and the trace) reads N bytes.
bool fits(const Received& ind, uint16_t size) {
  if (ind.data_len > size || ind.data_len > DPS_IND_DATA_MAX) return false;
  if (!structured(ind)) return true;
  const PartLengths parts = part_lengths(ind.data);
  return kHeadLen + parts.len1 + parts.len2 <= DPS_IND_DATA_MAX && kPart1At + parts.len1 <= size &&
         kPart2At + parts.len2 <= size;
}

void copy_bytes(uint8_t* to, const uint8_t* from, size_t length) {
  for (size_t i = 0; i < length; ++i) to[i] = from[i];
}

// Head as received; the two parts, back to back on the board, go to their fixed places. The
// second part is copied last, so it overwrites the end of a first part longer than 20 bytes.
void repack(const Received& ind, uint8_t* data_blk) {
  const PartLengths parts = part_lengths(ind.data);
  copy_bytes(data_blk, ind.data, kHeadLen);
  copy_bytes(data_blk + kPart1At, ind.data + kHeadLen, parts.len1);
  copy_bytes(data_blk + kPart2At, ind.data + kHeadLen + parts.len1, parts.len2);
}

// An indication that does not fit is refused and its data not copied, but its reference, kind
// and N go out: it was consumed, and the application must still answer it, a DP-V1 request with
// an error. Its code is not that of a buffer refused before anything was sent.
void deliver(const RequestBlock& block, uint16_t size, const Outputs& out, dps_error* error) {
  const Received ind = received_of(block);
  *out.ind_ref = block.get_u32(kIndRef);
  *out.indication = ind.kind;
  *out.data_len = ind.data_len;
  if (!fits(ind, size)) return status_set(error, DPS_CLASS_ARGUMENT, DPS_E_IND_TOO_BIG);
  if (structured(ind))
    repack(ind, out.data_blk);
  else
    copy_bytes(out.data_blk, ind.data, ind.data_len);
}

void store_nothing(const Outputs& out) {
  *out.ind_ref = 0;
  *out.indication = 0;
  *out.data_len = 0;
}

void status_copy(const dps_error& from, dps_error* to) {
  status_set(to, from.error_class, from.error_code, from.detail_1, from.detail_2, from.detail_3);
}

// The instance a call waits for, as read under the lock: the wait and the posts use these
// values even if the slot is freed, or taken again, meanwhile.
struct Waiter {
  uint32_t slot;
  uint32_t generation;
  int32_t ind_ci_hdl;
};

// Posts one indication buffer; outcome gets the send's result through the second mapping, class
// 1 turned into 0. The slot remembers a failed post, so the next call makes up for it.
bool post_buffer(RequestBlock& block, const Waiter& w, dps_error* outcome) {
  request_setup(block, OPC_IND_BUFFER, w.ind_ci_hdl);
  map_second(send_only(block), block, outcome);
  const bool posted = outcome->error_class == kClassSent;
  if (posted) status_clear(outcome);
  instance_note_post(w.slot, w.generation, posted);
  return posted;
}

// Without a buffer on the board the wait could only time out: a buffer owed since a failed post
// goes out first, and a second failure is reported as the first was. After a good post the
// record keeps the board's answer to the mask.
bool post_owed_buffer(RequestBlock& block, const Waiter& w, dps_error* error) {
  if (!instance_post_owed(w.slot, w.generation)) return true;
  dps_error outcome;
  if (post_buffer(block, w, &outcome)) return true;
  status_copy(outcome, error);
  return false;
}

// The send's outcome replaces the record only after a delivered indication; an error already
// in the record stays.
void post_next_buffer(RequestBlock& block, const Waiter& w, bool delivered, dps_error* error) {
  dps_error outcome;
  post_buffer(block, w, &outcome);
  if (delivered) status_copy(outcome, error);
}

void get_indication(uint32_t user_handle, uint32_t timeout, const Outputs& out, dps_error* error) {
  RequestBlock block;
  block.clear();
  ApiLock lock;
  const uint32_t slot = slot_of(user_handle);
  if (!check_args(slot, out, error)) return;
  const uint32_t mask = *out.indication;
  const uint16_t size = *out.data_len;
  const Waiter waiter{slot, instance_generation(slot), instance_at(slot).ind_ci_hdl};
  request_setup(block, OPC_IND_MASK, instance_at(slot).req_ci_hdl);
  block.put_u32(kIndMask, mask);
  const uint32_t result = exchange(block);
  lock.release();
  map_first(result, block, error);
  trace_get_ind_begin(user_handle, timeout, mask, size, error);
  if (!status_ok(error) || !post_owed_buffer(block, waiter, error)) return;

  const uint32_t received = receive_with_timeout(block, waiter.ind_ci_hdl, timeout);
  if (received == 0 || received == kBxNoIndication) return store_nothing(out);
  map_first(received, block, error);
  if (status_ok(error)) deliver(block, size, out, error);
  post_next_buffer(block, waiter, status_ok(error), error);
}

}  // namespace
}  // namespace dps

extern "C" uint32_t DPS_CALL DPS_get_ind(uint32_t user_handle, uint32_t* ind_ref, uint32_t timeout,
                                         uint32_t* indication, uint16_t* data_len,
                                         uint8_t* data_blk, dps_error* error) {
  using namespace dps;
  const uint16_t size = data_len != nullptr ? *data_len : 0;
  if (error != nullptr)
    get_indication(user_handle, timeout, {ind_ref, indication, data_len, data_blk}, error);
  trace_get_ind_end(user_handle, ind_ref, indication, data_len, data_blk, size, error);
  return status_result(error);
}
