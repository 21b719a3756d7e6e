// Out-of-line vector and matrix routines: the matrix products (packed four
// wide through the compiler's vector extension, which every x86 target with
// SSE maps onto single instructions), determinants and inversion in double,
// and the array loops.
#include "base/maths/vectorgeometry.h"

namespace engine {
namespace {

typedef float v4f __attribute__((vector_size(16)));

inline v4f Load(const TVector4f& v) {
  // Copying the bytes asks no 16-byte alignment of v and breaks no aliasing rule, but relies on
  // TVector4f being four contiguous floats.
  v4f r;
  std::memcpy(&r, &v, sizeof r);
  return r;
}

inline void Store(TVector4f& v, v4f r) { std::memcpy(&v, &r, sizeof r); }

// v * m: the rows of m weighted by the components of v, summed in order.
inline v4f RowTimes(const TVector4f& v, v4f m0, v4f m1, v4f m2, v4f m3) {
  // Each scalar is spread over all four lanes. The brackets fix the order of the sums, and with it
  // the rounding.
  return ((v.x * m0 + v.y * m1) + v.z * m2) + v.w * m3;
}

inline double Det3(double a1, double a2, double a3, double b1, double b2, double b3, double c1, double c2, double c3) {
  // Expands along the first column (a1, b1, c1).
  return a1 * (b2 * c3 - b3 * c2) - b1 * (a2 * c3 - a3 * c2) + c1 * (a2 * b3 - a3 * b2);
}

// Determinant of the 3x3 minor of m without row r and column c.
double Minor(const TMat4f& m, int r, int c) {
  // The remaining indices stay in ascending order, which the cofactor signs rely on: r = 1 leaves
  // rows 0, 2, 3.
  int rows[3], cols[3];
  for (int i = 0, k = 0; i < 4; ++i)
    if (i != r) rows[k++] = i;
  for (int j = 0, k = 0; j < 4; ++j)
    if (j != c) cols[k++] = j;
  auto e = [&](int i, int j) { return double(m[rows[i]][cols[j]]); };
  return Det3(e(0, 0), e(0, 1), e(0, 2), e(1, 0), e(1, 1), e(1, 2), e(2, 0), e(2, 1), e(2, 2));
}

double Determinant4(const TMat4f& m) {
  // Cofactor expansion along row 0, hence the alternating signs.
  return m[0][0] * Minor(m, 0, 0) - m[0][1] * Minor(m, 0, 1) + m[0][2] * Minor(m, 0, 2) - m[0][3] * Minor(m, 0, 3);
}

// Transposed cofactors in double.
void Adjoint(const TMat4f& m, double adj[4][4]) {
  // The swapped indices do the transposing: for i = 0, j = 1 the negated minor lands in adj[1][0].
  // The product of m and adj is then the determinant times the identity.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) adj[j][i] = ((i + j) & 1 ? -1.0 : 1.0) * Minor(m, i, j);
}

}  // namespace

void Vec3fArrayAddVector(const TVec3f* src, const TVec3f& delta, int32_t count, TVec3f* dest) {
  const TVec3f d = delta;  // delta may lie inside dest
  for (int32_t i = 0; i < count; ++i) {
    dest[i].x = src[i].x + d.x;
    dest[i].y = src[i].y + d.y;
    dest[i].z = src[i].z + d.z;
  }
}

void Vec3fAddTransformedScaled(TVec3f& v, const TVec3f& d, const TMat4f& m, float f) {
  // The transformed vector is complete before v changes, so d may be v itself.
  Vec3fAddScaledInPlace(v, Vec3fTransformDirection(d, m), f);
}

void Vec3fAddTransformedPointScaled(TVec3f& v, const TVec3f& d, const TMat4f& m, float f) {
  // f scales the translation from row 3 as well as the rotated d.
  Vec3fAddScaledInPlace(v, Vec3fTransformPoint(d, m), f);
}

void Vec3fArrayNormalizeInPlace(TVec3f* items, int32_t count) {
  for (int32_t i = 0; i < count; ++i) Vec3fNormalizeInPlace(items[i]);
}

// A matrix holding a non-number is unequal even to itself, unlike in the bitwise Vec3fEquals.
bool Mat4fEquals(const TMat4f& a, const TMat4f& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!(a[i][j] == b[i][j])) return false;
  return true;
}

// Blends element by element, so a mix of two rotations is in general not a rotation.
TMat4f Mat4fLerp(const TMat4f& a, const TMat4f& b, float t) {
  TMat4f r;
  for (int i = 0; i < 4; ++i) {
    const v4f va = Load(a[i]);
    Store(r[i], va + (Load(b[i]) - va) * t);
  }
  return r;
}

void Vec3fArrayLerp(const TVec3f* a, const TVec3f* b, int32_t count, float t, TVec3f* out) {
  for (int32_t i = 0; i < count; ++i) {
    out[i].x = a[i].x + (b[i].x - a[i].x) * t;
    out[i].y = a[i].y + (b[i].y - a[i].y) * t;
    out[i].z = a[i].z + (b[i].z - a[i].z) * t;
  }
}

void Vec4fArrayLerp(const TVector4f* a, const TVector4f* b, int32_t count, float t, TVector4f* out) {
  for (int32_t i = 0; i < count; ++i) {
    // Both inputs are loaded before the store, so out may be a or b.
    const v4f va = Load(a[i]);
    Store(out[i], va + (Load(b[i]) - va) * t);
  }
}

// Expands v - 2 ((v - point) . n) n; the part that does not depend on v becomes row 3. For the
// plane y = 3 with n = (0, 1, 0), a is 3, m[1][1] is -1 and m[3][1] is 6, so y = 5 maps to -5 + 6
// = 1.
TMat4f Mat4fMakeReflection(const TVec3f& point, const TVec3f& n) {
  const float a = Vec3fDot(point, n);
  TMat4f m;
  m[0] = {1 - 2 * n.x * n.x, -2 * n.x * n.y, -2 * n.x * n.z, 0};
  m[1] = {-2 * n.y * n.x, 1 - 2 * n.y * n.y, -2 * n.y * n.z, 0};
  m[2] = {-2 * n.z * n.x, -2 * n.z * n.y, 1 - 2 * n.z * n.z, 0};
  m[3] = {2 * a * n.x, 2 * a * n.y, 2 * a * n.z, 1};
  return m;
}

TMat3f Mat3fFromMat4f(const TMat4f& m) {
  TMat3f r;
  for (int i = 0; i < 3; ++i) r[i] = m[i].xyz();
  return r;
}

TMat4d Mat4fToMat4d(const TMat4f& m) {
  TMat4d r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = m[i][j];
  return r;
}

TMat4f Mat4fMultiply(const TMat4f& a, const TMat4f& b) {
  const v4f b0 = Load(b[0]), b1 = Load(b[1]), b2 = Load(b[2]), b3 = Load(b[3]);
  TMat4f r;
  // Row i of the product is row i of a transformed by b. Building it in r lets callers assign the
  // result to a or b.
  for (int i = 0; i < 4; ++i) Store(r[i], RowTimes(a[i], b0, b1, b2, b3));
  return r;
}

TVector4f Vec4fTransform(const TVector4f& v, const TMat4f& m) {
  TVector4f r;
  Store(r, RowTimes(v, Load(m[0]), Load(m[1]), Load(m[2]), Load(m[3])));
  return r;
}

void Vec3fArrayTransformPoint(const TVec3f* src, const TMat4f& m, int32_t count, TVec3f* out) {
  const TMat4f mm = m;  // m may lie inside out
  for (int32_t i = 0; i < count; ++i) out[i] = Vec3fTransformPoint(src[i], mm);
}

void Mat4fScaleInPlace(TMat4f& m, float f) {
  // Scales all sixteen elements, including the translation row and m[3][3].
  for (int i = 0; i < 4; ++i) Store(m[i], Load(m[i]) * f);
}

void Mat4fTransposeInPlace(TMat4f& m) {
  // Starting j at i + 1 visits each pair once; a full loop would swap every pair back again.
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      const float t = m[i][j];
      m[i][j] = m[j][i];
      m[j][i] = t;
    }
}

void Mat4fTransposeScale3x3(const TMat4f& m, TMat4f& out, float f) {
  const TMat4f src = m;  // out may be m
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[j][i] = src[i][j] * f;
}

float Det3x3(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2, float c3) {
  return static_cast<float>(Det3(a1, a2, a3, b1, b2, b3, c1, c2, c3));
}

float Mat3fDeterminant(const TMat3f& m) {
  return static_cast<float>(m[0][0] * (double(m[1][1]) * m[2][2] - double(m[1][2]) * m[2][1]) -
                            m[0][1] * (double(m[1][0]) * m[2][2] - double(m[1][2]) * m[2][0]) +
                            m[0][2] * (double(m[1][0]) * m[2][1] - double(m[1][1]) * m[2][0]));
}

float Mat4fDeterminant(const TMat4f& m) { return static_cast<float>(Determinant4(m)); }

void Mat4fAdjointInPlace(TMat4f& m) {
  // Each minor reads elements across m, so the whole adjoint is built aside before m is
  // overwritten.
  double adj[4][4];
  Adjoint(m, adj);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = static_cast<float>(adj[i][j]);
}

void Mat4fInvertInPlace(TMat4f& m) {
  // Determinant, adjoint and the division stay in double: a determinant near
  // the singular threshold has a reciprocal far beyond the single range.
  const double det = Determinant4(m);
  // The threshold is absolute, not relative to the size of the elements: a uniform scale of 0.01
  // alone brings the determinant down to about 1e-6. A non-number fails this test and carries on
  // into the result.
  if (std::fabs(det) < double(EPSILON)) {
    m = IdentityMat4f;
    return;
  }
  double adj[4][4];
  Adjoint(m, adj);
  const double inv = 1.0 / det;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = static_cast<float>(adj[i][j] * inv);
}

TMat4f Mat4fInvertAnglePreserving(const TMat4f& m) {
  // s is the squared scale, measured on row 0 alone, so the other rows must have the same length.
  // Transposing and dividing by s inverts both parts: at scale 2, s is 4 and rows of length 2
  // become 0.5 long.
  const double s = SqrLength3d(m[0][0], m[0][1], m[0][2]);
  if (std::fabs(s) < double(EPSILON)) return IdentityMat4f;
  TMat4f r;
  // Mat4fTransposeScale3x3 writes only the upper 3x3, so the fourth column is filled here and row
  // 3 below.
  r[0][3] = r[1][3] = r[2][3] = 0;
  r[3][3] = 1;
  Mat4fTransposeScale3x3(m, r, static_cast<float>(1.0 / s));
  // The new translation is the old one taken through the inverted 3x3 and negated, so r's 3x3 must
  // be finished first. With scale 2 and no rotation, a translation of 6 along x becomes -3.
  for (int j = 0; j < 3; ++j)
    r[3][j] = static_cast<float>(-(double(r[0][j]) * m[3][0] + double(r[1][j]) * m[3][1] + double(r[2][j]) * m[3][2]));
  return r;
}

void Mat4fOrthonormalizeInPlace(TMat4f& m) {
  m[0].w = 0;
  Vec4fNormalizeXYZInPlace(m[0]);
  m[1].w = 0;
  Vec4fNormalizeXYZInPlace(m[1]);
  // Row 1 keeps its direction, and row 0 is rebuilt at right angles to it, so the order of the two
  // products matters. If the rows started 60 degrees apart, rows 2 and 0 end up about 0.866 long.
  m[2] = Vec4fCross(m[0], m[1]);
  m[0] = Vec4fCross(m[1], m[2]);
  m[3] = WHmgVector;
}

TMat4f Mat4fApplyInverseScale(const TMat4f& m, const TVec3f& scale) {
  // Written as a negated test so that a non-number in scale also returns m unchanged.
  if (!(std::fabs(scale.x) > EPSILON && std::fabs(scale.y) > EPSILON && std::fabs(scale.z) > EPSILON)) return m;
  TMat4f r = m;
  // Row 3 is left alone, so the translation survives. Scale (2, 1, 1) halves row 0 only.
  for (int i = 0; i < 3; ++i) Store(r[i], Load(m[i]) * (1.0f / scale[i]));
  return r;
}

}  // namespace engine
