// SPDX-License-Identifier: Apache-2.0
// The board's side of the slave's class-2 connections: their indications, with a reference of
// each connection's own, and the application's answers back to the engine.
#include <algorithm>
#include <array>

#include "bxlink/firmware.h"
#include "bxlink/sim.h"
#include "bxlink/slave_port.h"

namespace bxsim {
namespace {

// A structured answer repeats bytes 2 to 12 of the head before its data.
constexpr size_t kAnswerHead = BX_IND_DPV1_HEAD - 2;
constexpr size_t kInitiateHead = 4;  // connection, master, SAP, master's SAP
constexpr size_t kAbortData = 5;

static_assert(BX_C2_MAX_CONNECTIONS <= fdl::c2::kMaxConnections);
static_assert(BX_DPV1_DATA_TRANSPORT == fdl::c2::kDataTransport);
static_assert(BX_C2_INSTANCE_MSAC2 == fdl::c2::kInstanceMsac2 &&
              BX_C2_INSTANCE_USER == fdl::c2::kInstanceUser && BX_C2_ABT_SE == fdl::c2::kAbtSe &&
              BX_C2_ABT_FE == fdl::c2::kAbtFe && BX_C2_ABT_TO == fdl::c2::kAbtTo &&
              BX_C2_ABT_STO == fdl::c2::kAbtSto && BX_C2_ABT_IA == fdl::c2::kAbtIa);

}  // namespace

uint8_t c2_connections_of(uint16_t open_option) {
  const auto asked = static_cast<uint8_t>(open_option & BX_OPEN_OPTION_C2_CONNECTIONS);
  if (asked == 0) return BX_C2_DEFAULT_CONNECTIONS;
  return std::min<uint8_t>(asked, BX_C2_MAX_CONNECTIONS);
}

// Initiate and Abort need no answer: like a global control they wait for a mask that lets
// them through.
void SlavePort::c2_initiate(const fdl::C2Initiate& initiate) {
  std::array<uint8_t, kInitiateHead + fdl::kMaxDu> data{initiate.connection, initiate.master,
                                                        initiate.sap, initiate.master_sap};
  const size_t n = std::min(initiate.request.size(), data.size() - kInitiateHead);
  std::copy_n(initiate.request.begin(), n, data.begin() + kInitiateHead);
  c2_refs_[initiate.connection] = {next_ref(BX_IND_C2_INITIATE), 0};
  raise(BX_IND_C2_INITIATE, {data.data(), kInitiateHead + n}, true, initiate.connection);
}

// The DP-V1 head of class 1, with the connection's number in byte 4. A mask that holds DP-V1
// back has the board refuse the request as not supported, as it does for class 1.
void SlavePort::c2_request(const fdl::C2Request& request) {
  if (!kind_enabled(BX_IND_DPV1, instance_.mask)) {
    c2_refs_[request.connection].request = 0;
    slave_.refuse_c2(request.connection, fdl::dp::kDpv1DecodeDpv1,
                     fdl::dp::kDpv1FeatureNotSupported, 0);
    return;
  }
  std::array<uint8_t, BX_IND_DPV1_HEAD + fdl::c2::kMaxData> data{};
  data[BX_IND_DPV1_FUNCTION] = request.function;
  data[BX_IND_DPV1_SLOT] = request.slot;
  data[BX_IND_DPV1_INDEX] = request.index;
  data[BX_IND_DPV1_LENGTH] = request.length;
  data[BX_IND_DPV1_C2_CONNECTION] = request.connection;
  const size_t n = std::min(request.data.size(), fdl::c2::kMaxData);
  data[BX_IND_DPV1_LEN1] = static_cast<uint8_t>(n);
  std::copy_n(request.data.begin(), n, data.begin() + BX_IND_DPV1_HEAD);
  c2_refs_[request.connection].request = next_ref(BX_IND_DPV1);
  raise(BX_IND_DPV1, {data.data(), BX_IND_DPV1_HEAD + n}, true, request.connection);
}

void SlavePort::c2_abort(const fdl::C2Abort& abort) {
  c2_refs_[abort.connection] = {};
  const uint8_t data[kAbortData] = {
      abort.connection, abort.master, abort.subnet, abort.instance_reason,
      static_cast<uint8_t>(abort.by_master ? BX_C2_BY_MASTER : BX_C2_BY_SLAVE)};
  raise(BX_IND_C2_ABORT, data, true, abort.connection);
}

// A request's answer as for class 1; a refusal of the Initiate aborts the connection; any
// other answer to an Initiate is taken and changes nothing.
bool SlavePort::take_c2_response(uint32_t ref, bool positive, std::span<const uint8_t> answer) {
  if (ref == 0) return false;
  for (uint8_t n = 1; n < c2_refs_.size(); ++n) {
    C2Refs& refs = c2_refs_[n];
    if (refs.request == ref) {
      refs.request = 0;
      if (!positive) {
        std::array<uint8_t, 3> error{};
        std::copy_n(answer.begin(), std::min(answer.size(), error.size()), error.begin());
        slave_.refuse_c2(n, error[0], error[1], error[2]);
      } else {
        slave_.answer_c2(
            n, answer.size() > kAnswerHead ? answer.subspan(kAnswerHead) : answer.subspan(0, 0));
      }
      return true;
    }
    if (refs.initiate == ref) {
      if (!positive) slave_.abort_c2(n, answer.empty() ? 0 : answer[0]);
      return true;
    }
  }
  return false;
}

}  // namespace bxsim
