// The engine's own transcendental functions in double precision.
//
// libm picks its sin/cos/atan implementation by processor at run time, so the
// same program can get different last bits on two machines. Everything whose
// results must agree between network peers and replays (simulation, map
// generation, recorded data, and the maths library built on these) calls the
// routines below instead: they use only IEEE additions, multiplications,
// divisions and square roots, which SSE2 rounds identically everywhere.
//
// Accuracy: within about one unit in the last place of a double over the
// ranges the engine uses (|x| up to about 1e6 for the trigonometric
// functions; larger arguments lose accuracy but stay deterministic).
#pragma once

namespace engine {

double DetSin(double x);
double DetCos(double x);
// Sine and cosine of one angle with a single argument reduction.
void DetSinCos(double x, double& s, double& c);
double DetTan(double x);
// Arc tangent in (-pi/2, pi/2).
double DetArcTan(double x);
// The angle of the point (x, y) in (-pi, pi].
double DetArcTan2(double y, double x);
// atan2(x, sqrt(1 - x^2)) and atan2(sqrt(1 - x^2), x): no clamping, so
// |x| > 1 gives a non-number.
double DetArcSin(double x);
double DetArcCos(double x);
// x^y in double precision (e^x and the logarithm: base/maths/scalar.h).
// DetPower(x, 0) is 1 for every x (a non-number too), 0^y is 0 for y > 0
// and +infinity for y < 0, and a negative x takes only whole powers (a
// non-number otherwise).
double DetPower(double x, double y);

}  // namespace engine
