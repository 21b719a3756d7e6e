// Natural cubic spline through N knots, one independent spline per
// coordinate, evaluated at a parameter t that runs over the knot indices:
// t = k gives knot k, t between k and k + 1 lies between those knots, and t
// beyond either end extends the first or the last cubic.
//
// Each segment stores its cubic in the absolute parameter t (not in t - j),
// so evaluation is a lookup and three multiply-adds.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/classes/classes.h"
#include "base/maths/vectortypes.h"

namespace engine {

// The polynomial ((cubic * t + quadratic) * t + linear) * t + constant.
struct TSplineSegment {
  float cubic, quadratic, linear, constant;
};

// The segments of one coordinate; empty when the coordinate was not given.
using TSplineSegments = std::vector<TSplineSegment>;

// N - 1 segments through the N values; none when values is null or N < 1.
// A single knot gives one constant segment, so the spline stays at it.
TSplineSegments SplineBuildSegments(const float* values, int32_t n);
// The first derivative at each knot of the natural spline (second
// derivative 0 at both ends) for the right-hand side rhs[0 .. n-1].
std::vector<float> SplineSolveDerivatives(const float* rhs, int32_t n);
// 0 for no segments.
float SplineEvaluate(std::span<const TSplineSegment> segments, float t);

class TCubicSpline : public TObject {
 public:
  ENGINE_CLASS(TCubicSpline)
  // Each coordinate array holds n values and may be null; the arrays are
  // read here and not kept. W is accepted for symmetry and never evaluated.
  TCubicSpline(const float* x, const float* y, const float* z, const float* w, int32_t n);

  void EvaluateXYZ(float t, float& x, float& y, float& z) const;
  void EvaluateVec3f(float t, TVec3f& v) const;
  TVec3f EvaluateVec3f(float t) const;
  int32_t KnotCount() const { return FN; }

 private:
  TSplineSegments FXSegments, FYSegments, FZSegments, FWSegments;
  int32_t FN;
};

}  // namespace engine
