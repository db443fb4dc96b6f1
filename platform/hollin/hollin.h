/* SPDX-License-Identifier: Apache-2.0 */
/*
 * hollin: the registry access library. Its three calls take the arguments and give the results
 * of the Windows calls RegOpenKeyExA, RegQueryValueExA and RegCloseKey, in fixed-width types:
 * LONG is int32_t, DWORD and REGSAM are uint32_t, HKEY is HOLLIN_HKEY.
 */
#ifndef HOLLIN_H
#define HOLLIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct hollin_key* HOLLIN_HKEY;

/* The predefined root key, with the value Windows gives it (sign-extended to pointer width). */
#define HOLLIN_HKEY_LOCAL_MACHINE ((HOLLIN_HKEY)(intptr_t)(int32_t)0x80000002u)

#define HOLLIN_KEY_READ 0x20019u

/* Results (Windows error codes). */
#define HOLLIN_ERROR_SUCCESS 0
#define HOLLIN_ERROR_FILE_NOT_FOUND 2 /* no such key or value */
#define HOLLIN_ERROR_INVALID_HANDLE 6 /* the key handle is not open */
#define HOLLIN_ERROR_INVALID_PARAMETER 87
#define HOLLIN_ERROR_MORE_DATA 234 /* the data buffer is too small; its size is reported */

/* Value types. */
#define HOLLIN_REG_SZ 1u     /* a string, stored with its terminating NUL */
#define HOLLIN_REG_BINARY 3u /* bytes exactly as stored */

/* Opens sub_key under key.
 *   key          In   an open key or HOLLIN_HKEY_LOCAL_MACHINE
 *   sub_key      In   path below key, parts separated by '\'; null or "" opens key again
 *   options      In   0
 *   sam_desired  In   access wanted, HOLLIN_KEY_READ
 *   result       Out  the opened key, closed with HollinRegCloseKey */
int32_t HollinRegOpenKeyExA(HOLLIN_HKEY key, const char* sub_key, uint32_t options,
                            uint32_t sam_desired, HOLLIN_HKEY* result);

/* Reads a value of an open key.
 *   key         In     an open key
 *   value_name  In     the value's name
 *   reserved    In     null
 *   type        Out    the value's type, or null when not wanted
 *   data        Out    receives the value's bytes, or null to ask for the size only
 *   data_size   InOut  in: size of data; out: bytes stored (or needed, with MORE_DATA) */
int32_t HollinRegQueryValueExA(HOLLIN_HKEY key, const char* value_name, uint32_t* reserved,
                               uint32_t* type, uint8_t* data, uint32_t* data_size);

/* Closes a key opened by HollinRegOpenKeyExA.
 *   key  In  the key */
int32_t HollinRegCloseKey(HOLLIN_HKEY key);

#ifdef __cplusplus
}
#endif

#endif /* HOLLIN_H */
