// Bounding boxes and spheres: the documented edge cases as a table, corner
// orders, and the corner-box ray test against a slab test.
#include "base/maths/bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"

namespace engine {
namespace {

// Checks the bounding-volume functions in two ways: against hand-computed cases held in a table,
// and against simpler reference calculations on generated input. Each table case returns a bool,
// and one loop reports it under the case's name. The corner-box ray test is then compared with a
// slab calculation done in double, and the in-place box transforms with a direct gathering of
// eight transformed corners. The generators have fixed seeds, so a reported index leads back to
// the same input on the next run.
bool Near(const TVec3f& a, const TVec3f& b, float tol = 1e-6f) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// Shared by the cases and const, so those that call an in-place function such as AxisBoxScale work
// on a copy.
const TAxisBox kUnit{{0, 0, 0}, {1, 1, 1}};

TEST(Bounds, DocumentedEdgeCases) {
  const struct {
    const char* what;
    // The checks inside a case are joined with &&, so a failure names the case but not the term
    // that broke.
    std::function<bool()> holds;
  } cases[] = {
      {"boxes sharing a face intersect but are apart for containment",
       [] {
         // The boxes have just the plane x = 1 in common. Touching is enough for the intersection
         // test, but containment does not count it as ctPartial.
         const TAxisBox next{{1, 0, 0}, {2, 1, 1}};
         return AxisBoxesIntersect(kUnit, next) && AxisBoxContainsBox(kUnit, next) == ctApart;
       }},
      {"a box contains itself", [] { return AxisBoxContainsBox(kUnit, kUnit) == ctContains; }},
      {"partial overlap",
       [] {
         return AxisBoxContainsBox(kUnit, {{0.5f, 0.5f, 0.5f}, {2, 2, 2}}) == ctPartial;
       }},
      {"separate boxes",
       [] {
         return !AxisBoxesIntersect(kUnit, {{0, 3, 0}, {1, 4, 1}});
       }},
      {"unit box in a sphere of radius 1 is inside",
       [] {
         // The corners lie sqrt(0.75) = 0.866 from the center, so a radius of 1 reaches past them.
         return SphereContainsAxisBox({{0, 0, 0}, 1}, {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}) == ctContains;
       }},
      {"unit box in a sphere of radius 0.8 is partial",
       [] {
         // A radius of 0.8 falls short of the corners at 0.866 but passes the face centers at 0.5.
         return SphereContainsAxisBox({{0, 0, 0}, 0.8f}, {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}) == ctPartial;
       }},
      {"box 3 units from a unit sphere is apart",
       [] {
         return SphereContainsAxisBox({{0, 0, 0}, 1}, {{4, 0, 0}, {5, 1, 1}}) == ctApart;
       }},
      {"box contains a sphere / partly",
       [] {
         const TAxisBox big{{-5, -5, -5}, {5, 5, 5}};
         // On x the second sphere spans 3.5 .. 5.5 and crosses the face at 5; the third spans 6 ..
         // 8 and clears it.
         return AxisBoxContainsSphere(big, {{0, 0, 0}, 1}) == ctContains &&
                AxisBoxContainsSphere(big, {{4.5f, 0, 0}, 1}) == ctPartial &&
                AxisBoxContainsSphere(big, {{7, 0, 0}, 1}) == ctApart;
       }},
      {"45 degrees about Y widens x and z to sqrt 2",
       [] {
         TAxisBox b{{-1, -1, -1}, {1, 1, 1}};
         // The angle is a quarter of pi. A corner with |x| = |z| = 1 can reach cos + sin = 1.414
         // on either axis, and y is untouched by a turn about Y.
         AxisBoxTransform(b, Mat4fMakeRotation(YAxis, 0.78539819f));
         const float r2 = std::sqrt(2.0f);
         return Near(b.min, {-r2, -1, -r2}, 1e-5f) && Near(b.max, {r2, 1, r2}, 1e-5f);
       }},
      {"transform applies translation, directions do not",
       [] {
         TAxisBox a = kUnit, b = kUnit;
         const TMat4f m = Mat4fMakeTranslation({10, 0, 0});
         AxisBoxTransform(a, m);
         AxisBoxTransformDirections(b, m);
         return Near(a.min, {10, 0, 0}) && Near(a.max, {11, 1, 1}) && Near(b.min, kUnit.min) && Near(b.max, kUnit.max);
       }},
      {"half extents take absolute values",
       [] {
         const TAxisBox b = AxisBoxFromHalfExtents({-2, 1, 0});
         return Vec3fEquals(b.max, {2, 1, 0}) && b.min.x == -2 && b.min.y == -1 && b.min.z == 0;
       }},
      {"negative scale swaps min and max without repair",
       [] {
         // On x, min becomes 0 * -2 = -0 and max 1 * -2 = -2, so the box ends up inverted. Code
         // that needs min <= max has to reorder it after a negative scale.
         TAxisBox b = kUnit;
         AxisBoxScale(b, {-2, 1, 3});
         return Vec3fEquals(b.min, {-0.0f, 0, 0}) && Vec3fEquals(b.max, {-2, 1, 3});
       }},
      {"include grows, offset moves, sphere box",
       [] {
         TAxisBox b = kUnit;
         AxisBoxIncludePoint(b, {-1, 0.5f, 3});
         // After the point the box is (-1, 0, 0) .. (1, 1, 3); this box lowers min.y to -2. The
         // offset by 1 then gives (0, -1, 1) .. (2, 2, 4), and its fourth component, 99, must have
         // no effect.
         AxisBoxInclude(b, {{0, -2, 0}, {0, 0, 0}});
         AxisBoxOffset(b, {1, 1, 1, 99});
         const TAxisBox s = BoundingSphereToAxisBox({{1, 2, 3}, 2});
         return Vec3fEquals(b.min, {0, -1, 1}) && Vec3fEquals(b.max, {2, 2, 4}) && Vec3fEquals(s.min, {-1, 0, 1}) &&
                Vec3fEquals(s.max, {3, 4, 5});
       }},
      {"clamp a point into a box",
       [] {
         return Vec3fEquals(ClampPointToAxisBox({-1, 0.5f, 7}, kUnit), {0, 0.5f, 1});
       }},
      {"binary corner order",
       [] {
         TAxisBoxCorners c;
         AxisBoxToCorners({{1, 2, 3}, {4, 5, 6}}, c);
         // The index reads as bits: 4 picks the upper x, 2 the upper y and 1 the upper z. Corner 1
         // is therefore (1, 2, 6) and corner 4 is (4, 2, 3).
         return Vec3fEquals(c[0], {1, 2, 3}) && Vec3fEquals(c[1], {1, 2, 6}) && Vec3fEquals(c[2], {1, 5, 3}) &&
                Vec3fEquals(c[4], {4, 2, 3}) && Vec3fEquals(c[7], {4, 5, 6});
       }},
      {"face corner order, w = 1, and back to the box",
       [] {
         TAxisBoxCornersHmg c;
         const TAxisBox box{{1, 2, 3}, {4, 5, 6}};
         AxisBoxToCornersHmg(box, c);
         // Corners 0 to 3 lie on the upper x face and 4 to 7 on the lower one, both going round y
         // and z in the same order. This differs from the binary order of AxisBoxToCorners, so
         // indices cannot be carried from one to the other.
         const TVector4f want[8] = {{4, 5, 6, 1}, {4, 2, 6, 1}, {4, 2, 3, 1}, {4, 5, 3, 1},
                                    {1, 5, 6, 1}, {1, 2, 6, 1}, {1, 2, 3, 1}, {1, 5, 3, 1}};
         for (int k = 0; k < 8; ++k)
           if (!Vec4fEquals(c[k], want[k])) return false;
         const TAxisBox back = AxisBoxFromCorners(c);
         TAxisBoxCornersHmg h;
         BoxCornersFromHalfExtents({1, 2, 3}, h);
         // Corner 6 is the one with the lowest x, y and z, hence the negated half extents.
         return Vec3fEquals(back.min, box.min) && Vec3fEquals(back.max, box.max) && Vec4fEquals(h[6], {-1, -2, -3, 1});
       }},
      {"ray starting inside the box hits",
       [] {
         TAxisBoxCornersHmg c;
         AxisBoxToCornersHmg(kUnit, c);
         // The third argument is a point the ray passes through, not a direction. With the start
         // inside, only the exit can be found, and that has to count as a hit.
         return RayIntersectsCornerBox(c, {0.5f, 0.5f, 0.5f, 1}, {0.7f, 0.6f, 0.5f, 1});
       }},
      {"ray pointing away from a box behind it misses",
       [] {
         TAxisBoxCornersHmg c;
         AxisBoxToCornersHmg(kUnit, c);
         return !RayIntersectsCornerBox(c, {3, 0.5f, 0.5f, 1}, {4, 0.5f, 0.5f, 1});
       }},
      {"ray hits a box beyond its through point",
       [] {
         TAxisBoxCornersHmg c;
         AxisBoxToCornersHmg(kUnit, c);
         // The ray reaches x = -4 at its through point and the box begins at x = 0, so the through
         // point must not end the ray.
         return RayIntersectsCornerBox(c, {-5, 0.5f, 0.5f, 1}, {-4, 0.5f, 0.5f, 1});
       }},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.holds()) << c.what;
}

// The twelve-triangle ray test agrees with a slab test on random rays.
TEST(Bounds, CornerBoxRayAgreesWithSlabTest) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> p(-3, 3);
  const TAxisBox box{{-1, -0.5f, -0.25f}, {1, 0.5f, 0.75f}};
  TAxisBoxCornersHmg c;
  AxisBoxToCornersHmg(box, c);
  int hits = 0;
  for (int n = 0; n < 2000; ++n) {
    const TVec3f s{p(rng), p(rng), p(rng)}, t{p(rng), p(rng), p(rng)};
    // With unit length, t0 and t1 below are distances along the ray, which makes the grazing
    // tolerance a length too.
    const TVec3f d = Vec3fNormalize(Vec3fSub(t, s));
    // Starting at 0 discards crossings behind the ray start, and 1e30 stands for no far end.
    double t0 = 0, t1 = 1e30;
    for (int i = 0; i < 3; ++i) {
      // Entry and exit of the slab between two opposite faces. With s.x = -3 and d.x = 0.5, the
      // faces at -1 and 1 give 4 and 8. For a negative d the two swap, which the fmin and fmax
      // below put right.
      const double a = (box.min[i] - s[i]) / double(d[i]), b = (box.max[i] - s[i]) / double(d[i]);
      t0 = std::fmax(t0, std::fmin(a, b));
      t1 = std::fmin(t1, std::fmax(a, b));
    }
    if (std::fabs(t1 - t0) < 1e-4) continue;  // grazing an edge: either answer is fair
    const bool want = t0 < t1;
    hits += want;
    EXPECT_EQ(RayIntersectsCornerBox(c, Vec4fPointFromVec3f(s), Vec4fPointFromVec3f(t)), want) << n;
  }
  // Guards against agreement that means nothing because nearly all rays missed.
  EXPECT_GT(hits, 100);
}

// The boxes of turned corners match, bit for bit, those of the eight
// corners each put through the point or direction transform and gathered
// in corner order (corner 0 first, each later one widening the box only
// where it lies strictly beyond). The cases hold signed zeros, whose ties
// keep the first corner's sign, inverted and empty boxes, infinities and a
// not-a-number, and turned, scaled and moved matrices at random.
TEST(Bounds, TurnedBoxesMatchTheirTransformedCorners) {
  auto reference = [](TAxisBox box, const TMat4f& m, bool translate) {
    TAxisBoxCorners c;
    AxisBoxToCorners(box, c);
    auto at = [&](int k) { return translate ? Vec3fTransformPoint(c[k], m) : Vec3fTransformDirection(c[k], m); };
    const TVec3f first = at(0);
    box = {first, first};
    for (int k = 1; k < 8; ++k) {
      const TVec3f p = at(k);
      // Not-a-number compares false, so one in corner 0 stays in the result and one in a later
      // corner is passed over.
      for (int i = 0; i < 3; ++i) {
        if (p[i] < box.min[i]) box.min[i] = p[i];
        if (p[i] > box.max[i]) box.max[i] = p[i];
      }
    }
    return box;
  };
  // Compares bytes because == would call 0 and -0 equal and a not-a-number different from itself.
  auto same = [](const TAxisBox& a, const TAxisBox& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<TAxisBox> boxes = {
      {{-1, -2, -3}, {4, 5, 6}}, {{0, -0.0f, 0}, {-0.0f, 0, 0}},          {{-0.0f, -1, -0.0f}, {1, -0.0f, 2}},
      {{3, 3, 3}, {-3, -3, -3}}, {{inf, inf, inf}, {-inf, -inf, -inf}},   {{-inf, 0, 1}, {inf, 0, 2}},
      {{nan, 0, 0}, {1, 1, 1}},  {{-3e38f, -1, 2e38f}, {3e38f, 1, 3e38f}}};
  // The zero scale turns infinite coordinates into not-a-number and finite ones into signed zeros.
  std::vector<TMat4f> matrices = {Mat4fMakeRotation(YAxis, 0.78539819f),
                                  Mat4fMakeScaleTranslation({-2, 0, 3}, {10, -0.0f, 5}),
                                  Mat4fMakeTranslation({-0.0f, 0, 1e-30f}), Mat4fMakeScale({0, 0, 0})};
  std::mt19937 random(84);
  std::uniform_real_distribution<float> value(-50, 50);
  for (int n = 0; n < 200; ++n) {
    TMat4f m;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) m[r][c] = value(random);
    matrices.push_back(m);
    // The two points are not sorted, so about seven in eight of these boxes are inverted on at
    // least one axis.
    const TVec3f a{value(random), value(random), value(random)}, b{value(random), value(random), value(random)};
    boxes.push_back({a, b});
  }
  int differing = 0;
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = 0; j < matrices.size(); ++j)
      for (bool translate : {false, true}) {
        // Works on a copy, since the transforms overwrite their argument and the reference needs
        // the box as it was.
        TAxisBox box = boxes[i];
        if (translate)
          AxisBoxTransform(box, matrices[j]);
        else
          AxisBoxTransformDirections(box, matrices[j]);
        // && evaluates the increment for mismatches alone, so differing counts them all while just
        // the first five are printed out of 208 * 204 * 2 combinations.
        if (!same(box, reference(boxes[i], matrices[j], translate)) && differing++ < 5)
          ADD_FAILURE() << "box " << i << ", matrix " << j << (translate ? ", moved" : ", turned");
      }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace engine
