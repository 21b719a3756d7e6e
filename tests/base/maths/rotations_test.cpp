// Rotations, quaternions and angles: the documented senses and edge cases as
// one table, and the decomposition round trip.
#include "base/maths/rotations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "base/maths/vectorgeometry.h"

namespace engine {
namespace {

// This is pi/2 rounded to a float, so its cosine is about -4e-8 rather than 0. Results computed
// from it therefore get a tolerance of 1e-6, while the cases that pass sine and cosine as 1 and 0
// are compared with tolerance 0.
constexpr float kHalfPi = 1.5707964f;

bool Near(const TVec3f& a, const TVec3f& b, float tol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// Looks only at the upper 3x3 part. Matrices are compared because different Euler triples, and
// also q and -q, can stand for one rotation.
bool SameRotation(const TMat4f& a, const TMat4f& b, float tol) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (std::fabs(a[i][j] - b[i][j]) > tol) return false;
  return true;
}

// No tolerance, and q differs from -q here although both are the same rotation. It suits the cases
// where two calls must give identical results.
bool QuatBitsEqual(const TQuatf& a, const TQuatf& b) { return Vec4fEquals({a.x, a.y, a.z, a.w}, {b.x, b.y, b.z, b.w}); }

TEST(Rotations, SensesAndEdgeCases) {
  const TQuatf q = QuatFromAxisAngle({1, 2, 3}, 40);
  const struct {
    const char* what;
    // Some rows capture q by reference, which a plain function pointer could not hold.
    std::function<bool()> holds;
  } cases[] = {
      {"RotateY turns +a",
       [] {
         // X goes to -Z, the same sense as the matrix below that takes Z to X. The X and Z vector
         // helpers turn against their matrices, so swapping a helper for a matrix reverses the
         // turn on those two axes.
         return Near(Vec3fRotateY({1, 0, 0}, kHalfPi), {0, 0, -1}, 1e-6f);
       }},
      {"RotateZ turns -a",
       [] {
         return Near(Vec3fRotateZ({1, 0, 0}, kHalfPi), {0, -1, 0}, 1e-6f);
       }},
      {"RotateX turns -a",
       [] {
         return Near(Vec3fRotateX({0, 1, 0}, kHalfPi), {0, 0, -1}, 1e-6f);
       }},
      {"RotateAround Z turns -a",
       [] {
         return Near(Vec3fRotateAround({1, 0, 0}, ZAxis, kHalfPi), {0, -1, 0}, 1e-6f);
       }},
      {"RotateAround normalises the axis",
       [] {
         return Near(Vec3fRotateAround({1, 0, 0}, {0, 0, 5}, kHalfPi), {0, -1, 0}, 1e-6f);
       }},
      {"MakeRotationZ(sin, cos) turns +a",
       [] {
         // The sine comes first, so (1, 0) means 90 degrees.
         return Near(Vec3fTransformPoint({1, 0, 0}, Mat4fMakeRotationZ(1, 0)), {0, 1, 0}, 0);
       }},
      {"MakeRotationX(sin, cos) turns +a",
       [] {
         return Near(Vec3fTransformPoint({0, 1, 0}, Mat4fMakeRotationX(1, 0)), {0, 0, 1}, 0);
       }},
      {"MakeRotationY(sin, cos) turns +a",
       [] {
         return Near(Vec3fTransformPoint({0, 0, 1}, Mat4fMakeRotationY(1, 0)), {1, 0, 0}, 0);
       }},
      {"quaternion of 90 about Z turns +a",
       [] {
         // The quaternion builder takes degrees, unlike the vector helpers above, which take
         // radians.
         return Near(Vec3fTransformPoint({1, 0, 0}, QuatToMat4f(QuatFromAxisAngle(ZAxis, 90))), {0, 1, 0}, 1e-6f);
       }},
      {"Vec4fRotateAround keeps w",
       [] {
         return Vec4fRotateAround({1, 0, 0, 0}, YAxis, 1).w == 0;
       }},
      {"normalising a zero quaternion gives the identity",
       [] {
         TQuatf z{0, 0, 0, 0};
         QuatNormalizeInPlace(z);
         return QuatBitsEqual(z, IdentityQuatf);
       }},
      {"product order: matrix of a*b applies b first",
       [] {
         const TQuatf a = QuatFromAxisAngle(XAxis, 90), b = QuatFromAxisAngle(ZAxis, 90);
         // With row vectors the left matrix acts first, so the operands stand in reverse order to
         // the quaternion product. Traced: b takes X to Y, then a takes Y to Z; with a first, X
         // would end at Y.
         const TMat4f m = Mat4fMultiply(QuatToMat4f(b), QuatToMat4f(a));
         return SameRotation(QuatToMat4f(QuatMultiply(a, b)), m, 1e-6f);
       }},
      {"slerp endpoints",
       [&] {
         const TQuatf p = QuatFromAxisAngle({0, 1, 1}, 100);
         // The dot product of q and p is positive, so neither end is negated for the short way and
         // t = 1 gives p itself, not -p.
         return Near(QuatSlerp(q, p, 0).imag(), q.imag(), 1e-6f) && Near(QuatSlerp(q, p, 1).imag(), p.imag(), 1e-6f);
       }},
      {"slerp of q and -q takes the short way to q",
       [&] {
         // Blending q with -q unflipped would cancel to zero at the middle. Negating one end first
         // makes both ends q, so the result is q.
         const TQuatf r = QuatSlerp(q, {-q.x, -q.y, -q.z, -q.w}, 0.5f);
         return Near(r.imag(), q.imag(), 1e-6f) && std::fabs(r.w - q.w) < 1e-6f;
       }},
      {"slerp halfway is the half angle",
       [] {
         const TQuatf h = QuatSlerp(IdentityQuatf, QuatFromAxisAngle(ZAxis, 90), 0.5f);
         const TQuatf want = QuatFromAxisAngle(ZAxis, 45);
         return Near(h.imag(), want.imag(), 1e-6f) && std::fabs(h.w - want.w) < 1e-6f;
       }},
      {"AngleLerp crosses +-pi the short way",
       [] { return std::fabs(AngleLerp(3, -3, 0.5f) - (3 + 0.14159f)) < 1e-4f; }},
      {"AngleLerp without wrap", [] { return AngleLerp(1, 2, 0.25f) == 1.25f; }},
      {"AngleLerp corrects once only (inputs not wrapped)",
       [] { return std::fabs(AngleLerp(0, 20, 1) - (20 - 6.2831855f)) < 1e-5f; }},
      {"gimbal Euler: 90 in the middle blends both sides",
       [] {
         const TQuatf g = QuatFromEuler(roXYZ, 10, 90, 20);
         // Because the comparison is exact, the offset of 0.001 degrees, the order of the two ends
         // and the weight of 0.5 are all fixed by this case.
         const TQuatf want = QuatSlerp(QuatFromEulerOrdered(roXYZ, 10, 89.999f, 20),
                                       QuatFromEulerOrdered(roXYZ, 10, 90.001f, 20), 0.5f);
         return QuatBitsEqual(g, want);
       }},
      {"gimbal Euler: 270 wraps to -90 and takes the same path",
       [] { return QuatBitsEqual(QuatFromEuler(roXYZ, 10, 270, 20), QuatFromEuler(roXYZ, 10, -90, 20)); }},
      {"gimbal test uses each order's middle axis",
       [] {
         // In roYXZ the middle angle is x, so x = 90 is blended. The same angles in roXYZ have y =
         // 10 in the middle and must equal the plain ordered product.
         const TQuatf g = QuatFromEuler(roYXZ, 90, 10, 20);
         const TQuatf want = QuatSlerp(QuatFromEulerOrdered(roYXZ, 89.999f, 10, 20),
                                       QuatFromEulerOrdered(roYXZ, 90.001f, 10, 20), 0.5f);
         return QuatBitsEqual(g, want) &&
                QuatBitsEqual(QuatFromEuler(roXYZ, 90, 10, 20), QuatFromEulerOrdered(roXYZ, 90, 10, 20));
       }},
      {"Euler wrap outside gimbal: 370 is 10",
       [] { return QuatBitsEqual(QuatFromEuler(roZYX, 370, -350, 725), QuatFromEuler(roZYX, 10, 10, 5)); }},
      {"roZYX applies X first",
       [] {
         // With Z first, Y would go to -X and stay there under the X turn, giving (-1, 0, 0)
         // instead.
         const TMat4f m = QuatToMat4f(QuatFromEulerOrdered(roZYX, 90, 0, 90));
         // X by 90 takes Y to Z; Z by 90 then leaves Z alone.
         return Near(Vec3fTransformPoint({0, 1, 0}, m), {0, 0, 1}, 1e-6f);
       }},
      {"decompose refuses m[3][3] = 0",
       [] {
         TMat4f m = IdentityMat4f;
         m[3][3] = 0;
         TMat4fDecomposition d{};
         // A marker value: a refused matrix must leave this field as the caller set it.
         d.ShearXY = 42;
         return !Mat4fDecompose(m, d) && d.ShearXY == 42;
       }},
      {"decompose refuses a singular matrix",
       [] {
         TMat4fDecomposition d;
         return !Mat4fDecompose(Mat4fMakeScale({1, 0, 1}), d);
       }},
      {"decompose reads translation and squared scale",
       [] {
         TMat4fDecomposition d;
         // Scaling first leaves the translation at (5, 6, 7). Scale comes back as squares, 4, 9
         // and 16, so a caller who needs the factors has to take roots.
         const TMat4f m = Mat4fMultiply(Mat4fMakeScale({2, 3, 4}), Mat4fMakeTranslation({5, 6, 7}));
         return Mat4fDecompose(m, d) && Near(d.Translation, {5, 6, 7}, 0) && Near(d.Scale, {4, 9, 16}, 1e-5f) &&
                Near(d.Rotation, {0, 0, 0}, 1e-7f) && Vec4fEquals(d.Perspective, NullHmgVector);
       }},
      {"angle lerp at t = 0 keeps a's rotation",
       [] {
         const TVec3f a{0.3f, -0.7f, 1.1f}, b{-0.2f, 0.4f, 2.0f};
         const TVec3f r = Vec3fAngleLerp(a, b, 0);
         auto mat = [](const TVec3f& e) {
           // The triples are in radians and the Euler builder wants degrees, so 0.3 becomes about
           // 17.19.
           return QuatToMat4f(QuatFromEuler(roZYX, e.x * 57.29578f, e.y * 57.29578f, e.z * 57.29578f));
         };
         return SameRotation(mat(r), mat(a), 1e-5f);
       }},
      {"angle lerp of equal triples returns them",
       [] {
         // These angles lie beyond pi, so a trip through a rotation and back would not be expected
         // to return 7, 8 and 9. Exact equality requires equal triples to come back unchanged.
         const TVec3f a{7, 8, 9};
         return Vec3fEquals(Vec3fAngleLerp(a, a, 0.5f), a);
       }},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.holds()) << c.what;
}

// A pure rotation decomposes into angles that, fed back through the Euler
// quaternion that Vec3fAngleLerp uses, rebuild the same matrix; includes
// middle angles at and near the gimbal lock.
TEST(Rotations, DecomposeRebuildsRotation) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> deg(-180, 180);
  auto fromDegrees = [](float x, float y, float z) { return QuatToMat4f(QuatFromEulerOrdered(roZYX, x, y, z)); };
  std::vector<TVec3f> angles = {{30, 90, 40}, {30, -90, 40}, {0, 89.99f, 0}, {120, 0, -170}};
  // Halving the middle angle keeps it within -90 to 90, which with full outer ranges still covers
  // all orientations.
  for (int i = 0; i < 200; ++i) angles.push_back({deg(rng), deg(rng) / 2, deg(rng)});
  for (const TVec3f& a : angles) {
    // The matrices are compared, not the angles: at y = 90 only x - z matters, so (30, 90, 40) and
    // (-10, 90, 0) build the same rotation.
    const TMat4f m = fromDegrees(a.x, a.y, a.z);
    TMat4fDecomposition d;
    // Must stop the test on failure, since d would otherwise be read without having been filled.
    ASSERT_TRUE(Mat4fDecompose(m, d));
    const TMat4f back = fromDegrees(d.Rotation.x * 57.29578f, d.Rotation.y * 57.29578f, d.Rotation.z * 57.29578f);
    EXPECT_TRUE(SameRotation(back, m, 2e-4f)) << a.x << " " << a.y << " " << a.z;
  }
}

TEST(Rotations, RotationOrderNames) {
  for (int i = roXYZ; i <= roZYX; ++i) {
    TRotationOrder o = roXYZ;
    ASSERT_TRUE(RotationOrderFromName(RotationOrderName(TRotationOrder(i)), o));
    EXPECT_EQ(o, i);
  }
  // Starts away from the first enumerator, so a failed lookup that wrote a default of roXYZ would
  // show.
  TRotationOrder o = roYZX;
  EXPECT_FALSE(RotationOrderFromName("roxyz", o));
  EXPECT_EQ(o, roYZX);
}

}  // namespace
}  // namespace engine
