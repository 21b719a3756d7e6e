// Script maths: rounding, elementary functions, vectors on loose
// coordinates, ground-plane tests and triangles, and the two random
// sources. Every computation runs in double precision on the engine's own
// transcendental functions (the same bits on every peer) and is rounded to
// a single only for the result.
//
// Sections: rounding and integers | random numbers | elementary functions |
//           vectors | ground plane | rows
#include <cmath>
#include <numbers>

#include "base/maths/detmath.h"
#include "base/maths/scalar.h"
#include "base/maths/seededrandom.h"
#include "scriptapi/misc/misc.h"

namespace engine::scriptapi {

namespace misc_maths {
namespace {

// Supplies scripts with number, random, vector and plane geometry functions that take loose floats
// and return a float or write through pointers. Vector calls pack their coordinates into V3,
// compute with the small helpers and unpack through Store; the circle centre calls both reduce to
// crossing two lines in CentreOf. Pointer parameters may be null here, and the helpers skip them
// or read them as 0. The only state kept in this code is RandomExt's key, so the other functions
// except Random depend on their arguments alone.
constexpr double kPi = std::numbers::pi;
// Multiply degrees by this to get radians, divide radians by it to get degrees.
constexpr double kDegree = kPi / 180;

// ---------------------------------------------------------------------------
// Rounding and integers. A value that is no number or lies beyond 32 bits
// gives INT32_MIN, as the processor's conversion does.

int32_t ToInteger(double v) {
  // Written as a negated range test so that NaN, which fails both comparisons, is caught too. The
  // upper bound is exclusive because 2147483648 itself no longer fits.
  if (!(v >= -2147483648.0 && v < 2147483648.0)) return INT32_MIN;
  return int32_t(v);
}
int32_t Round(float v) { return ToInteger(std::nearbyint(double(v))); }  // halves to even
// Drops the fraction towards zero, so -1.5 gives -1, where Floor gives -2.
int32_t Trunc(float v) { return ToInteger(std::trunc(double(v))); }
int32_t Floor(float v) { return ToInteger(std::floor(double(v))); }
float Abs(float v) { return std::fabs(v); }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
void Inc(int32_t* a, int32_t b) {
  // Adding as unsigned makes overflow wrap instead of being undefined: 2147483647 plus 1 becomes
  // -2147483648. Dec relies on the same.
  if (a) *a = int32_t(uint32_t(*a) + uint32_t(b));
}
void Dec(int32_t* a, int32_t b) {
  if (a) *a = int32_t(uint32_t(*a) - uint32_t(b));
}
// t is not held to 0..1: from 10 to 20, t 0.25 gives 12.5 and t 2 gives 30.
float Lerp(float a, float b, float t) { return float(double(a) + (double(b) - a) * t); }

// ---------------------------------------------------------------------------
// Random numbers: RandomExt has a key of its own (the map generator's step,
// not its key); Random draws from the engine's cosmetic generator.

int64_t& RandomExtKey() {
  // One key for all callers, set to the start value on first use; each RandomExt call steps it, so
  // the sequence depends on the order of calls across scripts.
  static int64_t key = kRandomExtStartKey;
  return key;
}

float RandomExt() { return NextRandom(RandomExtKey()); }
// Returns only the low 32 bits of the key; the full state needs GetRandomExtKey64.
int32_t GetRandomKey() { return int32_t(uint32_t(uint64_t(RandomExtKey()))); }
// Replaces all 64 bits by sign extension, so a negative key fills the upper half with ones and any
// other key clears it.
void SetRandomKey(int32_t key) { RandomExtKey() = key; }
// key0 receives the upper half and key1 the lower. Passing both back to SetRandomExtKey64 in that
// order restores the exact point in the sequence.
void GetRandomExtKey64(int32_t* key0, int32_t* key1) {
  const uint64_t key = uint64_t(RandomExtKey());
  if (key0) *key0 = int32_t(uint32_t(key >> 32));
  if (key1) *key1 = int32_t(uint32_t(key));
}
void SetRandomExtKey64(int32_t key0, int32_t key1) {
  // key1 goes through uint32_t first, because a negative value would otherwise sign-extend and
  // overwrite key0's half. Halves 1 and 2 give 0x0000000100000002.
  RandomExtKey() = int64_t(uint64_t(uint32_t(key0)) << 32 | uint32_t(key1));
}
float Random() { return float(CosmeticRandom()); }

// ---------------------------------------------------------------------------
// Elementary functions (radians)

float Sqrt(float v) { return float(std::sqrt(double(v))); }
float Sqr(float v) { return float(double(v) * v); }
float Sin(float v) { return float(DetSin(v)); }
float Cos(float v) { return float(DetCos(v)); }
float Tan(float v) { return float(DetTan(v)); }
// The second argument is the cosine belonging to the sine v, so the arc tangent of the pair gives
// the angle in -pi/2..pi/2, and v 1 works without dividing by 0. ArcCos swaps the two and covers
// 0..pi.
float ArcSin(float v) { return float(DetArcTan2(v, std::sqrt(1 - double(v) * v))); }
float ArcCos(float v) { return float(DetArcTan2(std::sqrt(1 - double(v) * v), v)); }
float ArcTan(float v) { return float(DetArcTan(v)); }
// The lower bound is tested first, so with min above max a value below min still gives min.
float Clamp(float v, float min, float max) { return v < min ? min : v > max ? max : v; }
float Pow(float base, float exponent) {
  const double b = base, e = exponent;
  // Tested before the base, so 0 to the power 0 is 1.
  if (e == 0) return 1;
  // A zero base is settled here because its logarithm is not finite; a negative exponent gives
  // positive infinity.
  if (b == 0) return e > 0 ? 0.0f : float(HUGE_VAL);
  if (e == std::trunc(e) && std::fabs(e) <= 1 << 30) {  // whole exponents, negative bases included
    double r = 1, x = b;
    // Repeated squaring: x runs through b, b squared, b to the 4th and so on, and each set bit of
    // n multiplies its power in. Exponent 5, binary 101, takes b and b to the 4th. The limit above
    // keeps the exponent within uint32_t.
    for (uint32_t n = uint32_t(std::fabs(e)); n; n >>= 1, x *= x)
      if (n & 1) r *= x;
    // Negative exponents were raised by their absolute value, so the result is inverted here: 2 to
    // the power -3 is 1/8.
    return float(e < 0 ? 1 / r : r);
  }
  return float(DetExp(e * DetLn(b)));
}
float Ln(float v) { return float(DetLn(v)); }
float Exp(float v) { return float(DetExp(v)); }

// ---------------------------------------------------------------------------
// Vectors: three loose Floats; angles in degrees.

struct V3 {
  double x, y, z;
};
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(V3 a) { return std::sqrt(Dot(a, a)); }
// The angle between two vectors in radians, 0..pi.
double AngleBetween(V3 a, V3 b) { return DetArcCos(Dot(a, b) / std::sqrt(Dot(a, a) * Dot(b, b))); }
// Each missing target is skipped on its own; the others are still written.
void Store(float* x, float* y, float* z, V3 v) {
  if (x) *x = float(v.x);
  if (y) *y = float(v.y);
  if (z) *z = float(v.z);
}
V3 Load(const float* x, const float* y, const float* z) { return {x ? *x : 0.0, y ? *y : 0.0, z ? *z : 0.0}; }

float VectorAngle(float x1, float y1, float z1, float x2, float y2, float z2) {
  return float(AngleBetween({x1, y1, z1}, {x2, y2, z2}) / kDegree);
}
float VectorDot(float x1, float y1, float z1, float x2, float y2, float z2) {
  return float(Dot({x1, y1, z1}, {x2, y2, z2}));
}
void VectorCross(float x1, float y1, float z1, float x2, float y2, float z2, float* rx, float* ry, float* rz) {
  Store(rx, ry, rz, Cross({x1, y1, z1}, {x2, y2, z2}));
}
float VectorDistance(float x1, float y1, float z1, float x2, float y2, float z2) {
  // The differences are taken in double, before any rounding to a single could swallow a small
  // distance between large coordinates.
  return float(Length({double(x2) - x1, double(y2) - y1, double(z2) - z1}));
}
float VectorLength(float x, float y, float z) { return float(Length({x, y, z})); }
// Rotations: a, b the two coordinates that turn; a := c a + s b, b := c b - s a.
void Turn(float* a, float* b, float angle) {
  if (!a || !b) return;
  double s = 0, c = 1;
  DetSinCos(angle * kDegree, s, c);
  // Both old values are saved because the second assignment still needs a from before the turn.
  const double oldA = *a, oldB = *b;
  *a = float(c * oldA + s * oldB);
  *b = float(c * oldB - s * oldA);
}
void VectorRotateX(float*, float* y, float* z, float angle) { Turn(y, z, angle); }
void VectorRotateY(float* x, float*, float* z, float angle) { Turn(x, z, angle); }
void VectorRotateZ(float* x, float* y, float*, float angle) { Turn(x, y, angle); }
void VectorNormalize(float* x, float* y, float* z) {
  const V3 v = Load(x, y, z);
  const double squared = Dot(v, v);
  // Vectors no longer than 0.001 stay as they are, which also keeps the zero vector out of the
  // division. (3, 0, 4) becomes (0.6, 0, 0.8).
  if (squared <= 0.000001) return;
  const double length = std::sqrt(squared);
  Store(x, y, z, {v.x / length, v.y / length, v.z / length});
}
void VectorReflect(float* vx, float* vy, float* vz, float nx, float ny, float nz) {
  const V3 v = Load(vx, vy, vz), n{nx, ny, nz};
  // Takes away twice the part of v along n, which is a true mirror image only if n has length 1.
  // With n (0, 1, 0), (1, -1, 0) becomes (1, 1, 0).
  const double d = 2 * Dot(v, n);
  Store(vx, vy, vz, {v.x - d * n.x, v.y - d * n.y, v.z - d * n.z});
}
void PointLineClosestPoint(float px, float py, float pz, float lpx, float lpy, float lpz, float ldx, float ldy,
                           float ldz, float* x, float* y, float* z) {
  const V3 d{ldx, ldy, ldz}, p{double(px) - lpx, double(py) - lpy, double(pz) - lpz};
  // Dividing by the squared length lets the direction have any length except 0. t is not limited,
  // so the line is endless both ways: point (3, 4, 0) against a line from the origin along (2, 0,
  // 0) has t 1.5 and gives (3, 0, 0).
  const double t = Dot(p, d) / Dot(d, d);
  Store(x, y, z, {lpx + d.x * t, lpy + d.y * t, lpz + d.z * t});
}
float GetAngleToPosition(float x, float y, float z, float tx, float ty, float tz, float nx, float ny, float nz) {
  V3 d{double(tx) - x, double(ty) - y, double(tz) - z};
  const double length = Length(d);
  if (length > 0) d = {d.x / length, d.y / length, d.z / length};
  const V3 null{nx, ny, nz};
  double a = AngleBetween(null, d);
  // AngleBetween cannot tell left from right, so the sign of the vertical cross component picks
  // the side and widens the range to a full turn. With null direction +Z, a target towards +X
  // gives 90 and one towards -X gives 270.
  if (Cross(null, d).y < 0) a = 2 * kPi - a;
  return float(a / kDegree);
}

// ---------------------------------------------------------------------------
// The ground plane: x and y here are the world's X and Z.

bool PointInSector(float cx, float cy, float sx1, float sy1, float sx2, float sy2, float px, float py) {
  const double ux = double(sx1) - cx, uy = double(sy1) - cy, wx = double(sx2) - cx, wy = double(sy2) - cy;
  const double vx = double(px) - cx, vy = double(py) - cy;
  // The point must lie strictly on the inner side of both edges, turning from the first to the
  // second; distance from the centre plays no part. With centre (0, 0) and edge points (1, 0) and
  // (0, 1), (1, 1) is inside, while swapping the edge points puts it outside. Points on an edge
  // line are outside.
  if (uy * vx - ux * vy >= 0) return false;
  return wy * vx - wx * vy > 0;
}
// Whole circles of radius R that fit side by side around one of radius r.
int32_t GetCirclesCountAroundCircle(float inside, float outside) {
  // c is the sine of half the angle that one outer circle takes up as seen from the centre, and 1
  // - 2cc is the cosine of the whole angle. Radii 1 and 0.5 give c 1/3 and about 0.68 radians, so
  // 9 circles fit.
  const double c = double(outside) / (double(inside) + outside);
  return ToInteger(std::floor(2 * kPi / DetArcCos(1 - 2 * c * c)));
}
// The crossing of the line through p along d with the line through q along
// e; false for parallel lines.
bool Crossing(double px, double py, double dx, double dy, double qx, double qy, double ex, double ey, double& x,
              double& y) {
  const double det = dx * ey - dy * ex;
  if (det == 0) return false;
  // Solves p + t d = q + s e for t alone. From (0, 0) along (1, 1) against the vertical line
  // through (4, 0), t is 4 and the crossing (4, 4). On failure x and y are left unset.
  const double t = ((qx - px) * ey - (qy - py) * ex) / det;
  x = px + dx * t;
  y = py + dy * t;
  return true;
}
// A direction normalised and turned by 90 degrees about the vertical axis.
void Normal(double dx, double dy, double& nx, double& ny) {
  const double length = std::sqrt(dx * dx + dy * dy);
  // A zero direction stays zero, which makes the determinant in Crossing 0 and so reports failure
  // for coinciding corners.
  if (length > 0) {
    dx /= length;
    dy /= length;
  }
  nx = -dy;
  ny = dx;
}
// Crosses the perpendicular to d through p with the perpendicular to e through q. The outputs are
// zeroed first, so a false result comes with (0, 0).
bool CentreOf(double px, double py, double dx, double dy, double qx, double qy, double ex, double ey, float* xc,
              float* yc) {
  if (xc) *xc = 0;
  if (yc) *yc = 0;
  double nx, ny, mx, my, x, y;
  Normal(dx, dy, nx, ny);
  Normal(ex, ey, mx, my);
  if (!Crossing(px, py, nx, ny, qx, qy, mx, my, x, y)) return false;
  if (xc) *xc = float(x);
  if (yc) *yc = float(y);
  return true;
}
bool GetTriangleCircleCenter(float x1, float y1, float x2, float y2, float x3, float y3, float* xc, float* yc) {
  // Uses the perpendicular bisectors of sides 1-2 and 1-3, which meet at equal distance from all
  // corners: (0, 0), (4, 0), (0, 4) give (2, 2).
  return CentreOf((double(x1) + x2) / 2, (double(y1) + y2) / 2, double(x2) - x1, double(y2) - y1, (double(x1) + x3) / 2,
                  (double(y1) + y3) / 2, double(x3) - x1, double(y3) - y1, xc, yc);
}
bool GetTriangleCircleCenterTouchSides(float x1, float y1, float x2, float y2, float x3, float y3, float* xc,
                                       float* yc) {
  // The perpendiculars stand on corners 1 and 3, not on the side midpoints; corner 2 is where the
  // two sides meet. With corner 2 at the origin and the others at (4, 0) and (0, 4) the centre is
  // (4, 4), and the circle touches both sides at those corners.
  return CentreOf(x1, y1, double(x1) - x2, double(y1) - y2, x3, y3, double(x3) - x2, double(y3) - y2, xc, yc);
}
// Even-odd crossings of the horizontal through the point.
bool IsPointInHex(float px, float py, float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                  float x4, float y4, float x5, float y5) {
  const double xs[6] = {x0, x1, x2, x3, x4, x5}, ys[6] = {y0, y1, y2, y3, y4, y5};
  bool inside = false;
  // j trails i by one corner and starts at 5, so the closing edge is included. The corners must be
  // given in order around the outline.
  for (int i = 0, j = 5; i < 6; j = i++)
    if ((ys[i] <= py && py < ys[j]) || (ys[j] <= py && py < ys[i]))
      if (px < (xs[j] - xs[i]) * (py - ys[i]) / (ys[j] - ys[i]) + xs[i]) inside = !inside;
  return inside;
}
float GetTriangleArea(float x0, float y0, float x1, float y1, float x2, float y2) {
  const V3 a{double(x1) - x0, 0, double(y1) - y0}, b{double(x2) - x0, 0, double(y2) - y0};
  // Half the length of the cross product, so the winding of the corners does not matter: (0, 0),
  // (4, 0), (0, 3) give 6.
  return float(Length(Cross(a, b)) / 2);
}

// ---------------------------------------------------------------------------
// Rows

const auto kMathsRows = Places<45>({
    Row<&Round>("function Round(const val: Float): Integer;"),
    Row<&Trunc>("function Trunc(const val: Float): Integer;"),
    Row<&Floor>("function Floor(const val: Float): Integer;"),
    Row<&Abs>("function Abs(const val: Float): Float;"),
    Row<&Max>("function Max(const a,b: Integer): Integer;"),
    Row<&Min>("function Min(const a,b: Integer): Integer;"),
    Row<&Inc>("procedure Inc(var a: Integer; b: Integer)"),
    Row<&Dec>("procedure Dec(var a: Integer; b: Integer)"),
    Row<&Lerp>("function Lerp(const a,b,t: Float): Float"),
    Row<&RandomExt>("function RandomExt() : Float"),
    Row<&GetRandomKey>("function GetRandomKey : Integer"),
    Row<&SetRandomKey>("procedure SetRandomKey(key : Integer)"),
    Row<&GetRandomExtKey64>("procedure GetRandomExtKey64(var key0 : Integer; var key1 : Integer)"),
    Row<&SetRandomExtKey64>("procedure SetRandomExtKey64(const key0, key1 : Integer)"),
    Row<&Sqrt>("function Sqrt(const val: Float): Float; stdcall"),
    Row<&Sqr>("function Sqr(const val: Float): Float; stdcall;"),
    Row<&Sin>("function Sin(const val: Float): Float; stdcall;"),
    Row<&Cos>("function Cos(const val: Float): Float; stdcall;"),
    Row<&Tan>("function Tan(const val: Float): Float; stdcall;"),
    Row<&ArcSin>("function ArcSin(const val: Float): Float; stdcall;"),
    Row<&ArcCos>("function ArcCos(const val: Float): Float; stdcall;"),
    Row<&ArcTan>("function ArcTan(const val: Float): Float; stdcall;"),
    Row<&Clamp>("function Clamp(const val, min, max: Float): Float; stdcall;"),
    Row<&Pow>("function Pow(const base, exponent: Float): Float; stdcall;"),
    Row<&Ln>("function Ln(const val: Float): Float; stdcall;"),
    Row<&Exp>("function Exp(const val: Float): Float; stdcall;"),
    Row<&VectorAngle>("function VectorAngle(x1,y1,z1: Float; x2,y2,z2: Float):Float"),
    Row<&VectorDot>("function VectorDot(x1,y1,z1: Float; x2,y2,z2: Float):Float"),
    Row<&VectorCross>("procedure VectorCross(x1,y1,z1: Float; x2,y2,z2: Float; var rx,ry,rz: Float)"),
    Row<&VectorDistance>("function VectorDistance(x1,y1,z1: Float; x2,y2,z2: Float):Float"),
    Row<&VectorLength>("function VectorLength(x1,y1,z1: Float):Float"),
    Row<&VectorRotateX>("procedure VectorRotateX(var x1,y1,z1: Float; angle: Float)"),
    Row<&VectorRotateY>("procedure VectorRotateY(var x1,y1,z1: Float; angle: Float)"),
    Row<&VectorRotateZ>("procedure VectorRotateZ(var x1,y1,z1: Float; angle: Float)"),
    Row<&VectorNormalize>("procedure VectorNormalize(var x,y,z: Float)"),
    Row<&VectorReflect>("procedure VectorReflect(var vx,vy,vz: Float; nx,ny,nz: Float)"),
    Row<&PointInSector>(
        "function PointInSector(cx, cy: Float; sx1, sy1: Float; sx2, sy2: Float; px, py: Float):Boolean"),
    Row<&PointLineClosestPoint>("procedure PointLineClosestPoint(const px,py,pz, lpx, ply, lpz, ldx, ldy, ldz: Float; "
                                "var x, y, z: Float)"),
    Row<&GetAngleToPosition>("function GetAngleToPosition(const x, y, z, tx, ty, tz, nullDirX, nullDirY, nullDirZ : "
                             "Float) : Float"),
    Row<&Random>("function Random: Float; stdcall;"),
});

// Kept apart from the main table because it starts from a different place; the triangle rows do
// the same.
const auto kCircleRows = Places<89>({
    Row<&GetCirclesCountAroundCircle>(
        "function GetCirclesCountAroundCircle(const insideRadius, outsideRadius : Float) : Integer"),
});

const auto kTriangleRows = Places<154>({
    Row<&GetTriangleCircleCenter>("function GetTriangleCircleCenter(const x1, y1, x2, y2, x3, y3 : Float; var xc, yc : "
                                  "Float) : Boolean"),
    Row<&GetTriangleCircleCenterTouchSides>("function GetTriangleCircleCenterTouchSides(const x1, y1, x2, y2, x3, y3 : "
                                            "Float; var xc, yc : Float) : Boolean"),
    Row<&IsPointInHex>("function IsPointInHex(const px, py, x0, y0, x1, y1, x2, y2, x3, y3, x4, y4, x5, y5 : Float) : "
                       "Boolean"),
    Row<&GetTriangleArea>("function GetTriangleArea(const x0, y0, x1, y1, x2, y2 : Float) : Float"),
});
// Adding or removing a row in one of the three tables stops the build until this total is changed
// as well.
static_assert(std::size(kMathsRows) + std::size(kCircleRows) + std::size(kTriangleRows) == 45,
              "the maths have 45 members");

}  // namespace
}  // namespace misc_maths

TApiTable MiscMathsRows() { return misc_maths::kMathsRows; }
TApiTable MiscCircleRows() { return misc_maths::kCircleRows; }
TApiTable MiscTriangleRows() { return misc_maths::kTriangleRows; }

}  // namespace engine::scriptapi
