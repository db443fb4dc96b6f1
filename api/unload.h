/* SPDX-License-Identifier: Apache-2.0 */
// What the library does with the instances still open when the process unloads it.
#pragma once

namespace dps {

// Closes every open instance, lowest slot first, through DPS_close; one whose close fails is
// dropped from the table all the same. Runs without the api lock (each DPS_close takes it).
void close_open_instances();

}  // namespace dps
