/*
 * Builds matrices and quaternions from axes, angles and Euler triples, and reads angles back out
 * of a matrix. Euler input passes through QuatFromEuler, QuatFromEulerOrdered, QuatFromAxisAngle
 * and QuatMultiply; Vec3fAngleLerp continues that path through QuatSlerp, QuatToMat4f and
 * Mat4fDecompose. Matrices keep the turned axes in their rows and the translation in row 3, and
 * the signs in the makers and in the decomposition both depend on that. There is no mutable shared
 * state, so calls need no particular order.
 */
#include "base/maths/rotations.h"

#include <cmath>

#include "base/maths/detmath.h"
#include "base/maths/vectorgeometry.h"

namespace engine {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegToRad = 0.017453292519943295;
// These three are rounded to single, and that rounding is part of the results: wider constants can
// change output bits.
constexpr float kTwoPiSingle = 6.2831855f;
constexpr float kRadToDegSingle = 57.29578f;
constexpr float kInv360Single = 0.0027777778f;

// Indexed by the enum value, so the entries must follow the order of TRotationOrder, as must both
// tables below.
const char* const kOrderNames[] = {"roXYZ", "roXZY", "roYXZ", "roYZX", "roZXY", "roZYX"};

// Position (1 to 3) of the X, Y and Z rotations in q1 * (q2 * q3), per order.
constexpr uint8_t kOrderPositions[6][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {3, 1, 2}, {2, 3, 1}, {3, 2, 1}};
// The middle rotation of each order, tested for gimbal lock: 0 = X, 1 = Y, 2 = Z.
constexpr uint8_t kMiddleAxis[6] = {1, 2, 0, 2, 0, 1};

// a brought into [-180, 180] degrees.
float WrapDegrees(float a) {
  // Truncation leaves a remainder with the sign of a, so one correction by 360 is enough: 270
  // becomes -90, while 540 leaves exactly 180 and stays.
  double r = a - std::trunc(double(a) * kInv360Single) * 360.0;
  if (r > 180)
    r -= 360;
  else if (r < -180)
    r += 360;
  return static_cast<float>(r);
}

TVec3f ToFloat(const double v[3]) {
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

}  // namespace

const char* RotationOrderName(TRotationOrder order) { return order <= roZYX ? kOrderNames[order] : ""; }

bool RotationOrderFromName(std::string_view name, TRotationOrder& order) {
  for (int i = 0; i < 6; ++i)
    if (name == kOrderNames[i]) {
      order = static_cast<TRotationOrder>(i);
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------
// Matrices

TMat4f Mat4fMakeRotationX(float sine, float cosine) {
  TMat4f m = ZeroMat4f;
  m[0][0] = 1;
  // The pair is used as given, so both values must belong to one angle for the result to be a
  // rotation.
  m[1][1] = cosine, m[1][2] = sine;
  m[2][1] = -sine, m[2][2] = cosine;
  m[3][3] = 1;
  return m;
}

TMat4f Mat4fMakeRotationY(float sine, float cosine) {
  TMat4f m = ZeroMat4f;
  // A positive turn about Y carries Z to X, which puts the minus in row 0: sine 1 and cosine 0
  // give row 0 = (0, 0, -1) and row 2 = (1, 0, 0).
  m[0][0] = cosine, m[0][2] = -sine;
  m[1][1] = 1;
  m[2][0] = sine, m[2][2] = cosine;
  m[3][3] = 1;
  return m;
}

TMat4f Mat4fMakeRotationZ(float sine, float cosine) {
  TMat4f m = ZeroMat4f;
  m[0][0] = cosine, m[0][1] = sine;
  m[1][0] = -sine, m[1][1] = cosine;
  m[2][2] = 1;
  m[3][3] = 1;
  return m;
}

TMat4f Mat4fMakeRotation(const TVec3f& axis, float angle) {
  const TVec3f n = Vec3fNormalize(axis);
  double s, c;
  DetSinCos(angle, s, c);
  const double t = 1 - c, x = n.x, y = n.y, z = n.z;
  auto f = [](double v) { return static_cast<float>(v); };
  TMat4f m;
  // For the axis (0, 0, 1) this row is (c, -s, 0), equal to Mat4fMakeRotationZ fed with (-s, c),
  // so exchanging the two makers needs the angle negated.
  m[0] = {f(t * x * x + c), f(t * x * y - z * s), f(t * z * x + y * s), 0};
  m[1] = {f(t * x * y + z * s), f(t * y * y + c), f(t * y * z - x * s), 0};
  m[2] = {f(t * z * x - y * s), f(t * y * z + x * s), f(t * z * z + c), 0};
  m[3] = {0, 0, 0, 1};
  return m;
}

TMat4f QuatToMat4f(const TQuatf& q) {
  TQuatf n = q;
  // The terms below hold only for unit length, so a normalised copy is used; a zero q gives the
  // identity matrix.
  QuatNormalizeInPlace(n);
  const double x = n.x, y = n.y, z = n.z, w = n.w;
  const double xx = x * x, xy = x * y, xz = x * z, xw = x * w, yy = y * y, yz = y * z, yw = y * w, zz = z * z,
               zw = z * w;
  auto f = [](double v) { return static_cast<float>(v); };
  TMat4f m;
  // A quarter turn about Z has z = w = 0.7071, so this row becomes (1 - 2 * 0.5, 2 * 0.5, 0) = (0,
  // 1, 0).
  m[0] = {f(1 - 2 * (yy + zz)), f(2 * (xy + zw)), f(2 * (xz - yw)), 0};
  m[1] = {f(2 * (xy - zw)), f(1 - 2 * (xx + zz)), f(2 * (yz + xw)), 0};
  m[2] = {f(2 * (xz + yw)), f(2 * (yz - xw)), f(1 - 2 * (xx + yy)), 0};
  m[3] = {0, 0, 0, 1};
  return m;
}

// ---------------------------------------------------------------------------
// Vector rotations

TVec3f Vec3fRotateX(const TVec3f& v, float angle) {
  double s, c;
  DetSinCos(angle, s, c);
  const double r[3] = {v.x, c * v.y + s * v.z, c * v.z - s * v.y};
  return ToFloat(r);
}

TVec3f Vec3fRotateY(const TVec3f& v, float angle) {
  double s, c;
  DetSinCos(angle, s, c);
  const double r[3] = {c * v.x + s * v.z, v.y, c * v.z - s * v.x};
  return ToFloat(r);
}

// The rotated vector is complete before v is assigned, so the old x is still there when z is
// computed.
void Vec3fRotateYInPlace(TVec3f& v, float angle) { v = Vec3fRotateY(v, angle); }

TVec3f Vec3fRotateZ(const TVec3f& v, float angle) {
  double s, c;
  DetSinCos(angle, s, c);
  // A quarter turn takes (1, 0, 0) to (0, -1, 0), whereas Vec3fRotateY turns the positive way.
  const double r[3] = {c * v.x + s * v.y, c * v.y - s * v.x, v.z};
  return ToFloat(r);
}

TVec3f Vec3fRotateAround(const TVec3f& v, const TVec3f& axis, float angle) {
  return Vec3fTransformPoint(v, Mat4fMakeRotation(axis, angle));
}

void Vec3fRotateAroundInPlace(TVec3f& v, const TVec3f& axis, float angle) { v = Vec3fRotateAround(v, axis, angle); }

TVector4f Vec4fRotateAround(const TVector4f& v, const TVec3f& axis, float angle) {
  // The fourth row and column of this matrix are (0, 0, 0, 1), so it brings in neither translation
  // nor perspective.
  return Vec4fTransform(v, Mat4fMakeRotation(axis, angle));
}

void Vec4fRotateAroundInPlace(TVector4f& v, const TVec3f& axis, float angle) { v = Vec4fRotateAround(v, axis, angle); }

// ---------------------------------------------------------------------------
// Quaternions

float QuatMagnitude(const TQuatf& q) {
  return static_cast<float>(std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w));
}

void QuatNormalizeInPlace(TQuatf& q) {
  const double m = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
  // The negated test also catches a non-number magnitude, which then ends as the identity instead
  // of spreading.
  if (!(m > EPSILON2)) {
    q = IdentityQuatf;
    return;
  }
  const double r = 1.0 / m;
  q = {static_cast<float>(q.x * r), static_cast<float>(q.y * r), static_cast<float>(q.z * r),
       static_cast<float>(q.w * r)};
}

TQuatf QuatMultiply(const TQuatf& a, const TQuatf& b) {
  const double ax = a.x, ay = a.y, az = a.z, aw = a.w, bx = b.x, by = b.y, bz = b.z, bw = b.w;
  // Operand order matters: (1, 0, 0, 0) times (0, 1, 0, 0) gives z = 1, and the swapped product
  // gives z = -1.
  return {static_cast<float>(aw * bx + ax * bw + ay * bz - az * by),
          static_cast<float>(aw * by + ay * bw + az * bx - ax * bz),
          static_cast<float>(aw * bz + az * bw + ax * by - ay * bx),
          static_cast<float>(aw * bw - ax * bx - ay * by - az * bz)};
}

TQuatf QuatFromAxisAngle(const TVec3f& axis, float angleDeg) {
  double s, c;
  // A quaternion stores the half angle: 90 degrees about Z gives z = w = sin 45 = 0.7071.
  DetSinCos(angleDeg * kDegToRad * 0.5, s, c);
  // Dividing by the length here lets axis have any length except zero.
  const double k = s / std::sqrt(SqrLength3d(axis.x, axis.y, axis.z));
  return {static_cast<float>(axis.x * k), static_cast<float>(axis.y * k), static_cast<float>(axis.z * k),
          static_cast<float>(c)};
}

TQuatf QuatFromEulerOrdered(TRotationOrder order, float x, float y, float z) {
  TQuatf q[4];
  // Positions run from 1 to 3, so q[0] stays spare. order is not checked and must be one of the
  // six values.
  const uint8_t* pos = kOrderPositions[order];
  q[pos[0]] = QuatFromAxisAngle(XAxis, x);
  q[pos[1]] = QuatFromAxisAngle(YAxis, y);
  q[pos[2]] = QuatFromAxisAngle(ZAxis, z);
  return QuatMultiply(q[1], QuatMultiply(q[2], q[3]));
}

TQuatf QuatFromEuler(TRotationOrder order, float x, float y, float z) {
  float a[3] = {WrapDegrees(x), WrapDegrees(y), WrapDegrees(z)};
  // A reference into a, so the nudges below change the angle that is passed on.
  float& middle = a[kMiddleAxis[order]];
  if (std::fabs(std::fabs(middle) - 90.0f) > EPSILON2) return QuatFromEulerOrdered(order, a[0], a[1], a[2]);
  const float m = middle;
  // At a lock of 90 the two results are built from 89.999 and 90.001 degrees, and the slerp takes
  // the rotation halfway between them.
  middle = m - 0.001f;
  const TQuatf q1 = QuatFromEulerOrdered(order, a[0], a[1], a[2]);
  middle = m + 0.001f;
  const TQuatf q2 = QuatFromEulerOrdered(order, a[0], a[1], a[2]);
  return QuatSlerp(q1, q2, 0.5f);
}

TQuatf QuatSlerp(const TQuatf& q1, const TQuatf& q2, float t) {
  double b[4] = {q2.x, q2.y, q2.z, q2.w};
  double cosom = q1.x * b[0] + q1.y * b[1] + q1.z * b[2] + q1.w * b[3];
  // q and -q are the same rotation; flipping the copy of q2 makes the blend follow the shorter
  // arc.
  if (cosom < 0) {
    cosom = -cosom;
    for (double& v : b) v = -v;
  }
  double s1, s2;
  // For nearly equal inputs sinom approaches 0 and the division would blow up, so plain linear
  // weights take over. A cosom rounded slightly above 1 goes that way too and never reaches the
  // arc cosine.
  if (1 - cosom > EPSILON2) {
    const double omega = DetArcCos(cosom);
    const double sinom = DetSin(omega);
    s1 = DetSin((1 - double(t)) * omega) / sinom;
    s2 = DetSin(t * omega) / sinom;
  } else {
    s1 = 1 - double(t);
    s2 = t;
  }
  TQuatf r{static_cast<float>(s1 * q1.x + s2 * b[0]), static_cast<float>(s1 * q1.y + s2 * b[1]),
           static_cast<float>(s1 * q1.z + s2 * b[2]), static_cast<float>(s1 * q1.w + s2 * b[3])};
  // Linear weights shorten the result slightly, and rounding affects both branches, so the length
  // is restored here.
  QuatNormalizeInPlace(r);
  return r;
}

// ---------------------------------------------------------------------------
// Angles

float AngleLerp(float start, float stop, float t) {
  // From 3 to -3 the difference is -6, corrected to about 0.283, so t = 0.5 gives about 3.1416.
  // The result is not wrapped: t = 1 gives about 3.283.
  double d = double(stop) - start;
  if (d > kPi)
    d -= kTwoPiSingle;
  else if (d < -kPi)
    d += kTwoPiSingle;
  return static_cast<float>(start + d * t);
}

TVec3f Vec3fAngleLerp(const TVec3f& a, const TVec3f& b, float t) {
  // Equal inputs skip the round trip, which could return a different triple for the same rotation.
  if (Vec3fEquals(a, b)) return a;
  // roZYX applies X first, then Y, then Z, the order whose angles Mat4fDecompose extracts; another
  // order here would return angles that do not match the inputs.
  const TQuatf qa = QuatFromEuler(roZYX, a.x * kRadToDegSingle, a.y * kRadToDegSingle, a.z * kRadToDegSingle);
  const TQuatf qb = QuatFromEuler(roZYX, b.x * kRadToDegSingle, b.y * kRadToDegSingle, b.z * kRadToDegSingle);
  TMat4fDecomposition d;
  if (!Mat4fDecompose(QuatToMat4f(QuatSlerp(qa, qb, t)), d)) return a;
  return d.Rotation;
}

bool Mat4fDecompose(const TMat4f& m, TMat4fDecomposition& d) {
  TMat4f l = m;
  if (l[3][3] == 0) return false;
  const float w = l[3][3];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) l[i][j] = l[i][j] / w;
  // p is the affine part of l: with the last column set to (0, 0, 0, 1), its determinant is that
  // of the upper 3x3.
  TMat4f p = l;
  for (int i = 0; i < 3; ++i) p[i][3] = 0;
  p[3][3] = 1;
  if (Mat4fDeterminant(p) == 0) return false;

  TMat4fDecomposition r;
  if (l[0][3] != 0 || l[1][3] != 0 || l[2][3] != 0) {
    const TVector4f rhs{l[0][3], l[1][3], l[2][3], l[3][3]};
    // The inverse exists because the determinant test above has passed.
    Mat4fInvertInPlace(p);
    Mat4fTransposeInPlace(p);
    r.Perspective = Vec4fTransform(rhs, p);
    for (int i = 0; i < 3; ++i) l[i][3] = 0;
    l[3][3] = 1;
  } else {
    r.Perspective = NullHmgVector;
  }
  r.Translation = l[3].xyz();

  // Gram-Schmidt on the three rows, in double.
  double r0[3], r1[3], r2[3];
  for (int j = 0; j < 3; ++j) r0[j] = l[0][j], r1[j] = l[1][j], r2[j] = l[2][j];
  auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  auto scale = [](double* a, double f) { a[0] *= f, a[1] *= f, a[2] *= f; };
  auto subScaled = [](double* a, const double* b, double f) { a[0] -= b[0] * f, a[1] -= b[1] * f, a[2] -= b[2] * f; };

  // Each row must be made unit length before the next is projected on it. Rows (2, 0, 0) and (1,
  // 3, 0) give sx = 4, a projection of 1, sy = 9 and a final shxy of 1/9.
  double sx = dot(r0, r0);
  scale(r0, 1 / std::sqrt(sx));
  double shxy = dot(r0, r1);
  subScaled(r1, r0, shxy);
  double sy = dot(r1, r1);
  scale(r1, 1 / std::sqrt(sy));
  shxy /= sy;
  double shxz = dot(r0, r2);
  subScaled(r2, r0, shxz);
  double shyz = dot(r1, r2);
  subScaled(r2, r1, shyz);
  double sz = dot(r2, r2);
  scale(r2, 1 / std::sqrt(sz));
  shxz /= sz;
  shyz /= sz;

  const double cross[3] = {r1[1] * r2[2] - r1[2] * r2[1], r1[2] * r2[0] - r1[0] * r2[2], r1[0] * r2[1] - r1[1] * r2[0]};
  // A negative triple product means the rows are mirrored, which no rotation can express. Negating
  // all three rows restores a rotation and the negative scales record the flip: diag(-1, 1, 1)
  // becomes a half turn about X with Scale (-1, -1, -1).
  if (dot(r0, cross) < 0) {
    sx = -sx, sy = -sy, sz = -sz;
    scale(r0, -1), scale(r1, -1), scale(r2, -1);
  }
  r.Scale = {static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz)};
  r.ShearXY = static_cast<float>(shxy);
  r.ShearXZ = static_cast<float>(shxz);
  r.ShearYZ = static_cast<float>(shyz);

  // Rounding can push |r0.z| a hair past 1, which would make the arc sine a
  // non-number; the true value of a unit row cannot exceed 1.
  const double sinY = std::fmax(-1.0, std::fmin(1.0, -r0[2]));
  const double ry = DetArcSin(sinY);
  double rx, rz;
  // Gimbal lock when row 0 lies on the Z axis: X and Z then turn about the
  // same axis, so all of it goes to X. cos(ry) is measured from row 0 itself
  // so that rounding noise in a locked matrix does not pick random angles.
  // Row 1 is then (sin rx * sin ry, cos rx, 0), hence the factor sin ry,
  // without which a lock at -90 degrees would turn X the wrong way.
  if (std::sqrt(r0[0] * r0[0] + r0[1] * r0[1]) > 1e-6) {
    // These entries are sin rx and cos rx, both times cos ry; that factor is positive here, so it
    // cancels in the arc tangent. Row 0 gives rz in the same way.
    rx = DetArcTan2(r1[2], r2[2]);
    rz = DetArcTan2(r0[1], r0[0]);
  } else {
    rx = DetArcTan2(r1[0] * sinY, r1[1]);
    rz = 0;
  }
  r.Rotation = {static_cast<float>(rx), static_cast<float>(ry), static_cast<float>(rz)};
  // Written only now, so both early returns leave the caller's d untouched.
  d = r;
  return true;
}

}  // namespace engine
