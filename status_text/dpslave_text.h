/* SPDX-License-Identifier: Apache-2.0 */
/**
 * \file dpslave_text.h
 * \brief A status record as one line of text.
 *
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

/**
 * \defgroup dpslave_text dpslave_text: a status record as one line
 * \brief Writes a status record as one line of text, for messages and logs.
 * @{
 */

/**
 * \brief Writes the line for *error into text, cut to size - 1 characters and always
 * NUL-terminated when size is not 0.
 *
 * The line is "class C (NAME) code 0xCODE: TEXT", then " (details D1 D2 D3)" when a detail byte
 * is not 0; "class 0 (success)" for success. The texts come from dpslave_code_text and
 * dpslave_class_name. Link dpslave::text (CMake) or `pkg-config --libs dpslave_text`, a static
 * library.
 *
 * \param[in]  error the status record; null gives "no status record"
 * \param[out] text  size bytes; may be null when size is 0
 * \param[in]  size  the room at text
 * \return the length of the whole line, as snprintf returns it: a result of size or more says
 *         the line was cut
 *
 * \par Example
 * \code
 * dps_error err;
 * char line[160];
 * if (DPS_start(handle, &err) != DPS_CLASS_SUCCESS) {
 *   dpslave_text(&err, line, sizeof line);
 *   fprintf(stderr, "DPS_start: %s\n", line);  // class 4 (argument) code 0x20002: ...
 * }
 * \endcode
 * \sa dpslave_code_text, dpslave_class_name, dps_status
 */
size_t dpslave_text(const dps_error* error, char* text, size_t size);

/** @} */

/**
 * \defgroup dpslave_code_text dpslave_code_text: the texts of a code and a class
 * @{
 */

/**
 * \brief The short text of one code in its class ("simulated board: no board of that name").
 * \param[in] error_class the class the code belongs to
 * \param[in] error_code  the code
 * \return the text, or null when the helper knows no text for it
 * \sa dpslave_text, dpslave_class_name
 */
const char* dpslave_code_text(uint32_t error_class, uint32_t error_code);

/**
 * \brief The name of a class ("channel library").
 * \param[in] error_class the class
 * \return the name; "board answer" for a class the library does not report itself, 3 among them
 * \sa dpslave_text, dpslave_code_text
 */
const char* dpslave_class_name(uint32_t error_class);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* DPSLAVE_TEXT_H */
