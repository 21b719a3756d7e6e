// Helpers shared by the camera's own sources.
#pragma once

#include <algorithm>

namespace engine {

// VALUE within LO..HI; HI where the bounds cross (a camera area narrower
// than its margins).
inline float Clamp(float value, float lo, float hi) { return std::min(std::max(value, lo), hi); }

}  // namespace engine
