/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The simulated board's I/O calls for applications, as a board's channel library offers them:
 * the outputs the DP master last sent to an instance's slave, and the inputs the slave gives the
 * master. Each call moves its bytes whole under the board's lock, so the board's threads never
 * change an area while it is copied. The channel handle is either of the instance's two
 * (DPS_get_ci_hdl hands them out), with bits 24 to 31 set or cleared.
 *
 * Each call returns 0 or one of the BX_E_* codes below. platform/bxlink/README.md describes the
 * board.
 */
#ifndef BXLINK_IO_H
#define BXLINK_IO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Results of the channel library's calls besides 0 and 1 --------------------------------- */

#define BX_E_ARGUMENT 0xB001u   /* a null pointer where the call needs one, or a length too large */
#define BX_E_NO_BOARD 0xB002u   /* bx_open: no board of that name */
#define BX_E_HANDLE 0xB003u     /* no open channel has that handle */
#define BX_E_CLOSED 0xB004u     /* bx_receive: the channel was closed while the call waited */
#define BX_E_NO_CHANNEL 0xB005u /* bx_open: 256 channels are open already */
/* I/O call: the instance has no DP slave (no accepted OPC_OPEN, or a station address above 126) */
#define BX_E_NO_SLAVE 0xB006u
#define BX_NO_INDICATION 0x5000u /* bx_receive on an indication channel: nothing came in time */

/* ---- I/O of the instance's slave ------------------------------------------------------------ */

/* The size of each I/O area; the slave's configuration decides how much of it the master uses. */
#define BX_IO_SIZE 244u

/* Copies the first len bytes of the slave's outputs: what the master's latest Data_Exchange
 * carried (bytes it did not carry keep their earlier values; all 0 after OPC_OPEN).
 *   handle     In   either channel of the instance
 *   data       Out  len bytes
 *   len        In   at most BX_IO_SIZE */
uint32_t bx_read_outputs(int32_t handle, uint8_t* data, uint16_t len);

/* Sets the first len bytes of the slave's inputs, which the master reads from the next
 * Data_Exchange on; the others keep their values (all 0 after OPC_OPEN).
 *   handle     In   either channel of the instance
 *   data       In   len bytes
 *   len        In   at most BX_IO_SIZE */
uint32_t bx_write_inputs(int32_t handle, const uint8_t* data, uint16_t len);

#ifdef __cplusplus
}
#endif

#endif /* BXLINK_IO_H */
