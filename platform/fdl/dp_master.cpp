// SPDX-License-Identifier: Apache-2.0
// Request telegrams of a DP master and the decoding of slave replies.
#include "fdl/dp_master.h"

#include "fdl/telegram.h"

namespace fdl {

using namespace dp;

// Turns DP services into ready-to-send telegrams, returned as byte vectors, and picks a slave's
// answer out of received bytes; sending and timing are left to the caller. The confirmed services
// shape their data unit and pass through srd, which sets the frame count bit and stores the
// telegram for repeat. Global_Control goes out through sdn, which leaves that per-slave state
// alone. The order of services is not checked here, so the caller must parameterise and configure
// a slave before exchanging data.
DpMaster::DpMaster(uint8_t address) : address_(address) {
  next_fcb_.fill(true);
}

Bytes DpMaster::request(uint8_t da, uint8_t fc, uint8_t dsap, uint8_t ssap,
                        std::span<const uint8_t> data) const {
  Telegram t;
  // A telegram that cannot be made yields an empty vector; kDefaultSap as dsap leaves both SAPs
  // out.
  if (!make_telegram(t, da, address_, fc, dsap != kDefaultSap, dsap, ssap, data)) return {};
  Bytes bytes(kMaxTelegram);
  bytes.resize(encode(t, bytes));
  return bytes;
}

Bytes DpMaster::fdl_status(uint8_t slave) {
  // The mask keeps the index inside the 128-entry arrays, as repeat does: 0x83 means slave 3.
  slave &= 0x7F;
  next_fcb_[slave] = true;
  return request(slave, request_fc(RequestCode::fdl_status, false, false), kDefaultSap, 0, {});
}

Bytes DpMaster::srd(uint8_t slave, uint8_t dsap, uint8_t ssap, std::span<const uint8_t> data) {
  slave &= 0x7F;
  const uint8_t fc = request_fc(RequestCode::srd_high, next_fcb_[slave], true);
  // The bit flips when the request is built, not when its reply arrives. After fdl_status the SRDs
  // carry 1, 0, 1; after a lost reply use repeat, since another srd would count as a new request.
  next_fcb_[slave] = !next_fcb_[slave];
  last_[slave] = request(slave, fc, dsap, ssap, data);
  return last_[slave];
}

Bytes DpMaster::sdn(uint8_t da, uint8_t dsap, uint8_t ssap, std::span<const uint8_t> data) {
  return request(da, request_fc(RequestCode::sdn_low, false, false), dsap, ssap, data);
}

Bytes DpMaster::slave_diag(uint8_t slave) {
  return srd(slave, kSapSlaveDiag, kSapMaster, {});
}

Bytes DpMaster::set_prm(uint8_t slave, const PrmHeader& h, std::span<const uint8_t> user_prm) {
  // The ident number goes high byte first: 0x1234 becomes 0x12, 0x34.
  Bytes prm = {h.station_status,
               h.wd_fact_1,
               h.wd_fact_2,
               h.min_tsdr,
               static_cast<uint8_t>(h.ident_number >> 8),
               static_cast<uint8_t>(h.ident_number),
               h.group_ident};
  prm.insert(prm.end(), user_prm.begin(), user_prm.end());
  return srd(slave, kSapSetPrm, kSapMaster, prm);
}

Bytes DpMaster::chk_cfg(uint8_t slave, std::span<const uint8_t> cfg) {
  return srd(slave, kSapChkCfg, kSapMaster, cfg);
}

Bytes DpMaster::get_cfg(uint8_t slave) {
  return srd(slave, kSapGetCfg, kSapMaster, {});
}

Bytes DpMaster::rd_inp(uint8_t slave) {
  return srd(slave, kSapRdInp, kSapMaster, {});
}

Bytes DpMaster::rd_outp(uint8_t slave) {
  return srd(slave, kSapRdOutp, kSapMaster, {});
}

Bytes DpMaster::data_exchange(uint8_t slave, std::span<const uint8_t> outputs) {
  return srd(slave, kDefaultSap, kDefaultSap, outputs);
}

Bytes DpMaster::global_control(uint8_t da, uint8_t control_command, uint8_t group_select) {
  const uint8_t data[] = {control_command, group_select};
  // DpSlave applies this if group_select is 0 or shares a bit with its group_ident: 0x06 reaches a
  // slave with 0x02.
  return sdn(da, kSapGlobalControl, kSapMaster, data);
}

Bytes DpMaster::set_slave_add(uint8_t slave, uint8_t new_addr, uint16_t ident_number,
                              bool no_add_chg, std::span<const uint8_t> rem_slave_data) {
  Bytes data = {new_addr, static_cast<uint8_t>(ident_number >> 8),
                static_cast<uint8_t>(ident_number), static_cast<uint8_t>(no_add_chg ? 1 : 0)};
  data.insert(data.end(), rem_slave_data.begin(), rem_slave_data.end());
  return srd(slave, kSapSetSlaveAdd, kSapMaster, data);
}

Bytes DpMaster::dpv1_read(uint8_t slave, uint8_t slot, uint8_t index, uint8_t length) {
  // DpSlave only acknowledges this request; the data comes in the reply to a later dpv1_poll.
  const uint8_t data[] = {kDpv1Read, slot, index, length};
  return srd(slave, kSapDpv1Class1, kSapDpv1Class1, data);
}

Bytes DpMaster::dpv1_write(uint8_t slave, uint8_t slot, uint8_t index,
                           std::span<const uint8_t> data) {
  // DpSlave refuses a write whose length byte differs from the number of bytes after the header.
  Bytes pdu = {kDpv1Write, slot, index, static_cast<uint8_t>(data.size())};
  pdu.insert(pdu.end(), data.begin(), data.end());
  return srd(slave, kSapDpv1Class1, kSapDpv1Class1, pdu);
}

Bytes DpMaster::dpv1_poll(uint8_t slave) {
  return srd(slave, kSapDpv1Class1, kSapDpv1Class1, {});
}

Bytes DpMaster::alarm_ack(uint8_t slave, uint8_t slot, uint8_t type, uint8_t specifier) {
  const uint8_t pdu[] = {kDpv1AlarmAck, slot, type, specifier};
  return srd(slave, kSapAlarm, kSapDpv1Class1, pdu);
}

SlaveReply DpMaster::decode_reply(std::span<const uint8_t> bytes) const {
  SlaveReply reply;
  Telegram t;
  for (;;) {
    const DecodeResult result = decode(bytes, t);
    if (result.status != DecodeStatus::complete) return reply;
    bytes = bytes.subspan(result.size);
    // The type is tested before fc because tokens and short acknowledges carry no function code.
    const bool request =
        t.type == FrameType::sd4 || (t.type != FrameType::sc && (t.fc & kFcRequest));
    // A short acknowledge names no station, so it is taken as meant for this master.
    if (!request && (t.type == FrameType::sc || t.da == address_)) break;
  }
  reply.present = true;
  reply.short_ack = t.type == FrameType::sc;
  reply.code = reply.short_ack ? ResponseCode::ok : static_cast<ResponseCode>(t.fc & kFcCodeMask);
  reply.sa = t.sa;
  reply.has_saps = t.has_dsap && t.has_ssap;
  reply.dsap = t.dsap;
  reply.ssap = t.ssap;
  reply.data.assign(t.data().begin(), t.data().end());
  return reply;
}

bool parse_diag(std::span<const uint8_t> data, SlaveDiag& diag) {
  // On false, diag keeps its old contents; exactly six bytes succeed with empty blocks.
  if (data.size() < kDiagStandardLen) return false;
  diag.station_status_1 = data[0];
  diag.station_status_2 = data[1];
  diag.station_status_3 = data[2];
  diag.master_add = data[3];
  diag.ident_number = static_cast<uint16_t>(data[4] << 8 | data[5]);
  diag.blocks.assign(data.begin() + kDiagStandardLen, data.end());
  return true;
}

}  // namespace fdl
