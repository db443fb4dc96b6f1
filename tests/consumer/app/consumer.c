/* SPDX-License-Identifier: Apache-2.0 */
/* Opens a slave instance on the simulated board SIM1, starts it, finds the DP state the same in
 * the board's status image (bx_get_image, at BX_IMAGE_DPS_STATE) as DPS_get_state says, and
 * stops and closes it again. Exit status 0 when every call succeeds and the states agree. */
#include <stdio.h>
#include <string.h>

#include "bxlink/bxlink_io.h"
#include "dpslave.h"

static int report(const char* call, uint32_t result, const dps_error* error) {
  if (result == DPS_CLASS_SUCCESS) return 0;
  printf("%s failed: class %u code 0x%x\n", call, (unsigned)error->error_class,
         (unsigned)error->error_code);
  return 1;
}

int main(void) {
  const uint8_t cfg[] = {0x13, 0x23}; /* 4 input bytes, 4 output bytes */
  dps_init_data init;
  memset(&init, 0, sizeof init);
  init.def_cfg_data_len = sizeof cfg;
  memcpy(init.def_cfg_data, cfg, sizeof cfg);

  uint32_t handle = 0;
  int32_t req_hdl = 0, ind_hdl = 0;
  uint16_t state = 0, image_state = 0;
  void* image = NULL;
  dps_error error;
  if (report("DPS_open", DPS_open("SIM1", &handle, 0, 5, 0, 0x1234, 0, &init, NULL, 0, &error),
             &error))
    return 1;
  printf("opened SIM1 as 0x%08x\n", (unsigned)handle);
  if (report("DPS_start", DPS_start(handle, &error), &error) ||
      report("DPS_get_state", DPS_get_state(handle, &state, &error), &error) ||
      report("DPS_get_ci_hdl", DPS_get_ci_hdl(handle, &req_hdl, &ind_hdl, &error), &error))
    return 1;
  if (bx_get_image(req_hdl, &image) != 0) {
    printf("bx_get_image failed\n");
    return 1;
  }
  /* One aligned 16-bit load, as the board stores the field. */
  image_state = *(const volatile uint16_t*)((const uint8_t*)image + BX_IMAGE_DPS_STATE);
  printf("DP state %u, in the status image %u\n", (unsigned)state, (unsigned)image_state);
  if (state != BX_DPS_WAIT_PRM || image_state != state) return 1;
  if (report("DPS_stop", DPS_stop(handle, &error), &error) ||
      report("DPS_close", DPS_close(handle, &error), &error))
    return 1;
  printf("closed\n");
  return 0;
}
