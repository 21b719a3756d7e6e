// Ground-plane helpers the formation logics share (x and z; y kept or
// dropped as each says).
#pragma once

#include <cmath>

#include "base/maths/vectortypes.h"
#include "movement/internal/groundmath.h"

namespace engine::logicmath {

using namespace groundmath;

// How far a restarted search or march starts beyond the cell that stopped
// it.
inline constexpr float kRestartStep = 0.005f;
// v scaled to unit ground length; fallback when it has (almost) none.
inline TVec3f UnitOr(const TVec3f& v, float minLength, const TVec3f& fallback) {
  const float l = GroundLength(v);
  return l < minLength ? fallback : TVec3f{v.x / l, 0, v.z / l};
}
// The distance of q from the line through p along the unit v.
inline float DistanceFromLine(const TVec3f& q, const TVec3f& p, const TVec3f& v) {
  const TVec3f d = Sub(q, p);
  return std::fabs(d.z * v.x - d.x * v.z);
}
// An angle wrapped into [-180, 180].
inline float WrapDegrees(float a) {
  while (a > 180) a -= 360;
  while (a < -180) a += 360;
  return a;
}

}  // namespace engine::logicmath
