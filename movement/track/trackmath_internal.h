// Ground-plane arithmetic of the track point's steps: distances and angles
// in x and z, y ignored.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/maths/detmath.h"
#include "base/maths/vectortypes.h"
#include "movement/internal/groundmath.h"

namespace engine::trackmath {

using namespace groundmath;

// v on the ground with length 1; (0, 0, 0) when it has no length.
inline TVec3f FlatUnit(const TVec3f& v) {
  const float l = GroundLength(v);
  return l > 0 ? TVec3f{v.x / l, 0, v.z / l} : TVec3f{0, 0, 0};
}
inline float AngleDegrees(float cosine) {
  return float(DetArcCos(double(std::clamp(cosine, -1.0f, 1.0f))) / kDegToRad);
}
// The turn sign toward v for a facing f: +1 when v lies on the positive
// side of f, else -1.
inline float FacingSign(const TVec3f& v, const TVec3f& f) { return CrossY(v, f) > 0 ? 1.0f : -1.0f; }
// A step interval of 0 or less (scripts and records can set one) counts as
// 1 ms, so no step divides by zero.
inline double Interval(int32_t ms) { return ms > 0 ? double(ms) : 1.0; }
// v into [lo, hi]; lo wins when the bounds cross, and a value that is not
// a number becomes lo.
inline float Bounded(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? std::max(hi, lo) : v;
}

}  // namespace engine::trackmath
