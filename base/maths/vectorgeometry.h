// Vector and matrix routines on the types of base/maths/vectortypes.h.
//
// Row vectors: v' = v * M, translation in row 3; Mat4fMultiply(a, b) applies
// a first, then b. Routines return their result by value; the ...InPlace
// members change their first argument. None allocates or locks; the array
// members are plain loops the compiler vectorises.
//
// Precision: element-wise arithmetic and the matrix products run in single
// precision (packed four wide); lengths, normalisation, determinants and
// inversion form their intermediates in double and round each stored result
// once. Normalising a zero vector gives non-numbers: there is no guard.
//
// Names ending in XYZ accept a TVec3f or a TVector4f and read (or change)
// only x, y and z.
//
// Sections:
//   construction and assignment
//   arithmetic
//   products, lengths, distances
//   normalisation, projection, reflection
//   comparisons
//   interpolation
//   matrix construction and conversion
//   matrix operations
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>

#include "base/maths/vectortypes.h"

namespace engine {

// A vector whose x, y, z the XYZ routines read.
template <class T>
concept XyzVector = std::same_as<T, TVec3f> || std::same_as<T, TVector4f>;

// ---------------------------------------------------------------------------
// Construction and assignment

inline TTexPoint Vec2fMake(float s, float t) { return {s, t}; }
inline void Vec2fSet(TTexPoint& v, float s, float t) { v = {s, t}; }

inline TVec3f Vec3fMake(float x, float y, float z) { return {x, y, z}; }
inline void Vec3fSet(TVec3f& v, float x, float y, float z) { v = {x, y, z}; }
inline void Vec3fSetAlt(TVec3f& v, float x, float y, float z) { v = {x, y, z}; }
inline void Vec3fInit(TVec3f& v, float x, float y, float z) { v = {x, y, z}; }
inline TVec3f Vec3fFromVec4f(const TVector4f& h) { return {h.x, h.y, h.z}; }
template <XyzVector S>
inline void Vec3fAssign(TVec3f& dst, const S& src) {
  dst = {src.x, src.y, src.z};
}
inline void Vec3fAssignFromVec4f(TVec3f& dst, const TVector4f& src) { dst = {src.x, src.y, src.z}; }

inline TVector4f Vec4fMake(float x, float y, float z, float w) { return {x, y, z, w}; }
inline void Vec4fSet(TVector4f& v, float x, float y, float z, float w) { v = {x, y, z, w}; }
inline TVector4f Vec4fMakePoint(float x, float y, float z) { return {x, y, z, 1}; }
inline void Vec4fSetPoint(TVector4f& v, float x, float y, float z) { v = {x, y, z, 1}; }
inline TVector4f Vec4fFromVec3f(const TVec3f& v, float w) { return {v.x, v.y, v.z, w}; }
inline void Vec4fSetFromVec3f(TVector4f& h, const TVec3f& v, float w) { h = {v.x, v.y, v.z, w}; }
inline TVector4f Vec4fPointFromVec3f(const TVec3f& v) { return {v.x, v.y, v.z, 1}; }
inline void Vec4fAssign(TVector4f& dst, const TVector4f& src) { dst = src; }
template <XyzVector S>
inline void Vec4fAssignPoint(TVector4f& dst, const S& src) {
  dst = {src.x, src.y, src.z, 1};
}
template <XyzVector S>
inline void Vec4fAssignDirection(TVector4f& dst, const S& src) {
  dst = {src.x, src.y, src.z, 0};
}
inline void Vec4fClear(TVector4f& v) { v = {0, 0, 0, 0}; }

// ---------------------------------------------------------------------------
// Arithmetic

inline TVec3f Vec3fAdd(const TVec3f& a, const TVec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline TVector4f Vec4fAdd(const TVector4f& a, const TVector4f& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline void Vec3fAddInPlace(TVec3f& v, const TVec3f& d) { v.x += d.x, v.y += d.y, v.z += d.z; }
template <XyzVector V, XyzVector D>
inline void Vec3fAddInPlaceXYZ(V& v, const D& d) {
  v.x += d.x, v.y += d.y, v.z += d.z;
}
inline void Vec4fAddInPlace(TVector4f& v, const TVector4f& d) { v.x += d.x, v.y += d.y, v.z += d.z, v.w += d.w; }
inline TVec3f Vec3fAddScalar(const TVec3f& v, float f) { return {v.x + f, v.y + f, v.z + f}; }
inline void Vec3fAddScalarInPlace(TVec3f& v, float f) { v.x += f, v.y += f, v.z += f; }
// dest[i] := src[i] + delta for i < count; dest may be src.
void Vec3fArrayAddVector(const TVec3f* src, const TVec3f& delta, int32_t count, TVec3f* dest);

inline TVec3f Vec3fSub(const TVec3f& a, const TVec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
template <XyzVector A, XyzVector B>
inline TVec3f Vec3fSubXYZ(const A& a, const B& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline TVector4f Vec4fSub(const TVector4f& a, const TVector4f& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline TVector4f Vec4fSubAlt(const TVector4f& a, const TVector4f& b) { return Vec4fSub(a, b); }
inline TVector4f Vec4fSubAsDirection(const TVector4f& a, const TVector4f& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, 0};
}
inline TVector4f Vec4fSubKeepW(const TVector4f& a, const TVector4f& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w};
}
inline TVec3f Vec3fSubScalar(const TVec3f& v, float f) { return {v.x - f, v.y - f, v.z - f}; }
inline void Vec3fSubInPlace(TVec3f& v, const TVec3f& d) { v.x -= d.x, v.y -= d.y, v.z -= d.z; }
inline void Vec4fSubInPlace(TVector4f& v, const TVector4f& d) { v.x -= d.x, v.y -= d.y, v.z -= d.z, v.w -= d.w; }

inline TVec3f Vec3fAddScaled(const TVec3f& a, const TVec3f& b, float f) {
  return {a.x + b.x * f, a.y + b.y * f, a.z + b.z * f};
}
inline TVector4f Vec4fAddScaled(const TVector4f& a, const TVector4f& b, float f) {
  return {a.x + b.x * f, a.y + b.y * f, a.z + b.z * f, a.w + b.w * f};
}
inline void Vec3fAddScaledInPlace(TVec3f& v, const TVec3f& d, const float& f) {
  v.x += d.x * f, v.y += d.y * f, v.z += d.z * f;
}
inline void Vec4fAddScaledInPlace(TVector4f& v, const TVector4f& d, const float& f) {
  v.x += d.x * f, v.y += d.y * f, v.z += d.z * f, v.w += d.w * f;
}
// v := v + (d * upper-left 3x3 of m) * f.
void Vec3fAddTransformedScaled(TVec3f& v, const TVec3f& d, const TMat4f& m, float f);
// v := v + (d * 3x3 of m + row 3 of m) * f.
void Vec3fAddTransformedPointScaled(TVec3f& v, const TVec3f& d, const TMat4f& m, float f);

inline TVec3f Vec3fWeightedSum(const TVec3f& a, const TVec3f& b, float fa, float fb) {
  return {a.x * fa + b.x * fb, a.y * fa + b.y * fb, a.z * fa + b.z * fb};
}
inline TVector4f Vec4fWeightedSum(const TVector4f& a, const TVector4f& b, float fa, float fb) {
  return {a.x * fa + b.x * fb, a.y * fa + b.y * fb, a.z * fa + b.z * fb, a.w * fa + b.w * fb};
}

inline TVec3f Vec3fScale(const TVec3f& v, float f) { return {v.x * f, v.y * f, v.z * f}; }
inline TVector4f Vec4fScale(const TVector4f& v, float f) { return {v.x * f, v.y * f, v.z * f, v.w * f}; }
inline TVector4f Vec4fScaleAlt(const TVector4f& v, float f) { return Vec4fScale(v, f); }
inline void Vec3fScaleInPlace(TVec3f& v, float f) { v.x *= f, v.y *= f, v.z *= f; }
inline void Vec4fScaleInPlace(TVector4f& v, float f) { v.x *= f, v.y *= f, v.z *= f, v.w *= f; }

inline TVec3f Vec3fMul(const TVec3f& a, const TVec3f& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline TVector4f Vec4fMul(const TVector4f& a, const TVector4f& b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
inline void Vec3fMulInPlace(TVec3f& v, const TVec3f& w) { v.x *= w.x, v.y *= w.y, v.z *= w.z; }
inline void Vec4fMulInPlace(TVector4f& v, const TVector4f& w) { v.x *= w.x, v.y *= w.y, v.z *= w.z, v.w *= w.w; }

inline TVec3f Vec3fNegate(const TVec3f& v) { return {-v.x, -v.y, -v.z}; }
inline TVector4f Vec4fNegate(const TVector4f& v) { return {-v.x, -v.y, -v.z, -v.w}; }
inline void Vec3fNegateInPlace(TVec3f& v) { v = {-v.x, -v.y, -v.z}; }
inline void Vec4fNegateInPlace(TVector4f& v) { v = {-v.x, -v.y, -v.z, -v.w}; }
inline TVector4f Vec4fAbs(const TVector4f& v) {
  return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), std::fabs(v.w)};
}
// v[i] := w[i] where w[i] > v[i].
inline void Vec4fMaxInPlace(TVector4f& v, const TVector4f& w) {
  for (int i = 0; i < 4; ++i)
    if (w[i] > v[i]) v[i] = w[i];
}

// ---------------------------------------------------------------------------
// Products, lengths, distances

inline float Vec3fDot(const TVec3f& a, const TVec3f& b) {
  return static_cast<float>(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z);
}
template <XyzVector A, XyzVector B>
inline float Vec3fDotXYZ(const A& a, const B& b) {
  return static_cast<float>(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z);
}
inline float Vec4fDot(const TVector4f& a, const TVector4f& b) {
  return static_cast<float>(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w);
}
// (a - b) . c
inline float Vec3fDotOfDifference(const TVec3f& a, const TVec3f& b, const TVec3f& c) {
  return static_cast<float>((double(a.x) - b.x) * c.x + (double(a.y) - b.y) * c.y + (double(a.z) - b.z) * c.z);
}
inline TVec3f Vec3fCross(const TVec3f& a, const TVec3f& b) {
  return {static_cast<float>(double(a.y) * b.z - double(a.z) * b.y),
          static_cast<float>(double(a.z) * b.x - double(a.x) * b.z),
          static_cast<float>(double(a.x) * b.y - double(a.y) * b.x)};
}
// (a.xyz x b.xyz, 0)
inline TVector4f Vec4fCross(const TVector4f& a, const TVector4f& b) {
  return Vec4fFromVec3f(Vec3fCross(a.xyz(), b.xyz()), 0);
}

inline double SqrLength3d(double x, double y, double z) { return x * x + y * y + z * z; }
inline float Vec3fSqrLength(const TVec3f& v) { return static_cast<float>(SqrLength3d(v.x, v.y, v.z)); }
template <XyzVector V>
inline float Vec3fSqrLengthXYZ(const V& v) {
  return static_cast<float>(SqrLength3d(v.x, v.y, v.z));
}
inline float Vec3fLength(const TVec3f& v) { return static_cast<float>(std::sqrt(SqrLength3d(v.x, v.y, v.z))); }
template <XyzVector V>
inline float Vec3fLengthXYZ(const V& v) {
  return static_cast<float>(std::sqrt(SqrLength3d(v.x, v.y, v.z)));
}
// Length over x and z; y is ignored.
inline float Vec3fLengthXZ(const TVec3f& v) {
  return static_cast<float>(std::sqrt(double(v.x) * v.x + double(v.z) * v.z));
}
inline float LengthXY(float x, float y) { return static_cast<float>(std::sqrt(double(x) * x + double(y) * y)); }
inline float LengthXYZ(float x, float y, float z) { return static_cast<float>(std::sqrt(SqrLength3d(x, y, z))); }
inline float SqrLengthXY(float x, float y) { return static_cast<float>(double(x) * x + double(y) * y); }
inline float InvLengthXY(float x, float y) {
  return static_cast<float>(1.0 / std::sqrt(double(x) * x + double(y) * y));
}

inline double SqrDistance3d(const TVec3f& a, const TVec3f& b) {
  return SqrLength3d(double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z);
}
inline float Vec3fSqrDistance(const TVec3f& a, const TVec3f& b) { return static_cast<float>(SqrDistance3d(a, b)); }
template <XyzVector A, XyzVector B>
inline float Vec3fSqrDistanceXYZ(const A& a, const B& b) {
  return static_cast<float>(SqrLength3d(double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z));
}
inline float Vec3fDistance(const TVec3f& a, const TVec3f& b) {
  return static_cast<float>(std::sqrt(SqrDistance3d(a, b)));
}
template <XyzVector A, XyzVector B>
inline float Vec3fDistanceXYZ(const A& a, const B& b) {
  return static_cast<float>(std::sqrt(SqrLength3d(double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z)));
}
// Squared distance over x and z; y is ignored.
inline float Vec3fSqrDistanceXZ(const TVec3f& a, const TVec3f& b) {
  const double dx = double(a.x) - b.x, dz = double(a.z) - b.z;
  return static_cast<float>(dx * dx + dz * dz);
}
inline float Vec3fDistanceXZAlt(const TVec3f& a, const TVec3f& b) {
  const double dx = double(a.x) - b.x, dz = double(a.z) - b.z;
  return static_cast<float>(std::sqrt(dx * dx + dz * dz));
}
// Manhattan distance.
inline float Vec3fSpacing(const TVec3f& a, const TVec3f& b) {
  return static_cast<float>(std::fabs(double(a.x) - b.x) + std::fabs(double(a.y) - b.y) + std::fabs(double(a.z) - b.z));
}
// Cosine of the angle between a and b.
inline float Vec3fAngleCosine(const TVec3f& a, const TVec3f& b) {
  const double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
  return static_cast<float>(dot / std::sqrt(SqrLength3d(a.x, a.y, a.z) * SqrLength3d(b.x, b.y, b.z)));
}

// ---------------------------------------------------------------------------
// Normalisation, projection, reflection

inline void Vec3fNormalizeInPlace(TVec3f& v) {
  const double r = 1.0 / std::sqrt(SqrLength3d(v.x, v.y, v.z));
  v = {static_cast<float>(v.x * r), static_cast<float>(v.y * r), static_cast<float>(v.z * r)};
}
inline TVec3f Vec3fNormalize(const TVec3f& v) {
  TVec3f r = v;
  Vec3fNormalizeInPlace(r);
  return r;
}
void Vec3fArrayNormalizeInPlace(TVec3f* items, int32_t count);
// x, y, z normalised, w := 0.
inline void Vec4fNormalizeXYZInPlace(TVector4f& v) { v = Vec4fFromVec3f(Vec3fNormalize(v.xyz()), 0); }
inline TVector4f Vec4fNormalizeXYZ(const TVector4f& v) {
  TVector4f r = v;
  Vec4fNormalizeXYZInPlace(r);
  return r;
}
// a with its component along the unit vector b removed.
inline TVec3f Vec3fPerpendicular(const TVec3f& a, const TVec3f& b) { return Vec3fAddScaled(a, b, -Vec3fDot(a, b)); }
// a mirrored at the plane with unit normal n.
inline TVec3f Vec3fReflect(const TVec3f& a, const TVec3f& n) {
  return Vec3fWeightedSum(a, n, 1.0f, -2.0f * Vec3fDot(a, n));
}

// ---------------------------------------------------------------------------
// Comparisons

// Equal as bit patterns, so -0 differs from +0 and a non-number equals itself.
inline bool Vec3fEquals(const TVec3f& a, const TVec3f& b) { return std::memcmp(&a, &b, sizeof(TVec3f)) == 0; }
template <XyzVector A, XyzVector B>
inline bool Vec3fEqualsXYZ(const A& a, const B& b) {
  return std::memcmp(&a, &b, sizeof(TVec3f)) == 0;
}
inline bool Vec4fEquals(const TVector4f& a, const TVector4f& b) { return std::memcmp(&a, &b, sizeof(TVector4f)) == 0; }
// Equal as floats, so -0 equals +0.
bool Mat4fEquals(const TMat4f& a, const TMat4f& b);
inline bool Vec3fIsZero(const TVec3f& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// ---------------------------------------------------------------------------
// Interpolation: a + (b - a) * t

inline TVec3f Vec3fLerp(const TVec3f& a, const TVec3f& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
inline TVector4f Vec4fLerp(const TVector4f& a, const TVector4f& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}
TMat4f Mat4fLerp(const TMat4f& a, const TMat4f& b, float t);
void Vec3fArrayLerp(const TVec3f* a, const TVec3f* b, int32_t count, float t, TVec3f* out);
void Vec4fArrayLerp(const TVector4f* a, const TVector4f* b, int32_t count, float t, TVector4f* out);

// ---------------------------------------------------------------------------
// Matrix construction and conversion

inline TMat4f Mat4fMakeScale(const TVec3f& s) {
  TMat4f m = IdentityMat4f;
  m[0][0] = s.x, m[1][1] = s.y, m[2][2] = s.z;
  return m;
}
inline TMat4f Mat4fMakeTranslation(const TVec3f& v) {
  TMat4f m = IdentityMat4f;
  m[3] = {v.x, v.y, v.z, 1};
  return m;
}
inline TMat4f Mat4fMakeScaleTranslation(const TVec3f& scale, const TVec3f& offset) {
  TMat4f m = Mat4fMakeScale(scale);
  m[3] = {offset.x, offset.y, offset.z, 1};
  return m;
}
// Mirror at the plane through point with unit normal n.
TMat4f Mat4fMakeReflection(const TVec3f& point, const TVec3f& n);
TMat3f Mat3fFromMat4f(const TMat4f& m);
TMat4d Mat4fToMat4d(const TMat4f& m);

// ---------------------------------------------------------------------------
// Matrix operations

// a * b: transforming by the result equals transforming by a, then by b.
TMat4f Mat4fMultiply(const TMat4f& a, const TMat4f& b);
inline TMat4f Mat4fMultiplyAlt(const TMat4f& a, const TMat4f& b) { return Mat4fMultiply(a, b); }
// v * m over four components.
TVector4f Vec4fTransform(const TVector4f& v, const TMat4f& m);

inline TVec3f Vec3fTransformPoint(const TVec3f& v, const TMat4f& m) {
  return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + m[3][0],
          v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + m[3][1],
          v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + m[3][2]};
}
inline void Vec3fTransformPointInto(TVec3f& out, const TVec3f& v, const TMat4f& m) { out = Vec3fTransformPoint(v, m); }
inline TVec3f Vec3fTransformDirection(const TVec3f& v, const TMat4f& m) {
  return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
          v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
}
inline void Vec3fTransformDirectionInto(TVec3f& out, const TVec3f& v, const TMat4f& m) {
  out = Vec3fTransformDirection(v, m);
}
inline TVec3f Vec3fTransformByMat3f(const TVec3f& v, const TMat3f& m) {
  return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
          v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
}
// Points transformed in bulk: out[i] := Vec3fTransformPoint(src[i], m); out may be src.
void Vec3fArrayTransformPoint(const TVec3f* src, const TMat4f& m, int32_t count, TVec3f* out);

void Mat4fScaleInPlace(TMat4f& m, float f);
inline void Mat4fTranslateInPlace(TMat4f& m, const TVec3f& v) { m[3][0] += v.x, m[3][1] += v.y, m[3][2] += v.z; }
void Mat4fTransposeInPlace(TMat4f& m);
// out[j][i] := m[i][j] * f for i, j < 3; the rest of out is left as it is.
void Mat4fTransposeScale3x3(const TMat4f& m, TMat4f& out, float f);

// Determinant of the 3x3 matrix with rows (a1 a2 a3), (b1 b2 b3), (c1 c2 c3).
float Det3x3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2, float c3);
float Mat3fDeterminant(const TMat3f& m);
float Mat4fDeterminant(const TMat4f& m);
// m := the classical adjoint (transposed cofactors).
void Mat4fAdjointInPlace(TMat4f& m);
// m := its inverse; a matrix whose determinant is below EPSILON in magnitude
// becomes the identity.
void Mat4fInvertInPlace(TMat4f& m);
// Inverse of a rotation with uniform scale and translation; identity when
// row 0 is (nearly) zero.
TMat4f Mat4fInvertAnglePreserving(const TMat4f& m);
// Rows 0 and 1 normalised, row 2 := row 0 x row 1, row 0 := row 1 x row 2,
// row 3 := (0, 0, 0, 1). Rows 0 and 2 are not renormalised after the cross
// products.
void Mat4fOrthonormalizeInPlace(TMat4f& m);
// Mat4fMakeScale(1 / scale) * m, or m itself when a scale component is not
// larger than EPSILON in magnitude.
TMat4f Mat4fApplyInverseScale(const TMat4f& m, const TVec3f& scale);

}  // namespace engine
