// SPDX-License-Identifier: Apache-2.0
// Windows: the board answers on its in-memory link only.
#include "bxlink/line_device.h"

namespace bxsim {

std::unique_ptr<LineDevice> open_line_device(const LineSetting&, const std::string&,
                                             std::string& error) {
  error = "serial devices and pseudo-terminals are not available on Windows";
  return nullptr;
}

}  // namespace bxsim
