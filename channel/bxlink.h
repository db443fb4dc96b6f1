/* SPDX-License-Identifier: Apache-2.0 */
// The five operations of the board's channel library, the only way the library reaches a board.
// Windows imports them from bxlink.dll by ordinal (9, 10, 11, 13, 29); Linux links libbxlink.so.
#pragma once

#include <cstdint>

extern "C" {

// 0: the channel to the named board is open and its handle stored; else a failure code.
uint32_t bx_open(int32_t* handle, const char* name);

// 0: the channel is closed; else a failure code.
uint32_t bx_close(int32_t handle);

// 0: the request block was taken; else a failure code.
uint32_t bx_send(void* block);

// 1: an answer came back into the block; 0 (0x5000 on an indication channel): nothing came
// within the block's time-out; else a failure code.
uint32_t bx_receive(void* block);

// 0: *image holds the address of the board's status image; else a failure code.
uint32_t bx_get_image(int32_t handle, void** image);

}  // extern "C"
