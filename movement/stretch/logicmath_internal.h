// Ground-plane helpers the formation logics share (x and z; y kept or
// dropped as each says).
#pragma once

#include <cmath>

#include "base/maths/vectorgeometry.h"
#include "base/maths/vectortypes.h"

namespace engine::logicmath {

inline TVec3f Add(const TVec3f& a, const TVec3f& b) { return Vec3fAdd(a, b); }
inline TVec3f Sub(const TVec3f& a, const TVec3f& b) { return Vec3fSub(a, b); }
inline TVec3f Scale(const TVec3f& v, float f) { return Vec3fScale(v, f); }
inline TVec3f AddScaled(const TVec3f& a, const TVec3f& v, float f) { return Vec3fAddScaled(a, v, f); }
inline float Dot(const TVec3f& a, const TVec3f& b) { return Vec3fDot(a, b); }
inline float GroundLength(const TVec3f& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
inline float GroundDistance(const TVec3f& a, const TVec3f& b) { return GroundLength(Sub(b, a)); }
// The quarter turns about the vertical axis: +90 degrees turns (0, 0, 1)
// into (1, 0, 0).
inline TVec3f TurnPlus90(const TVec3f& d) { return {d.z, d.y, -d.x}; }
inline TVec3f TurnMinus90(const TVec3f& d) { return {-d.z, d.y, d.x}; }
// The cosine between a and b; 0 when either has no length.
inline float Cosine(const TVec3f& a, const TVec3f& b) {
  const float l = std::sqrt(Dot(a, a)) * std::sqrt(Dot(b, b));
  return l > 0 ? Dot(a, b) / l : 0.0f;
}
inline TVec3f Ground(TVec3f v) {
  v.y = 0;
  return v;
}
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
