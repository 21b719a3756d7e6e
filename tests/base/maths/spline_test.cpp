// Cubic spline: the documented cases, the single-knot mend, and the natural
// spline's defining properties over random knots.
#include "base/maths/spline.h"

#include <gtest/gtest.h>

#include <random>

namespace engine {
namespace {

TEST(Spline, DocumentedCases) {
  const float line[] = {0, 1};
  const float hump[] = {0, 1, 0};
  const float other[] = {5, 6};
  const std::vector<float> d = SplineSolveDerivatives(std::vector<float>{3, 3}.data(), 2);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_NEAR(d[0], 1, 1e-6f);
  EXPECT_NEAR(d[1], 1, 1e-6f);

  const TCubicSpline two(line, nullptr, other, nullptr, 2);
  const TCubicSpline three(hump, hump, hump, nullptr, 3);
  const TCubicSpline none(line, line, line, nullptr, 0);
  const TCubicSpline single(other, line, nullptr, nullptr, 1);
  const struct {
    const TCubicSpline* s;
    float t;
    TVec3f want;
  } cases[] = {
      {&two, 0.5f, {0.5f, 0, 5.5f}},                          // a straight line; y not given stays 0
      {&two, 0, {0, 0, 5}},          {&two, -1, {-1, 0, 4}},  // the first cubic extended
      {&two, 3, {3, 0, 8}},                                   // the last cubic extended
      {&three, 0, {0, 0, 0}},        {&three, 1, {1, 1, 1}},     {&three, 2, {0, 0, 0}},
      {&none, 0.5f, {0, 0, 0}},  // no knots: zero everywhere
      {&single, -3, {5, 0, 0}},  // one knot: that knot everywhere
      {&single, 0, {5, 0, 0}},       {&single, 0.5f, {5, 0, 0}}, {&single, 7, {5, 0, 0}},
  };
  for (const auto& c : cases) {
    const TVec3f v = c.s->EvaluateVec3f(c.t);
    EXPECT_NEAR(v.x, c.want.x, 2e-6f) << "t = " << c.t;
    EXPECT_NEAR(v.y, c.want.y, 2e-6f) << "t = " << c.t;
    EXPECT_NEAR(v.z, c.want.z, 2e-6f) << "t = " << c.t;
  }
  // t = 1 and t = 2 both use segment 1 of the three-knot spline.
  const TSplineSegments segs = SplineBuildSegments(hump, 3);
  ASSERT_EQ(segs.size(), 2u);
  const TSplineSegment& s1 = segs[1];
  auto at = [&](float t) { return ((s1.cubic * double(t) + s1.quadratic) * t + s1.linear) * t + s1.constant; };
  EXPECT_EQ(SplineEvaluate(segs, 1), static_cast<float>(at(1)));
  EXPECT_EQ(SplineEvaluate(segs, 2), static_cast<float>(at(2)));
  EXPECT_TRUE(SplineBuildSegments(nullptr, 5).empty());
  EXPECT_TRUE(SplineBuildSegments(hump, -2).empty());
  EXPECT_EQ(SplineEvaluate({}, 1), 0);
}

// Through every knot, continuous in value, slope and curvature at the inner
// knots, and straight (zero curvature) at both ends.
TEST(Spline, NaturalSplineProperties) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> p(-10, 10);
  for (int n : {2, 3, 4, 7, 20}) {
    std::vector<float> v(n);
    for (float& x : v) x = p(rng);
    const TSplineSegments segs = SplineBuildSegments(v.data(), n);
    ASSERT_EQ(static_cast<int>(segs.size()), n - 1);
    auto value = [](const TSplineSegment& s, double t) {
      return ((s.cubic * t + s.quadratic) * t + s.linear) * t + s.constant;
    };
    auto slope = [](const TSplineSegment& s, double t) { return (3 * s.cubic * t + 2 * s.quadratic) * t + s.linear; };
    auto curve = [](const TSplineSegment& s, double t) { return 6 * s.cubic * t + 2 * s.quadratic; };
    const double tol = 2e-3 * n;  // the stored polynomial in t loses digits as t grows
    for (int k = 0; k < n; ++k) EXPECT_NEAR(SplineEvaluate(segs, float(k)), v[k], tol) << n << " knot " << k;
    for (int k = 1; k < n - 1; ++k) {
      EXPECT_NEAR(value(segs[k - 1], k), value(segs[k], k), tol) << n << " " << k;
      EXPECT_NEAR(slope(segs[k - 1], k), slope(segs[k], k), tol) << n << " " << k;
      EXPECT_NEAR(curve(segs[k - 1], k), curve(segs[k], k), tol) << n << " " << k;
    }
    EXPECT_NEAR(curve(segs[0], 0), 0, tol) << n;
    EXPECT_NEAR(curve(segs[n - 2], n - 1), 0, tol) << n;
  }
}

}  // namespace
}  // namespace engine
