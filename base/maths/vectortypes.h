// The single-precision maths value types, with no routines: cheap to include
// from any header that only stores or passes vectors and matrices.
//
// Every type is plain data of packed 32-bit floats (doubles for TMat4d) with
// no gaps, so arrays of them are written to files and handed to OpenGL as
// they are. The routines live in base/maths/vectorgeometry.h, base/maths/rotations.h,
// base/maths/geometry.h and base/maths/bounds.h.
//
// Conventions every user relies on:
//   - row vectors: v' = v * M; the translation of a matrix is row 3;
//   - Mat4fMultiply(a, b) applies a first, then b;
//   - the memory image of a TMat4f is what glLoadMatrixf/glGetFloatv use;
//   - a point carries w = 1, a direction w = 0.
//
// Sections:
//   TTexPoint, TVec3f, TVector4f, TVector4d
//   TMat3f, TMat4f, TMat4d
//   TQuatf
//   TAxisBox, TBoundingSphere, TFrustumPlanes, TRenderContextClippingInfo
//   constants
#pragma once

#include <cstdint>

namespace engine {

// ---------------------------------------------------------------------------
// Vectors

// 2-D point or texture coordinate; x, y are also read as s, t.
struct TTexPoint {
  float x, y;

  float& operator[](int i) { return (&x)[i]; }
  const float& operator[](int i) const { return (&x)[i]; }
  float& s() { return x; }
  float& t() { return y; }
  float s() const { return x; }
  float t() const { return y; }
};

// Point or direction in 3-D (an affine vector).
struct TVec3f {
  float x, y, z;

  float& operator[](int i) { return (&x)[i]; }
  const float& operator[](int i) const { return (&x)[i]; }
};

// Homogeneous point (w = 1) or direction (w = 0); also a plane (a, b, c, d)
// with a*x + b*y + c*z + d = 0, and an RGBA colour.
struct TVector4f {
  float x, y, z, w;

  float& operator[](int i) { return (&x)[i]; }
  const float& operator[](int i) const { return (&x)[i]; }
  // A copy of the x, y, z part (a copy, not a view: reading one struct
  // through the other's type would break the aliasing rules).
  TVec3f xyz() const { return {x, y, z}; }
  void SetXYZ(const TVec3f& v) { x = v.x, y = v.y, z = v.z; }
};

struct TVector4d {
  double x, y, z, w;

  double& operator[](int i) { return (&x)[i]; }
  const double& operator[](int i) const { return (&x)[i]; }
};

// ---------------------------------------------------------------------------
// Matrices: rows of vectors; M[i][j] is row i, column j.

struct TMat3f {
  TVec3f row[3];

  TVec3f& operator[](int i) { return row[i]; }
  const TVec3f& operator[](int i) const { return row[i]; }
};

struct TMat4f {
  TVector4f row[4];

  TVector4f& operator[](int i) { return row[i]; }
  const TVector4f& operator[](int i) const { return row[i]; }
  // The 16 elements in memory order, as OpenGL takes them.
  float* data() { return &row[0].x; }
  const float* data() const { return &row[0].x; }
};

// The same element order in double precision, for the GLU projection calls.
struct TMat4d {
  TVector4d row[4];

  TVector4d& operator[](int i) { return row[i]; }
  const TVector4d& operator[](int i) const { return row[i]; }
  double* data() { return &row[0].x; }
  const double* data() const { return &row[0].x; }
};

// ---------------------------------------------------------------------------
// Quaternion: imaginary part x, y, z then the real part w. A rotation by angle
// a about the unit axis n is (n * sin(a/2), cos(a/2)).

struct TQuatf {
  float x, y, z, w;

  float& operator[](int i) { return (&x)[i]; }
  const float& operator[](int i) const { return (&x)[i]; }
  TVec3f imag() const { return {x, y, z}; }
};

// ---------------------------------------------------------------------------
// Bounding volumes

// Axis-aligned box; valid when min <= max on every axis (not enforced).
struct TAxisBox {
  TVec3f min, max;
};

struct TBoundingSphere {
  TVec3f center;
  float radius;
};

// The six planes of a view frustum, normals pointing inward.
struct TFrustumPlanes {
  TVector4f pLeft, pTop, pRight, pBottom, pNear, pFar;

  TVector4f& operator[](int i) { return (&pLeft)[i]; }
  const TVector4f& operator[](int i) const { return (&pLeft)[i]; }
};

// What the frustum culling tests read from a render context: the view origin
// and direction, the viewport radius, the far clipping distance and the
// frustum planes.
struct TRenderContextClippingInfo {
  TVector4f Origin;
  TVector4f Direction;
  float ViewportRadius;
  float FarClippingDistance;
  TFrustumPlanes Frustum;
};

// ---------------------------------------------------------------------------
// Other names of the same types.

using TVec2f = TTexPoint;
using TAffineVector = TVec3f;
using TVector3f = TVec3f;
using TVec4f = TVector4f;
using TVector = TVector4f;
using THmgVector = TVector4f;
using THmgPlane = TVector4f;
using TMatrix3f = TMat3f;
using TAffineMatrix = TMat3f;
using TMatrix4f = TMat4f;
using TMatrix = TMat4f;
using TMatrix4d = TMat4d;
using TQuaternion = TQuatf;

static_assert(sizeof(TTexPoint) == 8);
static_assert(sizeof(TVec3f) == 12);
static_assert(sizeof(TVector4f) == 16);
static_assert(sizeof(TMat3f) == 36);
static_assert(sizeof(TMat4f) == 64);
static_assert(sizeof(TMat4d) == 128);
static_assert(sizeof(TQuatf) == 16);
static_assert(sizeof(TAxisBox) == 24);
static_assert(sizeof(TBoundingSphere) == 16);
static_assert(sizeof(TFrustumPlanes) == 96);
static_assert(sizeof(TRenderContextClippingInfo) == 136);

// ---------------------------------------------------------------------------
// Constants

inline constexpr TVec3f XAxis{1, 0, 0};
inline constexpr TVec3f YAxis{0, 1, 0};
inline constexpr TVec3f ZAxis{0, 0, 1};
inline constexpr TVec3f NullVector{0, 0, 0};
inline constexpr TVector4f NullHmgVector{0, 0, 0, 0};
inline constexpr TVector4f WHmgVector{0, 0, 0, 1};
inline constexpr TMat4f IdentityMat4f{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
inline constexpr TMat4f ZeroMat4f{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
inline constexpr TQuatf IdentityQuatf{0, 0, 0, 1};
// Singular-matrix threshold: 1e-40 rounded to single, a denormal.
inline constexpr float EPSILON = 1e-40f;
// Parallel and degenerate threshold.
inline constexpr float EPSILON2 = 1e-30f;

}  // namespace engine
