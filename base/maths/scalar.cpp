/*
 * Rounds, wraps and raises single numbers, and supplies sines and cosines singly or as tables.
 * Integer conversions pass through ToInt32 or CellIndexOf, which settle out-of-range values before
 * the cast. FloatPower sends whole exponents to repeated squaring and others through DetLn and
 * DetExp. The trigonometric wrappers compute in double and then convert to the return type. No
 * state is kept between calls.
 */
#include "base/maths/scalar.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/maths/detmath.h"

namespace engine {

namespace {

// The processor's conversion: out of range or a non-number gives the
// "integer indefinite" INT32_MIN instead of undefined behaviour.
int32_t ToInt32(double whole) {
  // The test is negated so that a non-number fails it; the upper bound is excluded because 2^31
  // itself does not fit.
  if (!(whole >= -2147483648.0 && whole < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return int32_t(whole);
}

// Ties to even without the platform library.
double RoundEven(double x) {
  if (!(std::fabs(x) < 4503599627370496.0)) return x;  // already whole, or a non-number
  double t = std::trunc(x);
  double d = x - t;
  // The remainder of t by 2 shows whether it is odd: 2.5 stays at 2, while 3.5 goes to 4. For
  // negative t it is -1, hence the test against 0 rather than 1.
  if (d > 0.5 || (d == 0.5 && std::fmod(t, 2.0) != 0)) return t + 1;
  if (d < -0.5 || (d == -0.5 && std::fmod(t, 2.0) != 0)) return t - 1;
  return t;
}

}  // namespace

int32_t FloatRound(float x) { return ToInt32(RoundEven(x)); }
int32_t FloatTrunc(float x) { return ToInt32(std::trunc(double(x))); }
long double FloatIntExt(long double x) { return std::trunc(x); }
float FloatRoundToWhole(float x) { return float(RoundEven(x)); }
float FloatFrac(float x) { return x - std::trunc(x); }
long double FloatFracExt(long double x) { return x - std::trunc(x); }
TVec3f Vec3fFrac(const TVec3f& v) { return {FloatFrac(v.x), FloatFrac(v.y), FloatFrac(v.z)}; }

int32_t FloatFloor(float x) {
  int32_t t = FloatTrunc(x);
  // A single with a fraction is smaller than 2^23 in size, so t - 1 cannot overflow; an
  // out-of-range x has no fraction and keeps INT32_MIN.
  return x - std::trunc(x) < 0 ? t - 1 : t;
}

namespace {

// Whole-numbered w clamped into the cell-index range.
int32_t CellIndexOf(double w) {
  // A non-number fails the comparison as well, so it is separated here from values that are really
  // too low.
  if (!(w > -double(CellIndexLimit))) return std::isnan(w) ? CellIndexLimit : -CellIndexLimit;
  return w < double(CellIndexLimit) ? int32_t(w) : CellIndexLimit;
}

}  // namespace

int32_t CellFloor(float x) { return CellIndexOf(std::floor(double(x))); }
int32_t CellRound(float x) { return CellIndexOf(RoundEven(double(x))); }

int32_t FloatTruncNegUp(float x) {
  int32_t t = FloatTrunc(x);
  // The step is added to the truncated value, so -0.25 truncates to 0 and gives 1.
  return x - std::trunc(x) < 0 ? t + 1 : t;
}

// ---------------------------------------------------------------------------
// Powers

long double IntPowerExt(long double base, int32_t n) {
  long double result = 1, power = base;
  // Negating in unsigned arithmetic also works for INT32_MIN, whose magnitude has no int32_t form.
  uint32_t bits = n < 0 ? uint32_t(0) - uint32_t(n) : uint32_t(n);
  while (bits) {
    // One factor per set bit: n = 13 is binary 1101, so the result is base * base^4 * base^8. With
    // n = 0 the loop is skipped and the result is 1.
    if (bits & 1) result *= power;
    bits >>= 1;
    if (bits) power *= power;
  }
  return n < 0 ? 1 / result : result;
}

long double FloatIntPower(float base, int32_t n) { return IntPowerExt(base, n); }

double DetExp(double x) {
  if (std::isnan(x)) return x;
  // Beyond these two limits the result overflows or rounds to zero in double; returning early also
  // keeps k small enough for the int cast.
  if (x > 709.8) return std::numeric_limits<double>::infinity();
  if (x < -745.2) return 0;
  // x = k ln2 + r with |r| <= ln2 / 2; ln2 split so k * ln2hi is exact.
  constexpr double ln2hi = 6.93147180369123816490e-01, ln2lo = 1.90821492927058770002e-10;
  // For x = 1, k is 1 and r about 0.3069; the series gives about 1.3591, and doubling it yields
  // 2.71828.
  double k = RoundEven(x * 1.44269504088896338700);
  double r = (x - k * ln2hi) - k * ln2lo;
  // e^r by its Taylor series: 14 terms bring the error below 1e-17.
  double term = 1, sum = 1;
  for (int i = 1; i <= 14; ++i) {
    term *= r / i;
    sum += term;
  }
  return std::ldexp(sum, int(k));
}

double DetLn(double x) {
  if (std::isnan(x) || x < 0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return -std::numeric_limits<double>::infinity();
  if (std::isinf(x)) return x;
  int e;
  double m = std::frexp(x, &e);  // x = m * 2^e, m in [0.5, 1)
  // Moves m into about [0.707, 1.414), centred on 1, so the series converges quickly. For x = 8,
  // 0.5 * 2^4 becomes 1 * 2^3, leaving s = 0 and the result 3 ln 2.
  if (m < 0.70710678118654752440) {
    m *= 2;
    --e;
  }
  // ln m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| < 0.172.
  double s = (m - 1) / (m + 1), s2 = s * s, term = s, sum = 0;
  for (int i = 1; i <= 41; i += 2) {
    sum += term / i;
    term *= s2;
  }
  constexpr double ln2hi = 6.93147180369123816490e-01, ln2lo = 1.90821492927058770002e-10;
  return e * ln2hi + (2 * sum + e * ln2lo);
}

float FloatPower(float base, float exponent) {
  uint32_t eb, bb;
  std::memcpy(&eb, &exponent, 4);
  std::memcpy(&bb, &base, 4);
  if (eb == 0) return 1;
  if (bb == 0 && exponent > 0) return 0;
  // Whole exponents avoid the logarithm, which is a non-number for a negative base: -2 to the
  // power 3 gives -8.
  if (exponent == FloatRoundToWhole(exponent)) return float(FloatIntPower(base, FloatRound(exponent)));
  return float(DetExp(double(exponent) * DetLn(base)));
}

// ---------------------------------------------------------------------------
// Angles and trigonometry

float WrapAngleRad(float a) {
  // Whole turns are removed toward zero, so at most one more turn needs correcting: 4 has none to
  // remove and becomes about -2.283.
  double r = double(a) - double(FloatIntExt(double(a) * double(cInv2PI))) * double(c2PI);
  if (r > double(cPIExt))
    r -= double(c2PIExt);
  else if (r < -double(cPIExt))
    r += double(c2PIExt);
  return float(r);
}

float WrapAngleDeg(float a) {
  double r = double(a) - double(FloatIntExt(double(a) * double(cInv360))) * 360.0;
  if (r > 180)
    r -= 360;
  else if (r < -180)
    r += 360;
  return float(r);
}

void SinCos(float angle, float& s, float& c) {
  double ds, dc;
  DetSinCos(angle, ds, dc);
  s = float(ds);
  c = float(dc);
}

void SinCosExt(long double angle, long double& s, long double& c) {
  double ds, dc;
  DetSinCos(double(angle), ds, dc);
  s = ds;
  c = dc;
}

void SinCosScaled(float angle, float radius, float& s, float& c) {
  double ds, dc;
  DetSinCos(angle, ds, dc);
  // Scaling before the conversion means the product is rounded to single only once.
  s = float(ds * radius);
  c = float(dc * radius);
}

void PrepareSinCosTable(float* sines, int32_t count, float* cosines, float start, float stop) {
  const double stopX = double(stop) + 1e-5;
  // With count 0 the step is 0 instead of a division by zero, and only entry 0 is written.
  const double step = count > 0 ? (stopX - start) * double(cPIdiv180Ext) / count : 0;
  const double first = double(start) * double(cPIdiv180Ext);
  // Short tables derive each entry from the previous one, so rounding errors add up; longer tables
  // compute each angle directly. Moving this limit can change output bits.
  if (count < 1000) {
    double s, c;
    DetSinCos(first, s, c);
    sines[0] = float(s);
    cosines[0] = float(c);
    const double half = DetSin(step / 2);
    // alpha equals 1 - cos(step), but the half-angle form avoids subtracting nearly equal numbers
    // when the step is small.
    const double alpha = 2 * half * half, beta = DetSin(step);
    for (int32_t i = 0; i < count; ++i) {
      // Both old values are read first because each new entry needs the pair. From (1, 0) with a
      // 90 degree step, alpha = beta = 1 and the next pair is cosine 0, sine 1.
      const double ci = cosines[i], si = sines[i];
      cosines[i + 1] = float(ci - alpha * ci - beta * si);
      sines[i + 1] = float(si - alpha * si + beta * ci);
    }
  } else {
    for (int32_t i = 0; i <= count; ++i) {
      double s, c;
      DetSinCos(first + i * step, s, c);
      sines[i] = float(s);
      cosines[i] = float(c);
    }
  }
}

float FloatArcCos(float x) { return float(DetArcCos(x)); }
float FloatArcSin(float x) { return float(DetArcSin(x)); }
long double ArcCosExt(long double x) { return DetArcCos(double(x)); }
long double ArcSinExt(long double x) { return DetArcSin(double(x)); }
float FloatArcTan2(float y, float x) { return float(DetArcTan2(y, x)); }
long double ArcTan2Ext(long double y, long double x) { return DetArcTan2(double(y), double(x)); }

float FloatFastArcTan2(float y, float x) {
  // The small offset keeps the denominators below from being zero when x and y are both 0.
  const float ay = std::fabs(y) + 1e-10f;
  // Linear in the ratio within each half plane: x = y = 1 gives pi/4, and x = -1, y = 0 gives pi.
  // The angle is found for |y| and the sign is restored afterwards.
  const float a = x >= 0 ? cPIdiv4 - cPIdiv4 * (x - ay) / (x + ay) : c3PIdiv4 - cPIdiv4 * (x + ay) / (ay - x);
  return y < 0 ? -a : a;
}

float FloatTan(float x) { return float(DetTan(x)); }
long double FloatTanExt(long double x) { return DetTan(double(x)); }
// Zero gives infinity and a negative x a non-number.
float FloatInvSqrt(float x) { return 1.0f / std::sqrt(x); }

void DivMod16(uint32_t dividend, uint16_t divisor, uint16_t& quotient, uint16_t& remainder) {
  if (divisor == 0) {
    quotient = remainder = 0;
    return;
  }
  // The casts keep the low 16 bits, so the dividend must be below 65536 * divisor.
  quotient = uint16_t(dividend / divisor);
  remainder = uint16_t(dividend % divisor);
}

}  // namespace engine
