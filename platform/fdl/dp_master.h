/* SPDX-License-Identifier: Apache-2.0 */
// The master's side of the line, for tests and the simulated DP master: builds request
// telegrams (keeping each slave's frame count bit) and decodes the slaves' replies.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fdl/dp_codes.h"
#include "fdl/fdl_codes.h"
#include "fdl/fdl_station.h"

namespace fdl {

using Bytes = std::vector<uint8_t>;

// The seven standard bytes of Set_Prm.
struct PrmHeader {
  uint8_t station_status = dp::kPrmLockReq;
  uint8_t wd_fact_1 = 1;
  uint8_t wd_fact_2 = 1;
  uint8_t min_tsdr = 0;
  uint16_t ident_number = 0;
  uint8_t group_ident = 0;
};

struct SlaveReply {
  bool present = false;    // a reply for this master was found in the bytes
  bool short_ack = false;  // the single-byte acknowledge (reads as code OK)
  ResponseCode code = ResponseCode::ok;
  uint8_t sa = 0;
  bool has_saps = false;
  uint8_t dsap = 0;
  uint8_t ssap = 0;
  Bytes data;
};

// Slave_Diag response data.
struct SlaveDiag {
  uint8_t station_status_1 = 0;
  uint8_t station_status_2 = 0;
  uint8_t station_status_3 = 0;
  uint8_t master_add = 0;
  uint16_t ident_number = 0;
  Bytes blocks;
};

class DpMaster {
 public:
  explicit DpMaster(uint8_t address);
  uint8_t address() const { return address_; }

  // FDL. The status request (FCV clear) starts the slave's frame count afresh; each SRD then
  // toggles FCB with FCV set. dsap kDefaultSap sends no SAPs.
  Bytes fdl_status(uint8_t slave);
  Bytes srd(uint8_t slave, uint8_t dsap, uint8_t ssap, std::span<const uint8_t> data);
  Bytes sdn(uint8_t da, uint8_t dsap, uint8_t ssap, std::span<const uint8_t> data);
  // The last SRD to this slave once more, FCB unchanged: a retry after a lost reply.
  Bytes repeat(uint8_t slave) const { return last_[slave & 0x7F]; }

  // DP services.
  Bytes slave_diag(uint8_t slave);
  Bytes set_prm(uint8_t slave, const PrmHeader& header, std::span<const uint8_t> user_prm = {});
  Bytes chk_cfg(uint8_t slave, std::span<const uint8_t> cfg);
  Bytes get_cfg(uint8_t slave);
  Bytes rd_inp(uint8_t slave);
  Bytes rd_outp(uint8_t slave);
  Bytes data_exchange(uint8_t slave, std::span<const uint8_t> outputs);
  Bytes global_control(uint8_t da, uint8_t control_command, uint8_t group_select);
  Bytes set_slave_add(uint8_t slave, uint8_t new_addr, uint16_t ident_number, bool no_add_chg,
                      std::span<const uint8_t> rem_slave_data = {});
  Bytes dpv1_read(uint8_t slave, uint8_t slot, uint8_t index, uint8_t length);
  Bytes dpv1_write(uint8_t slave, uint8_t slot, uint8_t index, std::span<const uint8_t> data);
  Bytes dpv1_poll(uint8_t slave);
  // Acknowledges the alarm of that slot, type and specifier (its sequence number).
  Bytes alarm_ack(uint8_t slave, uint8_t slot, uint8_t type, uint8_t specifier);

  // The first reply for this master in bytes (present false when there is none). Whole
  // telegrams that are no reply for it (requests and tokens heard on the line, another
  // master's replies) are passed over; a damaged telegram, or bytes that begin none, end the
  // search: a reply spoilt on the line is no reply, and nothing is sought inside it.
  SlaveReply decode_reply(std::span<const uint8_t> bytes) const;

 private:
  Bytes request(uint8_t da, uint8_t fc, uint8_t dsap, uint8_t ssap,
                std::span<const uint8_t> data) const;

  uint8_t address_;
  std::array<bool, 128> next_fcb_{};
  std::array<Bytes, 128> last_{};
};

// Splits Slave_Diag response data; false when it is shorter than the six standard bytes.
bool parse_diag(std::span<const uint8_t> data, SlaveDiag& diag);

}  // namespace fdl
