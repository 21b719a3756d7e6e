// The arithmetic of blends between two settings (light patterns, flares):
// reals move a + (b - a) x t, integers take the nearest integer of that
// (halves to the even neighbour), and Booleans blend as 0 and 1 and are
// True when that rounds to 1 (so they flip just past one half).
#pragma once

#include <cmath>
#include <cstdint>

#include "base/maths/vectortypes.h"

namespace engine::blend {

inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }

inline TVector4f Lerp(const TVector4f& a, const TVector4f& b, float t) {
  return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t), Lerp(a.w, b.w, t)};
}

inline TVec3f Lerp(const TVec3f& a, const TVec3f& b, float t) {
  return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)};
}

// Rounded half to even (the default rounding mode), kept inside int32_t.
inline int32_t LerpInt(int32_t a, int32_t b, float t) {
  const double v = std::nearbyint(double(a) + (double(b) - double(a)) * double(t));
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return int32_t(v);
}

inline bool LerpBool(bool a, bool b, float t) { return LerpInt(a ? 1 : 0, b ? 1 : 0, t) == 1; }

}  // namespace engine::blend
