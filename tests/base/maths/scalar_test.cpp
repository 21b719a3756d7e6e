/*
 * Checks the scalar helpers one call at a time against literal results or the standard maths
 * functions, with no state shared between tests. Exact comparison is used where the result is part
 * of the contract, such as ties, signs of zero and swapped bounds; a tolerance is used where
 * rounding may differ. Much of the input sits on an edge: halves, NaN, values beyond int32, a zero
 * divisor and both sides of the table builder's switch at 1000 entries.
 */
#include "base/maths/scalar.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

TEST(Scalar, RoundingAndTruncation) {
  struct Case {
    float x;
    // Ties round to the even neighbour: 2.5 gives 2, 3.5 gives 4. negUp goes one above the
    // truncation for a negative with a fraction, so -2.5 gives -1, while the whole -2.0 stays.
    int32_t round, trunc, floor, negUp;
  } cases[] = {
      {2.5f, 2, 2, 2, 2}, {-2.5f, -2, -2, -3, -1}, {3.5f, 4, 3, 3, 3},     {-1.5f, -2, -1, -2, 0},
      {2.0f, 2, 2, 2, 2}, {-2.0f, -2, -2, -2, -2}, {-1.7f, -2, -1, -2, 0}, {0.49f, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloatRound(c.x), c.round) << c.x;
    EXPECT_EQ(FloatTrunc(c.x), c.trunc) << c.x;
    EXPECT_EQ(FloatFloor(c.x), c.floor) << c.x;
    EXPECT_EQ(FloatTruncNegUp(c.x), c.negUp) << c.x;
  }
  // NaN and values outside int32 give INT32_MIN, where a plain C++ cast would be undefined.
  EXPECT_EQ(FloatRound(NAN), INT32_MIN);
  EXPECT_EQ(FloatTrunc(3e9f), INT32_MIN);
  EXPECT_EQ(FloatRoundToWhole(-0.5f), 0.0f);
  EXPECT_EQ(FloatRoundToWhole(1.5f), 2.0f);
  EXPECT_EQ(FloatFrac(-1.25f), -0.25f);
  EXPECT_EQ(FloatFracExt(2.75L), 0.75L);
  EXPECT_EQ(FloatIntExt(-3.9L), -3.0L);
}

TEST(Scalar, MinMaxClampRange) {
  EXPECT_EQ(IntClamp(5, 10, 0), 10);  // low tested first
  EXPECT_EQ(IntClamp(5, 0, 3), 3);
  EXPECT_TRUE(FloatInRange(2, 3, 1));
  EXPECT_TRUE(FloatInRange(3, 3, 1));
  EXPECT_FALSE(FloatInRange(0.5f, 3, 1));
  EXPECT_EQ(FloatMax3(1, 7, 3), 7);
  // Which of two equal values comes back shows in the sign of zero.
  EXPECT_TRUE(std::signbit(FloatMax(0.0f, -0.0f)));
  // On a tie FloatMax returns its second argument and FloatMaxAlt its first. EXPECT_EQ could not
  // show this, because 0.0 == -0.0.
  EXPECT_FALSE(std::signbit(FloatMaxAlt(0.0f, -0.0f)));
  EXPECT_EQ(FloatSign(-0.1f), -1);
  EXPECT_EQ(FloatSign(0.0f), 0);
  EXPECT_EQ(FloatLerp(1, 3, 1.5f), 4.0f);  // t not clamped
}

TEST(Scalar, Powers) {
  EXPECT_EQ(FloatPower(0, 2), 0);
  EXPECT_EQ(FloatPower(2, 0), 1);
  EXPECT_EQ(FloatPower(2, -2), 0.25f);
  EXPECT_EQ(FloatPower(-2, 3), -8);  // whole exponent: a negative base is fine
  EXPECT_TRUE(std::isnan(FloatPower(-8, 1.0f / 3)));
  EXPECT_NEAR(FloatPower(2, 0.5f), std::sqrt(2.0f), 1e-6);
  EXPECT_EQ(FloatIntPower(3, 5), 243.0L);
  EXPECT_EQ(IntPowerExt(2, -3), 0.125L);
  EXPECT_EQ(IntPowerExt(7, 0), 1.0L);
  for (double x : {-700.0, -20.5, -1.0, -1e-9, 0.0, 0.3, 1.0, 2.302585092994046, 88.7, 709.0}) {
    EXPECT_NEAR(DetExp(x), std::exp(x), std::exp(x) * 4e-16) << x;
  }
  for (double x : {1e-300, 1e-5, 0.5, 0.9999999, 1.0, 1.5, 2.0, 10.0, 12345.678, 1e300}) {
    // Near x = 1 the logarithm approaches 0, so a purely relative tolerance would vanish; the
    // floor of 1e-7 keeps it above zero.
    EXPECT_NEAR(DetLn(x), std::log(x), std::max(std::fabs(std::log(x)), 1e-7) * 4e-16) << x;
  }
  EXPECT_TRUE(std::isnan(DetLn(-1)));
}

TEST(Scalar, AnglesAndTrigonometry) {
  EXPECT_EQ(WrapAngleDeg(540), 180);
  EXPECT_EQ(WrapAngleDeg(-190), 170);
  EXPECT_NEAR(WrapAngleRad(7), 0.7168147f, 1e-6);
  EXPECT_NEAR(WrapAngleRad(-7), -0.7168147f, 1e-6);
  EXPECT_NEAR(DegreesToRadians(180), cPI, 1e-7);
  EXPECT_NEAR(double(RadiansToDegreesExt(cPIExt)), 180.0, 1e-12);
  float s, c;
  SinCos(cPIdiv2, s, c);
  EXPECT_NEAR(s, 1, 1e-7);
  EXPECT_NEAR(c, 0, 1e-7);
  SinCosScaled(cPI / 6, 4, s, c);
  EXPECT_NEAR(s, 2, 1e-6);
  EXPECT_TRUE(std::isnan(FloatArcCos(1.5f)));
  EXPECT_NEAR(FloatArcSin(1), cPIdiv2, 1e-7);
  EXPECT_NEAR(FloatArcTan2(0, -1), cPI, 1e-7);

  struct Fast {
    // The last row differs from std::atan2: (0, 0) gives pi/2 here, not 0.
    float y, x, want;
  } fast[] = {{1, 1, cPIdiv4}, {0, -1, cPI}, {-1, 1, -cPIdiv4}, {0, 0, cPIdiv2}};
  for (const auto& f : fast) EXPECT_NEAR(FloatFastArcTan2(f.y, f.x), f.want, 1e-6) << f.y << "," << f.x;
}

TEST(Scalar, SinCosTables) {
  // count below 1000 uses the incremental rotation, 1000 and above computes
  // each entry; both give a circle.
  for (int count : {4, 12, 999, 1000, 1440}) {
    // A table of count steps has count + 1 entries, because the closing angle is stored too.
    std::vector<float> sines(size_t(count) + 1), cosines(size_t(count) + 1);
    PrepareSinCosTable(sines.data(), count, cosines.data(), 0, 360);
    for (int i = 0; i <= count; ++i) {
      const double a = (360.0 + 1e-5) * i / count * M_PI / 180;
      EXPECT_NEAR(sines[size_t(i)], std::sin(a), 2e-5) << count << " " << i;
      EXPECT_NEAR(cosines[size_t(i)], std::cos(a), 2e-5) << count << " " << i;
    }
  }
}

TEST(Scalar, DivMod16) {
  uint16_t q, r;
  // 14285 * 7 = 99995, which leaves 5.
  DivMod16(100000, 7, q, r);
  EXPECT_EQ(q, 14285);
  EXPECT_EQ(r, 5);
  DivMod16(5, 0, q, r);  // no trap on a zero divisor
  EXPECT_EQ(q, 0);
}
