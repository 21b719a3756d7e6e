// The engine's own transcendental functions against long double libm.
#include "base/detmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace engine {
namespace {

// Error of got against the reference in units of the last place of the
// double nearest to the reference.
double UlpError(double got, long double ref) {
  const double r = static_cast<double>(ref);
  // The gap is measured upward from |r|, so both signs get the same unit: for r = 1 or -1 it is
  // 2^-52. At r = 0 it is the smallest subnormal, so only a result extremely close to zero passes.
  const double ulp = std::nextafter(std::fabs(r), INFINITY) - std::fabs(r);
  // Subtracting in long double keeps the reference bits that rounding to r dropped, so fractions
  // of a unit show.
  return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / ulp);
}

struct Range {
  const char* name;
  double (*fn)(double);
  long double (*ref)(long double);
  double lo, hi;
  double maxUlp;
};

TEST(DetMath, AgreesWithLongDoubleReference) {
  // The tan range stops short of the poles at ±pi/2, about 1.5708. The asin and acos ranges stop
  // short of ±1, where SpecialValues checks exact results.
  const Range ranges[] = {
      {"sin small", DetSin, sinl, -0.8, 0.8, 1.0},    {"sin", DetSin, sinl, -100, 100, 1.0},
      {"sin large", DetSin, sinl, -1e6, 1e6, 1.0},    {"cos", DetCos, cosl, -100, 100, 1.0},
      {"cos large", DetCos, cosl, -1e6, 1e6, 1.0},    {"tan", DetTan, tanl, -1.5, 1.5, 2.0},
      {"atan", DetArcTan, atanl, -10, 10, 1.0},       {"atan wide", DetArcTan, atanl, -1e8, 1e8, 1.0},
      {"asin", DetArcSin, asinl, -0.999, 0.999, 2.0}, {"acos", DetArcCos, acosl, -0.999, 0.999, 2.0},
  };
  // The fixed seed repeats the same draws each run. All rows share one generator, so inserting a
  // row shifts the samples of those after it.
  std::mt19937 rng(1234);
  for (const Range& r : ranges) {
    std::uniform_real_distribution<double> dist(r.lo, r.hi);
    double worst = 0, worstX = 0;
    for (int i = 0; i < 20000; ++i) {
      const double x = dist(rng);
      const double e = UlpError(r.fn(x), r.ref(x));
      if (e > worst) worst = e, worstX = x;
    }
    // One check per range reports only the worst sample and its argument, instead of up to 20000
    // failures.
    EXPECT_LE(worst, r.maxUlp) << r.name << " at x = " << worstX;
  }
}

TEST(DetMath, ArcTan2Quadrants) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> dist(-50, 50);
  double worst = 0;
  for (int i = 0; i < 20000; ++i) {
    const double y = dist(rng), x = dist(rng);
    worst = std::max(worst, UlpError(DetArcTan2(y, x), atan2l(y, x)));
  }
  EXPECT_LE(worst, 2.0);  // y / x is rounded once before the arc tangent
  // On the axes the sign of a zero picks the result: y = -0.0 with x = -1 gives -pi, while +0.0
  // gives pi.
  const struct {
    double y, x, want;
  } exact[] = {{0.0, 1.0, 0.0},           {-0.0, 1.0, -0.0},      {0.0, -1.0, M_PI},     {-0.0, -1.0, -M_PI},
               {1.0, 0.0, M_PI / 2},      {-1.0, 0.0, -M_PI / 2}, {1.0, 1.0, M_PI / 4},  {1.0, -1.0, 3 * M_PI / 4},
               {INFINITY, 1.0, M_PI / 2}, {1.0, -INFINITY, M_PI}, {-1.0, INFINITY, -0.0}};
  for (const auto& c : exact) {
    const double got = DetArcTan2(c.y, c.x);
    EXPECT_EQ(got, c.want) << c.y << ", " << c.x;
    // 0.0 == -0.0 holds, so the equality above cannot tell the zeros apart.
    EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.y << ", " << c.x;
  }
}

TEST(DetMath, SpecialValues) {
  // NaN never equals itself, hence isnan rather than EXPECT_EQ.
  EXPECT_TRUE(std::isnan(DetSin(INFINITY)));
  EXPECT_TRUE(std::isnan(DetCos(NAN)));
  EXPECT_TRUE(std::isnan(DetArcSin(1.5)));
  EXPECT_EQ(DetSin(0.0), 0.0);
  EXPECT_EQ(DetCos(0.0), 1.0);
  EXPECT_EQ(DetArcCos(1.0), 0.0);
  EXPECT_EQ(DetArcSin(1.0), M_PI / 2);
  EXPECT_EQ(DetArcCos(-1.0), M_PI);
}

}  // namespace
}  // namespace engine
