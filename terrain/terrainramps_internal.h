// Which rule makes a quarter a ramp quarter, for the ramp tests.
#pragma once

#include <cstdint>

namespace engine {

class TXTerrain;

// 0: none (outside, unflagged or no rule holds); 1: the corner of a ramp;
// 2: a straight ramp down from a raised pair; 3: a cell with three quarters
// raised. The rules are tried in this order.
int32_t RampQuarterRule(const TXTerrain& terrain, int32_t qx, int32_t qz);

}  // namespace engine
