// The vector arithmetic the movement code shares: sums, lengths and turns,
// most of them on the ground plane (x and z). Every peer of a lockstep game
// must get the same bits from these, so each variant keeps its own order of
// operations and precision, and has a name of its own.
// Internal to the movement library.
#pragma once

#include <algorithm>
#include <cmath>

#include "base/maths/detmath.h"
#include "base/maths/vectorgeometry.h"
#include "base/maths/vectortypes.h"

namespace engine::groundmath {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kDegToRad = kPi / 180.0;
// Pi as a Single, for the turns that work from it.
inline constexpr float kPiF = 3.14159265358979f;
// Shorter than this counts as no length.
inline constexpr float kNoLength = 0.00001f;

inline TVec3f Add(const TVec3f& a, const TVec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline TVec3f Sub(const TVec3f& a, const TVec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline TVec3f Scale(const TVec3f& v, float f) { return {v.x * f, v.y * f, v.z * f}; }
inline TVec3f AddScaled(const TVec3f& a, const TVec3f& v, float f) {
  return {a.x + v.x * f, a.y + v.y * f, a.z + v.z * f};
}
inline TVec3f Lerp(const TVec3f& a, const TVec3f& b, float t) { return AddScaled(a, Sub(b, a), t); }
// v without its height.
inline TVec3f Flat(const TVec3f& v) { return {v.x, 0, v.z}; }

// Products and lengths summed in Singles.
inline float Dot(const TVec3f& a, const TVec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length(const TVec3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// The product summed in Doubles and rounded once.
inline float WideDot(const TVec3f& a, const TVec3f& b) { return Vec3fDot(a, b); }

inline float GroundLength(const TVec3f& v) { return std::sqrt(v.x * v.x + v.z * v.z); }
// The ground distance by hypot (no overflow on the way).
inline float GroundDistance(const TVec3f& a, const TVec3f& b) { return std::hypot(b.x - a.x, b.z - a.z); }
// The ground distance as the root of the summed squares.
inline float SqrtGroundDistance(const TVec3f& a, const TVec3f& b) { return GroundLength(Sub(b, a)); }
inline float GroundDistanceSq(const TVec3f& a, const TVec3f& b) {
  return (b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z);
}

// v at length 1; v itself when it has none. A vector whose squares
// underflow (a recorded direction of 1e-21) or overflow is divided by its
// largest component first: left as it was, a row grown along it in steps
// of 1e-21 never reached its width.
inline TVec3f Unit(const TVec3f& v) {
  const float l = Length(v);
  if (std::isnormal(l)) return Scale(v, 1 / l);
  const float m = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
  if (!(m > 0) || !std::isfinite(m)) return v;
  const TVec3f w{v.x / m, v.y / m, v.z / m};
  return Scale(w, 1 / Length(w));
}
// v with each component divided by its length; v itself when it has none.
inline TVec3f PlainUnit(const TVec3f& v) {
  const float length = Length(v);
  return length > 0 ? TVec3f{v.x / length, v.y / length, v.z / length} : v;
}
// v times 1 / its length summed in Doubles; v itself when it has none.
inline TVec3f WideUnit(const TVec3f& v) {
  const float length = Vec3fLength(v);
  return length > 0 ? Vec3fScale(v, 1 / length) : v;
}

// The cosine between a and b; 0 when either has no length.
inline float Cosine(const TVec3f& a, const TVec3f& b) {
  const float l = Length(a) * Length(b);
  return l > 0 ? Dot(a, b) / l : 0.0f;
}
// The same from products summed in Doubles.
inline float WideCosine(const TVec3f& a, const TVec3f& b) {
  const float l = std::sqrt(WideDot(a, a)) * std::sqrt(WideDot(b, b));
  return l > 0 ? WideDot(a, b) / l : 0.0f;
}
// The cosine between v and f; 1 when either has no length.
inline float CosineOrOne(const TVec3f& v, const TVec3f& f) {
  const float lv = Length(v), lf = Length(f);
  if (lv <= 0 || lf <= 0) return 1;
  return Dot(v, f) / (lv * lf);
}

// The y of a x b.
inline float CrossY(const TVec3f& a, const TVec3f& b) { return a.z * b.x - a.x * b.z; }

// The exact quarter turns about the vertical axis: +90 degrees turns
// (0, 0, 1) into (1, 0, 0).
inline TVec3f TurnPlus90(const TVec3f& d) { return {d.z, d.y, -d.x}; }
inline TVec3f TurnMinus90(const TVec3f& d) { return {-d.z, d.y, d.x}; }
// v turned about the vertical axis by degrees (through the Single pi).
inline TVec3f Turned(const TVec3f& v, float degrees) {
  double s, c;
  DetSinCos(double(degrees) * kPiF / 180, s, c);
  return {float(c * v.x + s * v.z), v.y, float(c * v.z - s * v.x)};
}

}  // namespace engine::groundmath
