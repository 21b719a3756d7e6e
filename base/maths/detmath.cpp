// Deterministic sine, cosine and arc tangent: Cody-Waite argument reduction
// and minimax polynomials on [-pi/4, pi/4] (the classic coefficient sets,
// accurate to well under one ulp on that interval).
#include "base/maths/detmath.h"

#include "base/maths/scalar.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace engine {
namespace {

// pi/2 split into pieces whose products with a reduction count of up to
// about 2^20 are exact, so x - n*pi/2 loses nothing to cancellation.
constexpr double kInvPio2 = 6.36619772367581382433e-01;
constexpr double kPio2_1 = 1.57079632673412561417e+00;
constexpr double kPio2_2 = 6.07710050630396597660e-11;
constexpr double kPio2_2t = 2.02226624879595063154e-21;

// sin(x + y) for |x| <= pi/4, y the tail of the reduced argument.
inline double KernelSin(double x, double y) {
  constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03, S3 = -1.98412698298579493134e-04,
                   S4 = 2.75573137070700676789e-06, S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  const double z = x * x;
  const double v = z * x;
  const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
  return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// cos(x + y) for |x| <= pi/4.
inline double KernelCos(double x, double y) {
  constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03, C3 = 2.48015872894767294178e-05,
                   C4 = -2.75573143513906633035e-07, C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  const double z = x * x;
  const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
  const double hz = 0.5 * z;
  const double w = 1.0 - hz;
  return w + (((1.0 - w) - hz) + (z * r - x * y));
}

// x = n*pi/2 + (y0 + y1) with |y0 + y1| <= about pi/4; returns n mod 4.
inline int Reduce(double x, double& y0, double& y1) {
  if (std::fabs(x) <= 0.785398163397448279) {
    y0 = x;
    y1 = 0;
    return 0;
  }
  const double fn = std::nearbyint(x * kInvPio2);
  const double t = x - fn * kPio2_1;
  double w = fn * kPio2_2;
  const double r = t - w;
  w = fn * kPio2_2t - ((t - r) - w);
  y0 = r - w;
  y1 = (r - y0) - w;
  // n mod 4 from the double count, exact for any count below 2^53.
  const double q = fn - 4.0 * std::floor(fn * 0.25);
  return static_cast<int>(q) & 3;
}

// atan on [0, +inf]; the argument is non-negative.
double AtanPositive(double x) {
  static constexpr double atanhi[] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                                      9.82793723247329054082e-01, 1.57079632679489655800e+00};
  static constexpr double atanlo[] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                                      1.39033110312309984516e-17, 6.12323399573676603587e-17};
  static constexpr double aT[] = {3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
                                  -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
                                  6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
                                  -3.65315727442169155270e-02, 1.62858201153657823623e-02};
  if (x >= 7.378697629483821e19) return atanhi[3] + atanlo[3];  // 2^66 and beyond
  int id;
  if (x < 0.4375) {
    if (x < 3.725290298461914e-09) return x;  // 2^-28: atan(x) rounds to x
    id = -1;
  } else if (x < 1.1875) {
    if (x < 0.6875) {
      id = 0;
      x = (2.0 * x - 1.0) / (2.0 + x);
    } else {
      id = 1;
      x = (x - 1.0) / (x + 1.0);
    }
  } else if (x < 2.4375) {
    id = 2;
    x = (x - 1.5) / (1.0 + 1.5 * x);
  } else {
    id = 3;
    x = -1.0 / x;
  }
  const double z = x * x;
  const double w = z * z;
  const double s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
  const double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
  if (id < 0) return x - x * (s1 + s2);
  return atanhi[id] - ((x * (s1 + s2) - atanlo[id]) - x);
}

}  // namespace

void DetSinCos(double x, double& s, double& c) {
  if (!std::isfinite(x)) {
    s = c = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  double y0, y1;
  const int n = Reduce(x, y0, y1);
  const double ks = KernelSin(y0, y1);
  const double kc = KernelCos(y0, y1);
  switch (n) {
    case 0:
      s = ks;
      c = kc;
      break;
    case 1:
      s = kc;
      c = -ks;
      break;
    case 2:
      s = -ks;
      c = -kc;
      break;
    default:
      s = -kc;
      c = ks;
      break;
  }
}

double DetSin(double x) {
  double s, c;
  DetSinCos(x, s, c);
  return s;
}

double DetCos(double x) {
  double s, c;
  DetSinCos(x, s, c);
  return c;
}

double DetTan(double x) {
  double s, c;
  DetSinCos(x, s, c);
  return s / c;
}

double DetArcTan(double x) {
  if (std::isnan(x)) return x;
  return std::signbit(x) ? -AtanPositive(-x) : AtanPositive(x);
}

double DetArcTan2(double y, double x) {
  constexpr double kPi = 3.1415926535897931160e+00;
  constexpr double kPiLo = 1.2246467991473531772e-16;
  if (std::isnan(x) || std::isnan(y)) return x + y;
  const bool yneg = std::signbit(y);
  const double ay = std::fabs(y), ax = std::fabs(x);
  double a;
  if (ay == 0) {
    // On the x axis: +-0 ahead, +-pi behind (the sign of zero picks the side).
    if (!std::signbit(x)) return y;
    return yneg ? -kPi : kPi;
  }
  if (ax == 0) return yneg ? -kPi / 2 : kPi / 2;
  if (std::isinf(ax) && std::isinf(ay)) {
    a = 0.785398163397448279;
  } else {
    a = AtanPositive(ay / ax);
  }
  if (std::signbit(x)) a = kPi - (a - kPiLo);
  return yneg ? -a : a;
}

double DetArcSin(double x) { return DetArcTan2(x, std::sqrt((1.0 - x) * (1.0 + x))); }

double DetArcCos(double x) { return DetArcTan2(std::sqrt((1.0 - x) * (1.0 + x)), x); }

// x^y as e^(y ln x) through the engine's own exponential and logarithm
// (base/maths/scalar.h).
double DetPower(double x, double y) {
  if (y == 0) return 1.0;
  if (x == 1.0) return 1.0;
  if (std::isnan(x) || std::isnan(y)) return x + y;
  if (x == 0) return y > 0 ? 0.0 : std::numeric_limits<double>::infinity();
  if (x < 0) {
    if (std::floor(y) != y) return std::numeric_limits<double>::quiet_NaN();
    const double a = DetExp(y * DetLn(-x));
    // Odd whole powers keep the sign (|y| >= 2^53 is always even).
    return std::fabs(y) < 9007199254740992.0 && std::fmod(y, 2.0) != 0 ? -a : a;
  }
  return DetExp(y * DetLn(x));
}

}  // namespace engine
