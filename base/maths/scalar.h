// Free functions on single numbers: minimum, maximum and clamping, rounding
// and truncation, fractions, powers, angle conversion and wrapping, sine and
// cosine (singly and as tables), inverse trigonometry, the reciprocal square
// root and a 16-bit division.
//
// Everything is deterministic: the trigonometric and exponential routines
// are built on the engine's own functions (base/maths/detmath.h and DetExp /
// DetLn below), never on libm, so LAN peers and replays get the same bits.
// "Ext" variants work in the widest precision the routines have (double for
// the transcendental ones, long double for the rest) and return long double.
// Conversions to a 32-bit integer give INT32_MIN for a non-number or a value
// out of range, as the processor's conversion does.
#pragma once

#include <cstdint>

#include "base/maths/vectortypes.h"

namespace engine {

// Single-precision angle constants.
inline constexpr float cPI = 3.14159265358979323846f;
inline constexpr float cPIdiv180 = 0.017453292f;
inline constexpr float c180divPI = 57.29578f;
inline constexpr float c2PI = 6.2831855f;
inline constexpr float cPIdiv2 = 1.5707964f;
inline constexpr float cPIdiv4 = 0.7853982f;
inline constexpr float c3PIdiv4 = 2.3561945f;
inline constexpr float cInv2PI = 0.15915494f;
inline constexpr float cInv360 = 0.0027777778f;
// Their extended-precision counterparts.
inline constexpr long double cPIdiv180Ext = 0.017453292519943295L;
inline constexpr long double c180divPIExt = 57.29577951308232L;
inline constexpr long double cPIExt = 3.141592653589793L;
inline constexpr long double c2PIExt = 6.283185307179586L;

// Minimum, maximum, ranges.
inline float FloatMin(float a, float b) { return a < b ? a : b; }
inline float FloatMax(float a, float b) { return a > b ? a : b; }
inline float FloatMaxAlt(float a, float b) { return a >= b ? a : b; }
inline long double FloatMinExt(long double a, long double b) { return a < b ? a : b; }
inline long double FloatMaxExt(long double a, long double b) { return a > b ? a : b; }
inline float FloatMax3(float a, float b, float c) { return FloatMax(FloatMax(a, b), c); }
inline float Vec3fMaxComponent(const TVec3f& v) { return FloatMax3(v.x, v.y, v.z); }
inline float Vec3fMaxComponentAlt(const TVec3f& v) { return FloatMax3(v.x, v.y, v.z); }
inline int32_t IntMin(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t IntMax(int32_t a, int32_t b) { return a > b ? a : b; }
// low is tested first, so low > high gives low for small values.
inline int32_t IntClamp(int32_t value, int32_t low, int32_t high) {
  return value < low ? low : value > high ? high : value;
}
inline float FloatClamp(float value, float low, float high) { return value < low ? low : value > high ? high : value; }
// x between the bounds (included), whichever is smaller.
inline bool FloatInRange(float x, float bound1, float bound2) {
  return bound1 <= bound2 ? (x >= bound1 && x <= bound2) : (x >= bound2 && x <= bound1);
}
inline int32_t FloatSign(float x) { return x < 0 ? -1 : x > 0 ? 1 : 0; }
// start + (stop - start) * t with one rounding to single; t is not clamped.
inline float FloatLerp(float start, float stop, float t) {
  return float(double(start) + (double(stop) - double(start)) * double(t));
}

// Rounding and fractions.
int32_t FloatRound(float x);  // nearest, ties to even
int32_t FloatTrunc(float x);  // toward zero
long double FloatIntExt(long double x);
float FloatRoundToWhole(float x);  // nearest whole number, ties to even
float FloatFrac(float x);          // x - trunc(x), with the sign of x
long double FloatFracExt(long double x);
TVec3f Vec3fFrac(const TVec3f& v);
int32_t FloatFloor(float x);
// trunc(x), raised by 1 only for a negative x with a fraction (2.5 -> 2,
// -1.5 -> 0). Not a ceiling: callers add 0.5 to round non-negative values.
int32_t FloatTruncNegUp(float x);
// A coordinate as a grid index: floor(x) or the nearest whole number (ties
// to even), clamped to -CellIndexLimit..CellIndexLimit, far beyond any grid,
// so that sums with grid sizes cannot overflow; a non-number gives
// CellIndexLimit (outside every grid).
inline constexpr int32_t CellIndexLimit = 1 << 24;
int32_t CellFloor(float x);
int32_t CellRound(float x);

// Powers.
float FloatPower(float base, float exponent);
long double FloatIntPower(float base, int32_t n);
long double IntPowerExt(long double base, int32_t n);
// e^x and the natural logarithm, deterministic (IEEE operations only).
double DetExp(double x);
double DetLn(double x);

// Angles and trigonometry (radians unless the name says degrees).
inline float DegreesToRadians(float x) { return x * cPIdiv180; }
inline float RadiansToDegrees(float x) { return x * c180divPI; }
inline long double DegreesToRadiansExt(long double x) { return x * cPIdiv180Ext; }
inline long double RadiansToDegreesExt(long double x) { return x * c180divPIExt; }
float WrapAngleRad(float a);  // into [-pi, pi]
float WrapAngleDeg(float a);  // into [-180, 180]
void SinCos(float angle, float& s, float& c);
void SinCosExt(long double angle, long double& s, long double& c);
void SinCosScaled(float angle, float radius, float& s, float& c);
// Fills sines[0..count] and cosines[0..count] (count + 1 entries each) with
// count + 1 evenly spaced angles from start to stop, in degrees.
void PrepareSinCosTable(float* sines, int32_t count, float* cosines, float start, float stop);
float FloatArcCos(float x);  // no clamping: |x| > 1 gives a non-number
float FloatArcSin(float x);
long double ArcCosExt(long double x);
long double ArcSinExt(long double x);
float FloatArcTan2(float y, float x);
long double ArcTan2Ext(long double y, long double x);
// A cheap approximation of atan2, finite at the origin (pi/2 there).
float FloatFastArcTan2(float y, float x);
float FloatTan(float x);
long double FloatTanExt(long double x);
float FloatInvSqrt(float x);

// Quotient and remainder of a 32-bit by 16-bit division. The quotient must
// fit 16 bits; a zero divisor gives 0 and 0.
void DivMod16(uint32_t dividend, uint16_t divisor, uint16_t& quotient, uint16_t& remainder);

}  // namespace engine
