// SPDX-License-Identifier: Apache-2.0
// A request through the library (DPS_start: lock, check, block, exchange, status) against the
// least a caller of the channel library must do for it: the bare send and receive of the same
// block, in a block on the caller's stack as the library's is, under one uncontended lock of the
// api lock's kind, which every request must take; on the simulated board, which answers at once.
#include <pthread.h>

#include "bench_support.h"
#include "channel/bxlink.h"
#include "channel/exchange.h"
#include "channel/opcodes.h"
#include "channel/request_block.h"

namespace dps_bench {
namespace {

struct Exchange {
  uint32_t handle = 0;
  dps::RequestBlock ready;  // the request of DPS_start, ready to be copied and sent
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;  // as the api lock on POSIX, uncontended
};
Exchange g;

void setup() {
  fresh_board();
  g.handle = open_instance();
  int32_t req = 0, ind = 0;
  dps_error e;
  DPS_get_ci_hdl(g.handle, &req, &ind, &e);
  g.ready.clear();
  g.ready.put_u32(dps::kRbHandle, static_cast<uint32_t>(req));
  g.ready.put_u32(dps::kRbService, dps::OPC_START | 0x60000);
  g.ready.put_u32(dps::kRbTimeout, dps::kRequestTimeout);
  g.ready.put_u32(dps::kRbOpcode, dps::OPC_START);
  g.ready.put_u16(dps::kRbBufLen, dps::request_length(dps::OPC_START));
  g.ready.put_u16(dps::kRbDataLen, dps::request_length(dps::OPC_START));
}

void dps_start(uint64_t n) {
  dps_error e;
  for (uint64_t i = 0; i < n; ++i) {
    DPS_start(g.handle, &e);
    keep(e);
  }
  expect(e.error_class == 0, "DPS_start");
}

// A bare request as a caller of the channel library makes it under the lock: the block, ready
// but for its copy onto the stack, then sent and received.
[[gnu::noinline]] uint32_t bare_request() {
  pthread_mutex_lock(&g.lock);
  dps::RequestBlock block = g.ready;
  bx_send(block.bytes);
  const uint32_t result = bx_receive(block.bytes);
  pthread_mutex_unlock(&g.lock);
  return result == 1 && block.get_u32(dps::kRbClass) == 0 ? 1 : 0;
}

void bare_exchange(uint64_t n) {
  uint32_t ok = 1;
  for (uint64_t i = 0; i < n; ++i) ok &= bare_request();
  expect(ok == 1, "bare exchange");
}

}  // namespace

void add_exchange_figures(std::vector<Figure>& figures) {
  figures.push_back({"DPS_start round trip / lock + bare bx_send + bx_receive, block on stack",
                     Compare::time_ratio,
                     1.10,
                     {dps_start},
                     {bare_exchange},
                     setup,
                     fresh_board});
}

}  // namespace dps_bench
