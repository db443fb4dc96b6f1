/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The simulated board's control interface for tests and tools. Its five channel operations, I/O
 * calls and numbers are in bxlink_io.h, which this header includes. platform/bxlink/README.md
 * describes the board: names, handles, codes, time-outs, indications and the status image.
 *
 * Control calls name an instance by one of its channel handles (request or indication, bits 24
 * to 31 set or cleared) or by 0, "the latest opened": the instance whose request channel was
 * opened last and that still has an open channel. They return 0 or one of the BX_E_* codes.
 */
#ifndef BXLINK_CONTROL_H
#define BXLINK_CONTROL_H

#include <stdint.h>

/* The operations, result codes, status image layout, indication kinds and refusals. */
#include "bxlink_io.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Channels -------------------------------------------------------------------------------- */

#define BX_MAX_CHANNELS 256u
#define BX_HANDLE_TAG 0x01000000u /* every handle is BX_HANDLE_TAG | channel number */

/* ---- Control interface ------------------------------------------------------------------------
 */

/* Operations, for scripting results, counting calls and reading the log. */
#define BXC_OPEN 0u
#define BXC_CLOSE 1u
#define BXC_SEND 2u
#define BXC_RECEIVE 3u
#define BXC_GET_IMAGE 4u
#define BXC_OPERATIONS 5u
/* Any opcode. bx_send's opcode is the block's rb_opcode; bx_receive's is OPC_IND_BUFFER
 * (0x6000B) on an indication channel and the block's rb_opcode on any other; bx_open, bx_close
 * and bx_get_image have none, so only BXC_ANY_OPCODE matches them. */
#define BXC_ANY_OPCODE 0xFFFFFFFFu

/* Back to the state after loading: every channel closed (a waiting bx_receive returns
 * BX_E_CLOSED), no instances, scripts, log entries or counts, every status image zero, and the
 * next handle BX_HANDLE_TAG | 1. The boards stay. */
void bxc_reset(void);

/* Forgets every scripted result and answer not used yet; channels and instances stay. */
void bxc_script_clear(void);

/* The nth next call (1 = the next) of the operation with the opcode returns result and does
 * nothing else: no channel is opened or closed, no block taken or written, no image handed out.
 *   operation  In  BXC_OPEN ... BXC_GET_IMAGE
 *   opcode     In  an opcode, or BXC_ANY_OPCODE
 *   nth        In  1 or more
 *   result     In  what the call returns */
uint32_t bxc_script_result(uint32_t operation, uint32_t opcode, uint32_t nth, uint32_t result);

/* The board's answer to the next count requests of opcode, on any channel: rb_class, rb_code,
 * the detail bytes and, when data is not null, data_len bytes of answer data from offset 0x48.
 * The answer stands whatever the board would have said. A class other than 0 refuses the
 * request unperformed; class 0 performs it unless the board's own checks refuse it (then it does
 * nothing). For OPC_IND_BUFFER the answer fills the posted buffer at once, whatever its class,
 * instead of an indication.
 *   count      In  1 or more (for example 5 with class 3, BX_BOARD_BUSY: busy five times)
 *   data_len   In  at most 520 */
uint32_t bxc_script_answer(uint32_t opcode, uint32_t count, uint32_t error_class,
                           uint32_t error_code, uint8_t detail_1, uint8_t detail_2,
                           uint8_t detail_3, const uint8_t* data, uint16_t data_len);

/* An indication for the instance. It waits until the instance has a buffer posted and its mask
 * enables the kind (README), then fills the buffer: status 0, the reference at 0x48, 0 at 0x4C,
 * the kind at 0x50, data_len at 0x54 and the data from 0x56. The reference is outstanding from
 * the receive that delivers it until an OPC_RESPONSE quotes it or the board drops it: the board
 * keeps the newest 4 of each kind, 32 in all (README, "Indications").
 *   kind       In  not 0
 *   data_len   In  at most 506 (a receive writes at most its rb_buf_len) */
uint32_t bxc_inject(int32_t channel, uint32_t ind_ref, uint32_t kind, const uint8_t* data,
                    uint16_t data_len);

/* As bxc_inject, but the filled buffer is len bytes verbatim from rb_class (offset 0x28) on:
 * answer status at 0 to 10 of bytes, the data area (reference, kind, length, data) from 32 on,
 * whatever they hold. ind_ref and kind only decide the outstanding reference and the mask test.
 *   len        In  at most 552 (to the end of the block) */
uint32_t bxc_inject_raw(int32_t channel, uint32_t ind_ref, uint32_t kind, const uint8_t* bytes,
                        uint16_t len);

/* One call of the five operations as it arrived. */
typedef struct bxc_log_entry {
  uint32_t operation; /* BXC_OPEN ... BXC_GET_IMAGE */
  int32_t handle;     /* send, receive: the block's rb_handle; close, get_image: the handle
                         passed; open: the handle handed out, 0 when none */
  uint8_t block[592]; /* send, receive: the block's 592 bytes before the call changed any;
                         open: the name passed, NUL-terminated; else zero */
} bxc_log_entry;

/* The log keeps the latest BXC_LOG_SIZE calls since the last reset or clear, oldest first. */
#define BXC_LOG_SIZE 4096u
uint32_t bxc_log_count(void);
uint32_t bxc_log_read(uint32_t index, bxc_log_entry* entry);
void bxc_log_clear(void);

/* Calls of the operation with the opcode (or BXC_ANY_OPCODE) since the last reset. */
uint32_t bxc_count(uint32_t operation, uint32_t opcode);

/* Channels open on all boards. */
uint32_t bxc_open_channels(void);

/* The board's side of one slave instance. */
typedef struct bxc_instance_info {
  int32_t req_handle;   /* request channel: the first of the pair; 0 once closed */
  int32_t ind_handle;   /* indication channel: the second; 0 before it opened or once closed */
  char board[64];       /* the board's name */
  uint32_t open;        /* 1 from an accepted OPC_OPEN to an accepted OPC_CLOSE */
  uint32_t mask;        /* the last indication mask (0 until OPC_IND_MASK) */
  uint32_t posted;      /* indication buffers posted and not filled */
  uint32_t pending;     /* indications waiting for a buffer or for the mask */
  uint32_t filled;      /* filled buffers (and other answers) waiting on the indication channel */
  uint32_t outstanding; /* references delivered, not answered and not dropped: at most 4 of
                           one kind, 32 in all */
} bxc_instance_info;

uint32_t bxc_instance(int32_t channel, bxc_instance_info* info);

/* The data area (from offset 0x48, request length - 32 bytes) of the instance's last accepted
 * request of opcode: OPC_OPEN holds its parameters, OPC_DIAG the diagnosis the master reads,
 * OPC_RESPONSE the last answer. Copies at most size bytes and stores the area's length in *len.
 * BX_E_ARGUMENT when no such request was accepted. */
uint32_t bxc_last_request(int32_t channel, uint32_t opcode, uint8_t* area, uint16_t size,
                          uint16_t* len);

/* Reads or writes len bytes of the status image of the instance's board at offset (for
 * example BX_IMAGE_DPS_STATE, 2 bytes), under the board's lock. A write stores each aligned pair
 * of bytes with one atomic 16-bit store, so a u16 field written whole never reads torn. It
 * changes the image only: the slave behind it keeps its state and its I/O. */
uint32_t bxc_image_read(int32_t channel, uint32_t offset, void* data, uint32_t len);
uint32_t bxc_image_write(int32_t channel, uint32_t offset, const void* data, uint32_t len);

/* ---- The in-memory link: the board's bus line for a master in the same process -----------
 * The board is named as bx_open names it ("SIM1" or "SIM1/PORT"). */

/* One burst of characters from the master, which then waits for the reply: every slave running
 * on the board takes the bytes; what is left half a telegram at the end is dropped, as after an
 * idle line. The reply (at most 255 bytes; none for a request that gets no answer) is copied
 * into reply, at most size bytes, and its whole length stored in *reply_len.
 *   board      In   the board's name
 *   bytes      In   len characters as they go on the line
 *   reply      Out  the reply's characters
 *   reply_len  Out  the reply's length, 0 when no slave answered
 * BX_E_NO_BOARD for an unknown board, BX_E_ARGUMENT for a null pointer. */
uint32_t bxc_line_transfer(const char* board, const uint8_t* bytes, uint16_t len, uint8_t* reply,
                           uint16_t size, uint16_t* reply_len);

/* The rate the in-memory link reports (the status image's baud_rate code, 0 = 9.6 kBd to 9 =
 * 12 MBd; 9 after load and reset). Slaves started from now on take it.
 *   baud_rate  In   0 to 9 */
uint32_t bxc_line_baud(const char* board, uint16_t baud_rate);

/* What the capture of the board's line (BXLINK_CAPTURE_<BOARD>) holds so far: the telegrams
 * recorded, and those lost since a write to the file failed (0 and 0 while the line has no
 * capture). Read before bxc_reset or the unload, which close the capture.
 *   recorded   Out  telegrams in the file
 *   lost       Out  telegrams not recorded
 * BX_E_NO_BOARD for an unknown board, BX_E_ARGUMENT for a null pointer. */
uint32_t bxc_capture_counts(const char* board, uint32_t* recorded, uint32_t* lost);

/* Why the board's line or its capture is not what BXLINK_LINE_<BOARD> and BXLINK_CAPTURE_<BOARD>
 * asked for, since the line was last chosen (its first start after load or bxc_reset): a
 * setting the board cannot read, a device or pseudo-terminal it cannot open (the board then
 * keeps its in-memory link), a capture file it cannot write. An empty text when the line and
 * the capture are as asked, or the line is not chosen yet. Lets a program refuse to run on a
 * line it was not given.
 *   text       Out  the reason, NUL-terminated, cut to size - 1 characters
 * BX_E_NO_BOARD for an unknown board, BX_E_ARGUMENT for a null pointer or size 0. */
uint32_t bxc_line_problem(const char* board, char* text, uint32_t size);

/* ---- Faults on the slave's replies, for testing a master ------------------------------------
 * The instance is named as for bxc_instance (either channel handle, 0 for the latest opened);
 * BX_E_NO_SLAVE while it has no DP slave (before an accepted OPC_OPEN). */

/* From now on every reply of the instance's slave comes ms late (0: on time again) to the
 * board's own master (BXLINK_MASTER), which takes a reply 100 ms late or later as none, as its
 * slot time has run out, and on a device line, whose late sender sends it while the reader goes
 * on answering for the other slaves (256 late replies held at most). bxc_line_transfer still
 * returns it at once. */
uint32_t bxc_reply_late(int32_t channel, uint32_t ms);

/* The next count replies of the instance's slave that carry a frame check go out with a wrong
 * FCS (0: none more); the one-character short acknowledgement has no FCS and is not counted. */
uint32_t bxc_reply_corrupt(int32_t channel, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif /* BXLINK_CONTROL_H */
