/* SPDX-License-Identifier: Apache-2.0 */
/* The public header compiles as C: its record layouts are checked by its own static asserts. */
#include "dpslave.h"

int dps_header_compiles_as_c(void) {
  dps_init_data init;
  init.def_cfg_data_len = 1;
  return (int)sizeof(dps_error) + init.user_prm_data_len;
}
