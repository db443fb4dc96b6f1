// SPDX-License-Identifier: Apache-2.0
// DPS_get_state, DPS_get_baud_rate, DPS_get_gc_command: read u16 fields of the board's status
// image under the api lock; nothing is sent to the board.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "api/status.h"
#include "dpslave.h"
#include "instance/api_lock.h"
#include "instance/instance_table.h"
#include "trace/trace_records.h"

namespace dps {
namespace {

// Offsets of the fields in the status image.
constexpr size_t kImageGcCmd = 0x68B08;
constexpr size_t kImageState = 0x68B0C;
constexpr size_t kImageBaudRate = 0x68B0E;
constexpr size_t kImageDpsState = 0x68B14;

// One output of a query: where it comes from in the image, and the code when it is null.
struct ImageField {
  size_t offset;
  uint16_t* output;
  uint32_t null_code;
};

// The board changes a field while it is read, storing it whole: one 16-bit load sees the old
// or the new value, where two byte loads could pair one byte of each. The fields are aligned
// and little-endian, as the targets are.
static_assert(std::endian::native == std::endian::little);
static_assert(__atomic_always_lock_free(sizeof(uint16_t), nullptr));
static_assert(kImageGcCmd % 2 == 0 && kImageState % 2 == 0 && kImageBaudRate % 2 == 0 &&
              kImageDpsState % 2 == 0);

uint16_t image_u16(const uint8_t* image, size_t offset) {
  return __atomic_load_n(reinterpret_cast<const uint16_t*>(image + offset), __ATOMIC_RELAXED);
}

// The handle first, then the output pointers in parameter order.
bool check_args(uint32_t slot, std::span<const ImageField> fields, dps_error* error) {
  ArgCheck check(error);
  if (!check.require(instance_handle_ok(slot), DPS_E_USER_HANDLE)) return false;
  for (const ImageField& field : fields)
    if (!check.require(field.output != nullptr, field.null_code)) return false;
  return true;
}

// No output is written unless every one can be.
void read_fields(uint32_t slot, std::span<const ImageField> fields, dps_error* error) {
  const uint8_t* image = instance_at(slot).status_image;
  if (image == nullptr) return status_set(error, DPS_CLASS_RESOURCE, DPS_E_NO_STATUS_IMAGE);
  for (const ImageField& field : fields) *field.output = image_u16(image, field.offset);
}

void query(uint32_t user_handle, std::span<const ImageField> fields, dps_error* error) {
  if (error == nullptr) return;
  const uint32_t slot = slot_of(user_handle);
  if (check_args(slot, fields, error)) read_fields(slot, fields, error);
}

}  // namespace
}  // namespace dps

extern "C" uint32_t DPS_CALL DPS_get_state(uint32_t user_handle, uint16_t* dps_state,
                                           dps_error* error) {
  using namespace dps;
  ApiLock lock;
  const ImageField fields[] = {{kImageDpsState, dps_state, DPS_E_STATE}};
  query(user_handle, fields, error);
  trace_get_state(user_handle, dps_state, error);
  return status_result(error);
}

extern "C" uint32_t DPS_CALL DPS_get_baud_rate(uint32_t user_handle, uint16_t* state,
                                               uint16_t* baud_rate, dps_error* error) {
  using namespace dps;
  ApiLock lock;
  const ImageField fields[] = {{kImageState, state, DPS_E_STATE},
                               {kImageBaudRate, baud_rate, DPS_E_BAUD_RATE}};
  query(user_handle, fields, error);
  trace_get_baud_rate(user_handle, state, baud_rate, error);
  return status_result(error);
}

extern "C" uint32_t DPS_CALL DPS_get_gc_command(uint32_t user_handle, uint16_t* gc_cmd,
                                                dps_error* error) {
  using namespace dps;
  ApiLock lock;
  const ImageField fields[] = {{kImageGcCmd, gc_cmd, DPS_E_GC_CMD}};
  query(user_handle, fields, error);
  trace_get_gc_command(user_handle, gc_cmd, error);
  return status_result(error);
}
