/*
 * Turns knot values into cubic segments and evaluates them. The constructor runs
 * SplineBuildSegments once per coordinate, which forms a tridiagonal system from differences of
 * neighbouring knots, has SplineSolveDerivatives solve it for the slopes and expands each cubic.
 * Evaluation then only reads the stored segments, so it repeats no solving.
 */
#include "base/maths/spline.h"

#include <cmath>

namespace engine {

std::vector<float> SplineSolveDerivatives(const float* rhs, int32_t n) {
  if (!rhs || n < 1) return {};
  // The system is just 2 d = rhs here; the factorisation below needs two rows, as it reads u[n -
  // 2].
  if (n == 1) return {rhs[0] * 0.5f};
  // Cholesky factorisation of the tridiagonal matrix with diagonal
  // 2, 4, ..., 4, 2 and ones beside it: diagonal L, off-diagonal U.
  std::vector<float> l(n), u(n - 1), y(n), d(n);
  l[0] = 1.4142135f;
  u[0] = 0.70710683f;
  for (int32_t i = 1; i < n - 1; ++i) {
    l[i] = static_cast<float>(std::sqrt(4.0 - double(u[i - 1]) * u[i - 1]));
    u[i] = static_cast<float>(1.0 / l[i]);
  }
  l[n - 1] = static_cast<float>(std::sqrt(2.0 - double(u[n - 2]) * u[n - 2]));
  // Forward substitution gives y, then the loop running back from the end gives d. For rhs {3, 3}
  // both slopes come out as 1, up to rounding.
  y[0] = static_cast<float>(double(rhs[0]) / l[0]);
  for (int32_t i = 1; i < n; ++i) y[i] = static_cast<float>((rhs[i] - double(y[i - 1]) * u[i - 1]) / l[i]);
  d[n - 1] = static_cast<float>(double(y[n - 1]) / l[n - 1]);
  for (int32_t i = n - 2; i >= 0; --i) d[i] = static_cast<float>((y[i] - double(d[i + 1]) * u[i]) / l[i]);
  return d;
}

TSplineSegments SplineBuildSegments(const float* v, int32_t n) {
  if (!v || n < 1) return {};
  // One knot: a constant, rather than reading the missing neighbour.
  if (n == 1) return {TSplineSegment{0, 0, 0, v[0]}};
  std::vector<float> r(n);
  r[0] = static_cast<float>(3.0 * (double(v[1]) - v[0]));
  r[n - 1] = static_cast<float>(3.0 * (double(v[n - 1]) - v[n - 2]));
  for (int32_t i = 1; i < n - 1; ++i) r[i] = static_cast<float>(3.0 * (double(v[i + 1]) - v[i - 1]));
  const std::vector<float> d = SplineSolveDerivatives(r.data(), n);

  TSplineSegments segs(n - 1);
  for (int32_t j = 0; j < n - 1; ++j) {
    // Local cubic v[j] + D[j] u + c u^2 + e u^3 with u = t - j, expanded in t.
    const double delta = double(v[j + 1]) - v[j];
    // c and e make the cubic reach v[j + 1] with slope d[j + 1] at u = 1. For values 0, 1 and
    // slopes 1, 1 both are 0: a straight line.
    const double c = static_cast<float>(3 * delta - 2.0 * d[j] - d[j + 1]);
    const double e = static_cast<float>(double(d[j]) + d[j + 1] - 2 * delta);
    const double jj = j;
    segs[j].cubic = static_cast<float>(e);
    segs[j].quadratic = static_cast<float>(c - 3 * jj * e);
    segs[j].linear = static_cast<float>((3 * jj * e - 2 * c) * jj + d[j]);
    segs[j].constant = static_cast<float>(((c - jj * e) * jj - d[j]) * jj + v[j]);
  }
  return segs;
}

float SplineEvaluate(std::span<const TSplineSegment> segments, float t) {
  if (segments.empty()) return 0;
  const int32_t last = static_cast<int32_t>(segments.size());  // the last knot's index
  int32_t k;
  if (!(t > 0))  // also a non-number
    k = 0;
  else if (t > last)
    k = last;
  else
    k = static_cast<int32_t>(t);  // toward zero
  // The last knot starts no segment: with 3 segments, t = 3 and t = 7 both use segment 2.
  if (k == last) k = last - 1;
  const TSplineSegment& s = segments[k];
  const double tt = t;
  return static_cast<float>(((s.cubic * tt + s.quadratic) * tt + s.linear) * tt + s.constant);
}

// A null coordinate leaves its segments empty and evaluates to 0, while FN still records n.
TCubicSpline::TCubicSpline(const float* x, const float* y, const float* z, const float* w, int32_t n)
    : FXSegments(SplineBuildSegments(x, n)),
      FYSegments(SplineBuildSegments(y, n)),
      FZSegments(SplineBuildSegments(z, n)),
      FWSegments(SplineBuildSegments(w, n)),
      FN(n) {}

void TCubicSpline::EvaluateXYZ(float t, float& x, float& y, float& z) const {
  x = SplineEvaluate(FXSegments, t);
  y = SplineEvaluate(FYSegments, t);
  z = SplineEvaluate(FZSegments, t);
}

void TCubicSpline::EvaluateVec3f(float t, TVec3f& v) const { EvaluateXYZ(t, v.x, v.y, v.z); }

TVec3f TCubicSpline::EvaluateVec3f(float t) const {
  TVec3f v;
  EvaluateXYZ(t, v.x, v.y, v.z);
  return v;
}

}  // namespace engine
