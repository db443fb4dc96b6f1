/* SPDX-License-Identifier: Apache-2.0 */
#include "dpslave_text.h"

#include <stdio.h>

#include "bxlink/bxlink_io.h"

typedef struct code_text {
  uint32_t error_class;
  uint32_t error_code;
  const char* text;
} code_text;

/* The library's own codes (class 4 unless the header says otherwise), then the simulated
 * board's: its channel library's results (class 5) and its refusals (class 3), whose texts name
 * it, as a real board's codes differ. The busy status and 0x5000 belong to every board. */
static const code_text kCodes[] = {
    {DPS_CLASS_ARGUMENT, DPS_E_CP_NAME, "no board name"},
    {DPS_CLASS_ARGUMENT, DPS_E_USER_HANDLE, "the user handle names no open instance"},
    {DPS_CLASS_ARGUMENT, DPS_E_DATA_LEN, "no data length, or the answer's shape refused"},
    {DPS_CLASS_ARGUMENT, DPS_E_STATION_ADDR, "station address 127 or above"},
    {DPS_CLASS_ARGUMENT, DPS_E_IND_REF, "no place for the indication reference"},
    {DPS_CLASS_ARGUMENT, DPS_E_DATA_BLK, "no data buffer"},
    {DPS_CLASS_ARGUMENT, DPS_E_REQ_HDL, "no place for the request channel handle"},
    {DPS_CLASS_ARGUMENT, DPS_E_IND_HDL, "no place for the indication channel handle"},
    {DPS_CLASS_ARGUMENT, DPS_E_CFG_LEN, "configuration longer than 244 bytes"},
    {DPS_CLASS_ARGUMENT, DPS_E_CFG_DATA, "configuration missing or malformed"},
    {DPS_CLASS_ARGUMENT, DPS_E_IN_DATA_LEN, "no place for the input length"},
    {DPS_CLASS_ARGUMENT, DPS_E_OUT_DATA_LEN, "no place for the output length"},
    {DPS_CLASS_ARGUMENT, DPS_E_STATE, "no place for the state"},
    {DPS_CLASS_ARGUMENT, DPS_E_BAUD_RATE, "no place for the baud rate"},
    {DPS_CLASS_ARGUMENT, DPS_E_GC_CMD, "no place for the global-control command"},
    {DPS_CLASS_ARGUMENT, DPS_E_USER_DIAG_LEN, "diagnosis length not allowed"},
    {DPS_CLASS_ARGUMENT, DPS_E_USER_DIAG_DATA, "no diagnosis data"},
    {DPS_CLASS_ARGUMENT, DPS_E_DIAG_STATE, "diagnosis state 8 or above"},
    {DPS_CLASS_ARGUMENT, DPS_E_INIT_DATA, "no init data, or one of its lengths out of range"},
    {DPS_CLASS_ARGUMENT, DPS_E_DIAG_BLOCKS, "the diagnosis is no valid sequence of blocks"},
    {DPS_CLASS_ARGUMENT, DPS_E_ERROR_DECODE, "error answer: decode not 0x80, 0xFE or 0xFF"},
    {DPS_CLASS_ARGUMENT, DPS_E_ERROR_CODE_1, "error answer: reserved error code 1"},
    {DPS_CLASS_ARGUMENT, DPS_E_SLAVE_MODE, "slave_mode has a bit that is not allowed"},
    {DPS_CLASS_ARGUMENT, DPS_E_SLAVE_MODE_DPV1, "slave_mode: the DP-V1 alarm mode needs bit 0"},
    {DPS_CLASS_ARGUMENT, DPS_E_INDICATION, "no indication mask, or one with a bit of 0x3FC0"},
    {DPS_CLASS_ARGUMENT, DPS_E_DATA_BUF_SIZE, "indication buffer below 244 bytes"},
    {DPS_CLASS_ARGUMENT, DPS_E_IND_TOO_BIG,
     "indication larger than the buffer; it was consumed: answer it"},
    {DPS_CLASS_RESOURCE, DPS_E_NO_SLOT, "no free instance slot"},
    {DPS_CLASS_RESOURCE, DPS_E_TOO_MANY_OPEN, "32 instances are open already"},
    {DPS_CLASS_RESOURCE, DPS_E_NO_STATUS_IMAGE, "the instance has no status image"},
    {DPS_CLASS_BOARD_BUSY, DPS_E_BOARD_BUSY, "the board is busy"},

    {DPS_CLASS_CHANNEL, BX_NO_INDICATION, "no indication came in time"},

    {DPS_CLASS_CHANNEL, BX_E_ARGUMENT, "simulated board: a null pointer or a length too large"},
    {DPS_CLASS_CHANNEL, BX_E_NO_BOARD, "simulated board: no board of that name"},
    {DPS_CLASS_CHANNEL, BX_E_HANDLE, "simulated board: no open channel has that handle"},
    {DPS_CLASS_CHANNEL, BX_E_CLOSED,
     "simulated board: the channel was closed while the call waited"},
    {DPS_CLASS_CHANNEL, BX_E_NO_CHANNEL, "simulated board: 256 channels are open already"},
    {DPS_CLASS_CHANNEL, BX_E_NO_SLAVE, "simulated board: the instance has no DP slave"},

    {BX_CLASS_BOARD, BX_BOARD_OPCODE, "simulated board: it does not know the request"},
    {BX_CLASS_BOARD, BX_BOARD_LENGTH, "simulated board: the request has the wrong length"},
    {BX_CLASS_BOARD, BX_BOARD_CHANNEL, "simulated board: the request belongs on the other channel"},
    {BX_CLASS_BOARD, BX_BOARD_NOT_OPEN,
     "simulated board: no slave instance is open on the channel"},
    {BX_CLASS_BOARD, BX_BOARD_OPEN, "simulated board: the slave instance is open already"},
    {BX_CLASS_BOARD, BX_BOARD_REFERENCE,
     "simulated board: the answer quotes no outstanding indication"},
    {BX_CLASS_BOARD, BX_BOARD_DATA,
     "simulated board: a length in the request reaches past its end"},
    {BX_CLASS_BOARD, BX_BOARD_ALARM_TYPE,
     "simulated board: the master did not enable this alarm type"},
    {BX_CLASS_BOARD, BX_BOARD_ALARM_LIMIT, "simulated board: too many alarms outstanding"},
    {BX_CLASS_BOARD, BX_BOARD_ALARM_SEQ,
     "simulated board: sequence number in use by an outstanding alarm"},
    {BX_CLASS_BOARD, BX_BOARD_ALARM_BLOCK,
     "simulated board: the alarm block has a reserved alarm type"},
};

/* The classes the library reports itself; any other, 3 among them, is the board's own answer. */
static const struct {
  uint32_t error_class;
  const char* name;
} kClasses[] = {
    {DPS_CLASS_SUCCESS, "success"},
    {DPS_CLASS_ARGUMENT, "argument"},
    {DPS_CLASS_CHANNEL, "channel library"},
    {DPS_CLASS_RESOURCE, "resource"},
};

const char* dpslave_code_text(uint32_t error_class, uint32_t error_code) {
  size_t i;
  for (i = 0; i < sizeof kCodes / sizeof kCodes[0]; ++i)
    if (kCodes[i].error_class == error_class && kCodes[i].error_code == error_code)
      return kCodes[i].text;
  return NULL;
}

const char* dpslave_class_name(uint32_t error_class) {
  size_t i;
  for (i = 0; i < sizeof kClasses / sizeof kClasses[0]; ++i)
    if (kClasses[i].error_class == error_class) return kClasses[i].name;
  return "board answer";
}

/* snprintf's count, never negative: a failed format counts as nothing written. */
static size_t counted(int written) {
  return written < 0 ? 0 : (size_t)written;
}

size_t dpslave_text(const dps_error* error, char* text, size_t size) {
  const char* code;
  size_t len;
  if (size == 0) text = NULL; /* snprintf then only counts */
  if (error == NULL) return counted(snprintf(text, size, "no status record"));
  if (error->error_class == DPS_CLASS_SUCCESS && error->error_code == 0)
    return counted(snprintf(text, size, "class 0 (success)"));
  code = dpslave_code_text(error->error_class, error->error_code);
  len = counted(snprintf(text, size, "class %u (%s) code 0x%X: %s", (unsigned)error->error_class,
                         dpslave_class_name(error->error_class), (unsigned)error->error_code,
                         code != NULL ? code : "no text for this code"));
  if (error->detail_1 == 0 && error->detail_2 == 0 && error->detail_3 == 0) return len;
  return len + counted(snprintf(len < size ? text + len : NULL, len < size ? size - len : 0,
                                " (details %02X %02X %02X)", error->detail_1, error->detail_2,
                                error->detail_3));
}
