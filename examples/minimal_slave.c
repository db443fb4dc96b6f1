/* SPDX-License-Identifier: Apache-2.0 */
/*
 * minimal_slave: the least a DP slave does. It opens an instance on SIM1 (station 5, 4 input and
 * 4 output bytes), accepts what the master asks, publishes one diagnosis block, refuses DP-V1
 * requests, and gives the master its outputs back inverted as inputs. It ends when the master
 * falls silent and the watchdog takes the slave back to Wait_Prm. Run it with BXLINK_MASTER=default
 * for the simulated master. Exit status 0 when it got that far without an error.
 */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "bxlink/bxlink_io.h"
#include "dpslave.h"
#include "dpslave_text.h"

static int failed(const char* call, uint32_t result, const dps_error* err) {
  char line[160];
  if (result == DPS_CLASS_SUCCESS) return 0;
  dpslave_text(err, line, sizeof line);
  printf("%s: %s\n", call, line);
  return 1;
}

/* The DP-V1 error answer: two zero bytes, then decode, Error_Code_1 and Error_Code_2. */
static const uint8_t kDpv1Refusal[DPS_DPV1_ERROR_LEN] = {0, 0, DPS_DPV1_DECODE_DPV1,
                                                         DPS_DPV1_E_ACCESS_DENIED, 0};
static const uint8_t kAccept[] = {BX_VERDICT_ACCEPT, 0};
static const uint8_t kDiag[] = {0x42, 0x01}; /* identifier-related: module 1 has news */

/* The application's work: inputs are the outputs inverted, moved whole by the board's calls. */
static uint32_t exchange_io(int32_t io, uint16_t in_len, uint16_t out_len) {
  uint8_t outputs[DPS_MAX_DATA_LEN] = {0}, inputs[DPS_MAX_DATA_LEN];
  uint16_t i;
  uint32_t result = bx_read_outputs(io, outputs, out_len);
  for (i = 0; i < in_len; ++i) inputs[i] = (uint8_t)~outputs[i];
  return result != 0 ? result : bx_write_inputs(io, inputs, in_len);
}

int main(void) {
  dps_init_data init;
  dps_error err;
  uint32_t handle = 0;
  int32_t io = 0, ind_hdl = 0;
  uint16_t in_len = 0, out_len = 0, state = BX_DPS_OFFLINE, was = BX_DPS_OFFLINE;
  time_t give_up = time(NULL) + 30, linger = 0;
  int errors = 0;
  memset(&init, 0, sizeof init);
  init.cfg_data_len = 2;
  init.cfg_data[0] = 0x13; /* 4 input bytes */
  init.cfg_data[1] = 0x23; /* 4 output bytes */
  if (failed("DPS_calc_io_data_len",
             DPS_calc_io_data_len(init.cfg_data_len, init.cfg_data, &in_len, &out_len, &err),
             &err) ||
      failed("DPS_open",
             DPS_open("SIM1", &handle, DPS_SLAVE_MODE_USER_PRM, 5 /* station */, 0,
                      0x1234 /* ident */, 0, &init, NULL, 0, &err),
             &err) ||
      failed("DPS_get_ci_hdl", DPS_get_ci_hdl(handle, &io, &ind_hdl, &err), &err) ||
      failed("DPS_start", DPS_start(handle, &err), &err))
    return 1;
  /* Serve until the watchdog ends the exchange, then a moment more for the master's last look. */
  while (time(NULL) < give_up && (linger == 0 || time(NULL) < linger)) {
    uint8_t data[DPS_IND_DATA_MAX];
    uint32_t ind_ref = 0, kind = BX_MASK_ALL; /* the mask going in, the kind coming out */
    uint16_t data_len = sizeof data;
    if (failed("DPS_get_ind", DPS_get_ind(handle, &ind_ref, 10, &kind, &data_len, data, &err),
               &err))
      ++errors;
    else if (kind == BX_IND_DPV1)
      errors +=
          failed("DPS_set_resp",
                 DPS_set_resp(handle, ind_ref, sizeof kDpv1Refusal, kDpv1Refusal, &err), &err);
    else if (kind != 0)
      errors += failed("DPS_set_resp", DPS_set_resp(handle, ind_ref, sizeof kAccept, kAccept, &err),
                       &err);
    if (kind == BX_IND_CFG)
      errors += failed("DPS_set_diag", DPS_set_diag(handle, kDiag, sizeof kDiag, 1, &err), &err);
    errors += exchange_io(io, in_len, out_len) != 0;
    errors += failed("DPS_get_state", DPS_get_state(handle, &state, &err), &err);
    if (was == BX_DPS_DATA_EXCH && state == BX_DPS_WAIT_PRM) linger = time(NULL) + 2;
    was = state;
  }
  DPS_stop(handle, &err);
  errors += failed("DPS_close", DPS_close(handle, &err), &err);
  printf("slave   %s, %d errors\n", linger != 0 ? "done" : "gave up", errors);
  return linger != 0 && errors == 0 ? 0 : 1;
}
