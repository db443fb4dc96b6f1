// SPDX-License-Identifier: Apache-2.0
#include "rules.h"

#include <algorithm>

void compute_inputs(const PlantSlave& slave, const uint8_t* outputs, uint16_t out_len,
                    uint32_t counter, uint8_t* inputs, uint16_t in_len) {
  std::fill(inputs, inputs + in_len, uint8_t{0});
  for (uint16_t i = 0; i < in_len; ++i) {
    const uint8_t out = i < out_len ? outputs[i] : 0;
    switch (slave.inputs) {
      case InputRule::echo:
        inputs[i] = out;
        break;
      case InputRule::invert:
        inputs[i] = uint8_t(~out);
        break;
      // A count, little end first, so a master sees the slave alive even with fixed outputs.
      case InputRule::counter:
        inputs[i] = i < 4 ? uint8_t(counter >> (8 * i)) : 0;
        break;
      case InputRule::constant:
        inputs[i] = i < slave.constant.size() ? slave.constant[i] : 0;
        break;
      case InputRule::zero:
        break;
    }
  }
}
