/* SPDX-License-Identifier: Apache-2.0 */
/* An application's use of the public header, compiled (not run) in every language mode an
 * application may use, from C89 to C++20: the records, both names of the first pair of
 * dps_init_data, and the calls. Valid C89 and C++98 alike, so it includes nothing else. */
#include "dpslave.h"

uint32_t header_modes_open(const char* cp_name, uint32_t* user_handle, dps_error* error);
uint32_t header_modes_answer(uint32_t user_handle, dps_error* error);

uint32_t header_modes_open(const char* cp_name, uint32_t* user_handle, dps_error* error) {
  dps_init_data init;
  dps_max_data max;
  uint16_t in_len;
  uint16_t out_len;
  init.def_cfg_data_len = 2;
  init.def_cfg_data[0] = 0x13;
  init.user_prm_data[1] = 0x23;
  init.cfg_data_len = 0;
  max.max_input_data_len = DPS_MAX_DATA_LEN;
  max.max_output_data_len = DPS_MAX_DATA_LEN;
  max.max_user_diag_len = 238;
  max.max_user_prm_data_len = 237;
  max.max_cfg_data_len = DPS_MAX_DATA_LEN;
  max.max_user_ssa_data_len = 0;
  if (DPS_calc_io_data_len(init.user_prm_data_len, init.def_cfg_data, &in_len, &out_len, error) !=
      DPS_CLASS_SUCCESS)
    return error->error_class;
  return DPS_open(cp_name, user_handle, 0, 5, 0, 0x809C, 0, &init, &max, 0, error);
}

uint32_t header_modes_answer(uint32_t user_handle, dps_error* error) {
  uint32_t ind_ref = 0;
  uint32_t indication = 0;
  uint16_t data_len = DPS_IND_DATA_MAX;
  uint8_t data[DPS_IND_DATA_MAX];
  if (DPS_get_ind(user_handle, &ind_ref, 100, &indication, &data_len, data, error) !=
      DPS_CLASS_SUCCESS)
    return error->error_class;
  return DPS_set_resp(user_handle, ind_ref, data_len, data, error);
}
