// Angles of the sky's parts, in single precision as they are drawn.
#pragma once

#include "base/maths/scalar.h"

namespace engine {

inline constexpr float kPi = cPI;
inline constexpr float kDegToRad = kPi / 180;

}  // namespace engine
