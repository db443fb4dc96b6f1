/* SPDX-License-Identifier: Apache-2.0 */
// The capture behind the quillog_capture_* control calls: the library's calls report here
// first, and a scripted Trc_init takes its overrides from here.
#pragma once

#include <cstdint>

namespace quillog::capture {

void note_init(const uint64_t (&args)[13]);
void note_close(const uint64_t (&args)[4]);
void note_write(uint32_t call, uint16_t handle, uint16_t level, uint32_t category, const char* text,
                const void* data, uint16_t data_len);

// The overrides scripted for the next Trc_init; each is handed out once.
bool take_init_report(uint64_t* value);
bool take_init_result(uint64_t* result);

}  // namespace quillog::capture
