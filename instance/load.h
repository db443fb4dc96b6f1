/* SPDX-License-Identifier: Apache-2.0 */
// What the library does when a process loads and unloads it.
#pragma once

namespace dps {

void on_process_attach();
void on_process_detach();

}  // namespace dps
