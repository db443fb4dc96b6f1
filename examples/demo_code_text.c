#include "demo_code_text.h"

#include <stddef.h>

#include "dpslave.h"

static const struct {
  uint32_t code;
  const char* text;
} kCodes[] = {
    {DPS_E_CP_NAME, "no board name"},
    {DPS_E_USER_HANDLE, "the handle names no open instance"},
    {DPS_E_DATA_LEN, "data length missing, or the answer's shape refused"},
    {DPS_E_STATION_ADDR, "station address 127 or above"},
    {DPS_E_IND_REF, "no place for the indication reference"},
    {DPS_E_DATA_BLK, "no data buffer"},
    {DPS_E_REQ_HDL, "no place for the request channel handle"},
    {DPS_E_IND_HDL, "no place for the indication channel handle"},
    {DPS_E_CFG_LEN, "configuration longer than 244 bytes"},
    {DPS_E_CFG_DATA, "configuration missing or malformed"},
    {DPS_E_IN_DATA_LEN, "no place for the input length"},
    {DPS_E_OUT_DATA_LEN, "no place for the output length"},
    {DPS_E_STATE, "no place for the state"},
    {DPS_E_BAUD_RATE, "no place for the baud rate"},
    {DPS_E_GC_CMD, "no place for the global-control command"},
    {DPS_E_USER_DIAG_LEN, "diagnosis length not allowed"},
    {DPS_E_USER_DIAG_DATA, "no diagnosis data"},
    {DPS_E_DIAG_STATE, "diagnosis state 8 or above"},
    {DPS_E_INIT_DATA, "init data missing or a length out of range"},
    {DPS_E_DIAG_BLOCKS, "diagnosis is no valid sequence of blocks"},
    {DPS_E_ERROR_DECODE, "error answer: decode not 0x80, 0xFE or 0xFF"},
    {DPS_E_ERROR_CODE_1, "error answer: reserved error code 1"},
    {DPS_E_SLAVE_MODE, "slave_mode has a bit that is not allowed"},
    {DPS_E_SLAVE_MODE_DPV1, "slave_mode: the DP-V1 alarm mode needs bit 0"},
    {DPS_E_INDICATION, "indication mask missing or with a bit of 0x3FC0"},
    {DPS_E_DATA_BUF_SIZE, "indication buffer below 244 bytes, or the indication too big for it"},
    {DPS_E_NO_SLOT, "no free instance slot"},
    {DPS_E_TOO_MANY_OPEN, "32 instances are open"},
    {DPS_E_NO_STATUS_IMAGE, "the instance has no status image"},
    {DPS_E_BOARD_BUSY, "the board is busy"},
};

const char* dps_demo_code_text(uint32_t error_class, uint32_t error_code) {
  if (error_class == DPS_CLASS_CHANNEL) return "the channel library failed; the code is its result";
  for (size_t i = 0; i < sizeof kCodes / sizeof kCodes[0]; ++i)
    if (kCodes[i].code == error_code) return kCodes[i].text;
  return "the board's own answer";
}
