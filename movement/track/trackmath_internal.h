// Ground-plane arithmetic of the track point's steps: distances and angles
// in x and z, y ignored.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/maths/detmath.h"
#include "base/maths/vectortypes.h"

namespace engine::trackmath {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kDegToRad = kPi / 180.0;
// Shorter than this counts as no length.
inline constexpr float kNoLength = 0.00001f;

inline TVec3f Flat(const TVec3f& v) { return {v.x, 0, v.z}; }
inline float GroundLength(const TVec3f& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
inline float GroundDistance(const TVec3f& a, const TVec3f& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}
// v on the ground with length 1; (0, 0, 0) when it has no length.
inline TVec3f FlatUnit(const TVec3f& v) {
  const float l = GroundLength(v);
  return l > 0 ? TVec3f{v.x / l, 0, v.z / l} : TVec3f{0, 0, 0};
}
// The y of a x b.
inline float CrossY(const TVec3f& a, const TVec3f& b) { return a.z * b.x - a.x * b.z; }
// The cosine between v and f; 1 when either has no length.
inline float Cosine(const TVec3f& v, const TVec3f& f) {
  const float lv = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), lf = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
  if (lv <= 0 || lf <= 0) return 1;
  return (v.x * f.x + v.y * f.y + v.z * f.z) / (lv * lf);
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
