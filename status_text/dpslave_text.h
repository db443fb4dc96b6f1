/* SPDX-License-Identifier: Apache-2.0 */
/*
 * dpslave_text: a status record as one line of text, for messages and logs. A small static
 * library beside the DP-slave library (CMake dpslave::text, pkg-config dpslave_text); it knows
 * every code the library stores and those of the simulated board, whose texts name it as their
 * source (a real board's codes differ), for example
 *
 *   class 5 (channel library) code 0xB002: simulated board: no board of that name
 */
#ifndef DPSLAVE_TEXT_H
#define DPSLAVE_TEXT_H

#include <stddef.h>
#include <stdint.h>

#include "dpslave.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the line for *error into text, cut to size - 1 characters and always NUL-terminated
 * when size is not 0: "class C (NAME) code 0xCODE: TEXT", then " (details D1 D2 D3)" when a
 * detail byte is not 0; "class 0 (success)" for success. Returns the length of the whole line,
 * as snprintf does, so a result of size or more says the line was cut.
 *   error  In   the status record; null gives "no status record"
 *   text   Out  size bytes; may be null when size is 0
 *   size   In   the room at text */
size_t dpslave_text(const dps_error* error, char* text, size_t size);

/* The short text of one code in its class ("simulated board: no board of that name"), or null
 * when the helper knows no text for it. */
const char* dpslave_code_text(uint32_t error_class, uint32_t error_code);

/* The name of a class ("channel library"); "board answer" for a class the library does not
 * report itself, 3 among them. */
const char* dpslave_class_name(uint32_t error_class);

#ifdef __cplusplus
}
#endif

#endif /* DPSLAVE_TEXT_H */
