/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The stand-in's control interface, for tests: not part of the registry access library itself.
 */
#ifndef HOLLIN_CONTROL_H
#define HOLLIN_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How many times the three registry calls were made in this process, whatever their result. */
uint32_t hollin_call_count(void);

#ifdef __cplusplus
}
#endif

#endif /* HOLLIN_CONTROL_H */
