// Vector and matrix routines: the memory layout OpenGL relies on, the
// documented edge cases, and agreement with Eigen over random affine
// matrices.
#include "base/maths/vectorgeometry.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <random>

namespace engine {
namespace {

using RowMat = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;
using RowMatD = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;

void ExpectNear(const TVec3f& got, const TVec3f& want, float tol, const char* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " component " << i;
}

TEST(VectorGeometry, MemoryLayoutIsOpenGLs) {
  // Row 3 holds the translation and is the fourth column of OpenGL's
  // column-major matrix: elements 12, 13, 14.
  const TMat4f t = Mat4fMakeTranslation({1, 2, 3});
  // Index 12 is row 3, column 0, since the rows are stored one after another.
  EXPECT_EQ(t.data()[12], 1);
  EXPECT_EQ(t.data()[13], 2);
  EXPECT_EQ(t.data()[14], 3);
  // Row 2, column 1 is float number 2 * 4 + 1 = 9, hence byte 36, which leaves no room for a
  // header or padding between rows.
  EXPECT_EQ(reinterpret_cast<const char*>(&t[2][1]) - reinterpret_cast<const char*>(&t), 36);
  TVec3f arr[2] = {{1, 2, 3}, {4, 5, 6}};
  // Vectors in an array are packed as three floats each, so float 4 is the second vector's y.
  // Adding a field or alignment to the type would break code that reads such arrays as plain
  // floats.
  EXPECT_EQ(reinterpret_cast<const float*>(arr)[4], 5);
}

TEST(VectorGeometry, DocumentedEdgeCases) {
  const TMat4f move = Mat4fMakeTranslation({1, 2, 3});
  ExpectNear(Vec3fTransformPoint({0, 0, 0}, move), {1, 2, 3}, 0, "point");
  ExpectNear(Vec3fTransformDirection({0, 0, 0}, move), {0, 0, 0}, 0, "direction");

  // a then b: scale by 2, then move; the translation is not scaled.
  const TMat4f scale = Mat4fMakeScale({2, 2, 2});
  // (1, 1, 1) doubles to (2, 2, 2) and then moves to (3, 4, 5). In the other order it moves to (2,
  // 3, 4) first and the doubling includes the offset.
  ExpectNear(Vec3fTransformPoint({1, 1, 1}, Mat4fMultiply(scale, move)), {3, 4, 5}, 0, "scale then move");
  ExpectNear(Vec3fTransformPoint({1, 1, 1}, Mat4fMultiply(move, scale)), {4, 6, 8}, 0, "move then scale");

  const TVec3f n = Vec3fNormalize({3, 0, 4});
  ExpectNear(n, {0.6f, 0, 0.8f}, 1e-7f, "normalize");
  const TVec3f z = Vec3fNormalize({0, 0, 0});
  // There is no fallback for zero length, unlike the quaternion version, so callers must test for
  // it themselves.
  EXPECT_TRUE(std::isnan(z.x) && std::isnan(z.y) && std::isnan(z.z));
  const TVector4f n4 = Vec4fNormalizeXYZ({3, 0, 4, 1});
  EXPECT_NEAR(n4.x, 0.6f, 1e-7f);
  EXPECT_NEAR(n4.z, 0.8f, 1e-7f);
  // The input w of 1 is dropped: the length is taken from x, y and z alone, and the result is a
  // direction.
  EXPECT_EQ(n4.w, 0);

  EXPECT_EQ(Vec4fSubAsDirection({5, 5, 5, 1}, {1, 2, 3, 1}).w, 0);
  // w is the first operand's 7, not the difference 6.
  EXPECT_EQ(Vec4fSubKeepW({5, 5, 5, 7}, {1, 2, 3, 1}).w, 7);

  // This comparison tells 0 from -0, while Vec3fIsZero and Mat4fEquals below treat them as equal.
  EXPECT_FALSE(Vec3fEquals({0, 0, 0}, {-0.0f, 0, 0}));
  EXPECT_TRUE(Vec3fIsZero({-0.0f, 0, 0}));
  TMat4f negZero = IdentityMat4f;
  negZero[1][0] = -0.0f;
  EXPECT_TRUE(Mat4fEquals(IdentityMat4f, negZero));

  TMat4f m = Mat4fMakeTranslation({4, 5, 6});
  // One zero factor leaves the whole matrix unchanged, including the axes that could have been
  // divided.
  EXPECT_TRUE(Mat4fEquals(Mat4fApplyInverseScale(m, {2, 0, 1}), m));
  // Factors that are powers of two divide without rounding, so exact equality can be asked for.
  // Row 3 must keep its translation undivided.
  const TMat4f unscaled = Mat4fApplyInverseScale(Mat4fMultiply(Mat4fMakeScale({2, 4, 8}), m), {2, 4, 8});
  EXPECT_TRUE(Mat4fEquals(unscaled, m));

  // Rows 0 and 1 unit but 60 degrees apart: rows 0 and 2 end at sin 60.
  TMat4f o = IdentityMat4f;
  o[0] = {1, 0, 0, 5};
  o[1] = {0.5f, std::sqrt(3.0f) / 2, 0, 5};
  // The translation and the w values are filled so that clearing them shows. Row 3 is reset as
  // well, so a caller who needs the position must save it first.
  o[3] = {7, 8, 9, 2};
  Mat4fOrthonormalizeInPlace(o);
  EXPECT_NEAR(Vec3fLength(o[0].xyz()), std::sqrt(3.0f) / 2, 1e-6f);
  EXPECT_NEAR(Vec3fLength(o[2].xyz()), std::sqrt(3.0f) / 2, 1e-6f);
  EXPECT_NEAR(Vec3fLength(o[1].xyz()), 1, 1e-6f);
  EXPECT_TRUE(Vec4fEquals(o[3], WHmgVector));
  EXPECT_EQ(o[0].w, 0);

  // Reflection at the plane y = 2 maps (1, 5, 1) to (1, -1, 1).
  ExpectNear(Vec3fTransformPoint({1, 5, 1}, Mat4fMakeReflection({0, 2, 0}, {0, 1, 0})), {1, -1, 1}, 1e-6f,
             "reflection");
  ExpectNear(Vec3fReflect({1, -1, 0}, {0, 1, 0}), {1, 1, 0}, 0, "reflect");
  // Removes the part along the normal, here y = 2, and keeps the rest.
  ExpectNear(Vec3fPerpendicular({1, 2, 3}, {0, 1, 0}), {1, 0, 3}, 0, "perpendicular");
}

TEST(VectorGeometry, InversionSingularThreshold) {
  // Diagonal matrices with the given determinant; the threshold is 1e-40.
  const struct {
    float d;  // determinant = d (the other diagonal entries are 1)
    bool identity;
  } cases[] = {{1e-41f, true}, {-1e-41f, true}, {1e-39f, false}, {-1e-39f, false}, {0, true}, {2, false}};
  for (const auto& c : cases) {
    TMat4f m = IdentityMat4f;
    // A translation is present so that the singular result can be told apart from an untouched
    // input: it must be the full identity.
    m[3] = {1, 2, 3, 1};
    m[1][1] = c.d;
    Mat4fInvertInPlace(m);
    if (c.identity) {
      EXPECT_TRUE(Mat4fEquals(m, IdentityMat4f)) << c.d;
    } else {
      // For d = 1e-39 the reciprocal exceeds the largest float, about 3.4e38, so both sides are
      // infinite and compare equal. For d = 2 this is 0.5 and the next line -1.
      EXPECT_FLOAT_EQ(m[1][1], 1 / c.d) << c.d;
      EXPECT_FLOAT_EQ(m[3][1], -2 / c.d) << c.d;
      EXPECT_FLOAT_EQ(m[3][0], -1) << c.d;
    }
  }
  // 1e-13 on three axes: the reciprocal of the determinant (1e39) leaves
  // the single range, the inverse (1e13 on each axis) does not.
  TMat4f tiny = Mat4fMakeScale({1e-13f, 1e-13f, 1e-13f});
  // The determinant, 1e-39, is above the threshold. Each cofactor is 1e-26, and 1e-26 times 1e39
  // is 1e13, so the reciprocal needs a wider type than float.
  Mat4fInvertInPlace(tiny);
  EXPECT_FLOAT_EQ(tiny[0][0], 1e13f);
  EXPECT_FLOAT_EQ(tiny[2][2], 1e13f);
}

// Random rotation * uniform or non-uniform scale * translation.
TMat4f RandomAffine(std::mt19937& rng, bool uniform) {
  // Scales from 0.5 to 2 keep every matrix well away from singular.
  std::uniform_real_distribution<float> u(-1, 1), s(0.5f, 2), t(-10, 10);
  Eigen::Vector3f axis(u(rng), u(rng), u(rng));
  // A very short axis has no dependable direction to normalise, so X takes its place.
  if (axis.norm() < 1e-3f) axis = Eigen::Vector3f::UnitX();
  const Eigen::Matrix3f rot = Eigen::AngleAxisf(3.14159f * u(rng), axis.normalized()).toRotationMatrix();
  const float s0 = s(rng);
  const Eigen::Vector3f sc = uniform ? Eigen::Vector3f(s0, s0, s0) : Eigen::Vector3f(s0, s(rng), s(rng));
  TMat4f m = IdentityMat4f;
  // Row vectors: the rotation matrix of Eigen's column vectors, transposed.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = sc[i] * rot(j, i);
  m[3] = {t(rng), t(rng), t(rng), 1};
  return m;
}

TEST(VectorGeometry, AgreesWithEigenOnRandomAffineMatrices) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> p(-20, 20);
  // The tolerance is absolute, 1e-5, up to magnitude 1 and relative above it: a wanted 200 allows
  // 2e-3.
  auto near = [](double got, double want) { return std::fabs(got - want) <= 1e-5 * std::max(1.0, std::fabs(want)); };
  for (int n = 0; n < 300; ++n) {
    // Only b gets a uniform scale, on even n, because the cheap inverse further down is valid for
    // nothing else.
    const TMat4f a = RandomAffine(rng, false), b = RandomAffine(rng, n % 2 == 0);
    // The map must be row-major; Eigen's default would read the same memory as the transpose.
    const RowMat ea = Eigen::Map<const RowMat>(a.data()), eb = Eigen::Map<const RowMat>(b.data());

    const TMat4f ab = Mat4fMultiply(a, b);
    const RowMat eab = ea * eb;
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(near(ab.data()[i], eab.data()[i])) << "multiply " << n << " " << i;

    const TVec3f v{p(rng), p(rng), p(rng)};
    const Eigen::RowVector4f ev = Eigen::RowVector4f(v.x, v.y, v.z, 1) * ea;
    const TVec3f tv = Vec3fTransformPoint(v, a);
    const TVector4f tv4 = Vec4fTransform({v.x, v.y, v.z, 1}, a);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(near(tv[i], ev[i])) << "transform point " << n;
      ASSERT_TRUE(near(tv4[i], ev[i])) << "transform vec4 " << n;
    }
    TVec3f batch[1] = {v};
    // Source and destination are the same array, so this also covers in-place use.
    Vec3fArrayTransformPoint(batch, a, 1, batch);
    ASSERT_TRUE(Vec3fEquals(batch[0], tv));

    // The reference is inverted in double, which keeps its own rounding out of the comparison.
    const RowMatD einv = Eigen::Map<const RowMat>(a.data()).cast<double>().inverse();
    TMat4f inv = a;
    Mat4fInvertInPlace(inv);
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(near(inv.data()[i], einv.data()[i])) << "invert " << n << " " << i;
    // The tolerance follows the determinant's size, obtained as 1 over that of the inverse: a
    // determinant of 4 allows 4e-5.
    EXPECT_NEAR(Mat4fDeterminant(a), Eigen::Map<const RowMat>(a.data()).cast<double>().determinant(),
                1e-5 * std::fabs(einv.determinant() == 0 ? 1 : 1 / einv.determinant()));

    // The cheap inverse agrees for rotation + uniform scale + translation.
    if (n % 2 == 0) {
      const TMat4f fast = Mat4fInvertAnglePreserving(b);
      const RowMatD ebinv = eb.cast<double>().inverse();
      for (int i = 0; i < 16; ++i) ASSERT_TRUE(near(fast.data()[i], ebinv.data()[i])) << "angle-preserving " << n;
    }
  }
}

TEST(VectorGeometry, ArrayFormsMatchSingleForms) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> p(-5, 5);
  constexpr int N = 37;  // odd, so no pairing assumption hides a tail
  TVec3f a[N], b[N], out[N], norm[N];
  TVector4f a4[N], b4[N], out4[N];
  for (int i = 0; i < N; ++i) {
    a[i] = {p(rng), p(rng), p(rng)};
    b[i] = {p(rng), p(rng), p(rng)};
    a4[i] = {p(rng), p(rng), p(rng), p(rng)};
    b4[i] = {p(rng), p(rng), p(rng), p(rng)};
    norm[i] = a[i];
  }
  Vec3fArrayLerp(a, b, N, 0.3f, out);
  Vec4fArrayLerp(a4, b4, N, 0.3f, out4);
  Vec3fArrayNormalizeInPlace(norm, N);
  for (int i = 0; i < N; ++i) {
    EXPECT_TRUE(Vec3fEquals(out[i], Vec3fLerp(a[i], b[i], 0.3f)));
    EXPECT_TRUE(Vec4fEquals(out4[i], Vec4fLerp(a4[i], b4[i], 0.3f)));
    EXPECT_TRUE(Vec3fEquals(norm[i], Vec3fNormalize(a[i])));
  }
  // Saved beforehand because the next call overwrites a.
  const TVec3f last = a[N - 1];
  Vec3fArrayAddVector(a, {1, 2, 3}, N, a);  // in place
  EXPECT_TRUE(Vec3fEquals(a[N - 1], Vec3fAdd(last, {1, 2, 3})));
  // With a count of 0 the null output must never be dereferenced.
  Vec3fArrayAddVector(b, {1, 2, 3}, 0, nullptr);  // count 0 touches nothing
}

}  // namespace
}  // namespace engine
