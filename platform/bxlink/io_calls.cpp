// SPDX-License-Identifier: Apache-2.0
// The I/O calls for applications (bxlink_io.h): whole areas of the instance's slave, under the
// board's lock.
#include <mutex>
#include <span>

#include "bxlink/bxlink_io.h"
#include "bxlink/sim.h"
#include "bxlink/slave_port.h"

namespace bxsim {
namespace {

// Runs body on the slave of the instance a channel handle names, under the board's lock.
template <typename Body>
uint32_t on_slave(int32_t handle, const void* data, uint16_t len, Body body) {
  if ((data == nullptr && len != 0) || len > BX_IO_SIZE) return BX_E_ARGUMENT;
  Sim& sim = bxsim::sim();
  std::lock_guard lock(sim.mutex);
  Channel* channel = sim.find(handle);
  if (!channel) return BX_E_HANDLE;
  if (!channel->instance->dp) return BX_E_NO_SLAVE;
  body(*channel->instance->dp);
  return 0;
}

}  // namespace
}  // namespace bxsim

using namespace bxsim;

extern "C" uint32_t bx_read_outputs(int32_t handle, uint8_t* data, uint16_t len) {
  return on_slave(handle, data, len, [&](const SlavePort& slave) {
    slave.copy_outputs({data, len});
  });
}

extern "C" uint32_t bx_write_inputs(int32_t handle, const uint8_t* data, uint16_t len) {
  return on_slave(handle, data, len, [&](SlavePort& slave) { slave.take_inputs({data, len}); });
}
