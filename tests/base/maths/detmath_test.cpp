// The engine's own transcendental functions against long double libm.
#include "base/maths/detmath.h"
#include "base/maths/scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace engine {
namespace {

// Error of got against the reference in units of the last place of the
// double nearest to the reference.
double UlpError(double got, long double ref) {
  const double r = static_cast<double>(ref);
  const double ulp = std::nextafter(std::fabs(r), INFINITY) - std::fabs(r);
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
  const Range ranges[] = {
      {"sin small", DetSin, sinl, -0.8, 0.8, 1.0},
      {"sin", DetSin, sinl, -100, 100, 1.0},
      {"sin large", DetSin, sinl, -1e6, 1e6, 1.0},
      {"cos", DetCos, cosl, -100, 100, 1.0},
      {"cos large", DetCos, cosl, -1e6, 1e6, 1.0},
      {"tan", DetTan, tanl, -1.5, 1.5, 2.0},
      {"atan", DetArcTan, atanl, -10, 10, 1.0},
      {"atan wide", DetArcTan, atanl, -1e8, 1e8, 1.0},
      {"asin", DetArcSin, asinl, -0.999, 0.999, 2.0},
      {"acos", DetArcCos, acosl, -0.999, 0.999, 2.0},
      {"exp", DetExp, expl, -20, 20, 5.0},
      {"exp wide", DetExp, expl, -700, 700, 5.0},
      {"ln near 1", DetLn, logl, 0.5, 2, 5.0},
      {"ln", DetLn, logl, 1e-3, 1e6, 5.0},
  };
  std::mt19937 rng(1234);
  for (const Range& r : ranges) {
    std::uniform_real_distribution<double> dist(r.lo, r.hi);
    double worst = 0, worstX = 0;
    for (int i = 0; i < 20000; ++i) {
      const double x = dist(rng);
      const double e = UlpError(r.fn(x), r.ref(x));
      if (e > worst) worst = e, worstX = x;
    }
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
  const struct {
    double y, x, want;
  } exact[] = {{0.0, 1.0, 0.0},           {-0.0, 1.0, -0.0},      {0.0, -1.0, M_PI},     {-0.0, -1.0, -M_PI},
               {1.0, 0.0, M_PI / 2},      {-1.0, 0.0, -M_PI / 2}, {1.0, 1.0, M_PI / 4},  {1.0, -1.0, 3 * M_PI / 4},
               {INFINITY, 1.0, M_PI / 2}, {1.0, -INFINITY, M_PI}, {-1.0, INFINITY, -0.0}};
  for (const auto& c : exact) {
    const double got = DetArcTan2(c.y, c.x);
    EXPECT_EQ(got, c.want) << c.y << ", " << c.x;
    EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.y << ", " << c.x;
  }
}

// x^y through e^(y ln x): the error grows with |y ln x|, so the bound is
// in ulps per unit of it (the exponential and the logarithm are good to a
// few ulps each); powers of a weight in 0 .. 1, as the map generator takes
// them, stay within a few ulps.
TEST(DetMath, PowerAgreesWithLongDoubleReference) {
  const struct {
    const char* name;
    double xlo, xhi, ylo, yhi;
  } ranges[] = {{"weights", 0.001, 10, 0, 1}, {"wide", 1e-3, 1e3, -30, 30}, {"near 1", 0.9, 1.1, -500, 500}};
  std::mt19937 rng(7);
  for (const auto& r : ranges) {
    std::uniform_real_distribution<double> xs(r.xlo, r.xhi), ys(r.ylo, r.yhi);
    double worst = 0, worstX = 0, worstY = 0;
    for (int i = 0; i < 20000; ++i) {
      const double x = xs(rng), y = ys(rng);
      const double e = UlpError(DetPower(x, y), powl(x, y)) / (2 + std::fabs(y * std::log(x)));
      if (e > worst) worst = e, worstX = x, worstY = y;
    }
    EXPECT_LE(worst, 5.0) << r.name << " at " << worstX << " ^ " << worstY;
  }
  const struct {
    double x, y, want;
  } exact[] = {{2, 10, 1024}, {-2, 3, -8}, {-2, 2, 4},  {0, 2, 0},     {5, 0, 1},
               {NAN, 0, 1},   {1, NAN, 1}, {4, 0.5, 2}, {10, -2, 0.01}};
  for (const auto& c : exact) EXPECT_NEAR(DetPower(c.x, c.y), c.want, std::fabs(c.want) * 2e-15) << c.x << "^" << c.y;
  EXPECT_EQ(DetPower(0, -1), INFINITY);
  EXPECT_TRUE(std::isnan(DetPower(-2, 0.5)));
  EXPECT_EQ(DetExp(0), 1.0);
  EXPECT_EQ(DetLn(1), 0.0);
  EXPECT_EQ(DetLn(0), -INFINITY);
  EXPECT_TRUE(std::isnan(DetLn(-1)));
  EXPECT_EQ(DetExp(-800), 0.0);
  EXPECT_EQ(DetExp(800), INFINITY);
}

TEST(DetMath, SpecialValues) {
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
