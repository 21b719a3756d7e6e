/*
 * Answers questions about shapes on the ground, the x-z plane, and turns corner records and packed
 * words into masks, tiles and codes. Height is dropped before most tests by setting y to 0, so
 * that 3-D helpers measure flat distances and areas. The 2-D segment and line crossings are the
 * base: corner sorting, quad growing and the circle centres are built on them. PointInQuadXZ in
 * turn serves the rectangle and quad distance routines, which first look for containment and then
 * measure edge against edge. Crossing routines leave their output alone when they find no
 * crossing, so the result must be checked before the point is used.
 */
#include "base/ground/groundgeometry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/files/typedlists.h"
#include "base/maths/geometry.h"
#include "base/maths/rotations.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"

namespace engine {

namespace {

inline TVec3f Ground(float x, float z) { return {x, 0, z}; }
inline TVec3f Flat(const TVec3f& v) { return {v.x, 0, v.z}; }
// Stricter than ==: 0 and -0 count as different, and a non-number matches its own bits.
inline bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// The squares are taken in double, where those of large floats still fit; only the final root is
// rounded to a float.
inline float Hypot2(double dx, double dy) { return float(std::sqrt(dx * dx + dy * dy)); }

// Cross2 in double precision, for the determinants of the line routines.
inline double Cross2d(double a, double b, double c, double d) { return a * d - b * c; }

// The four edges of a quad: (c0, c1), (c1, c2), (c2, c3), (c3, c0), flattened.
std::array<std::array<TVec3f, 2>, 4> FlatEdges(const TQuadCorners& q) {
  std::array<std::array<TVec3f, 2>, 4> e;
  // The mask closes the loop: for i = 3 the next corner is (3 + 1) & 3 = 0.
  for (int i = 0; i < 4; ++i) e[size_t(i)] = {Flat(q[size_t(i)]), Flat(q[size_t((i + 1) & 3)])};
  return e;
}

}  // namespace

// ---------------------------------------------------------------------------
// Scalars, corner records and packed side words

int32_t IntAbsMin(int32_t a, int32_t b) { return std::llabs(a) < std::llabs(b) ? a : b; }

void Swap32(int32_t& a, int32_t& b) {
  int32_t t = a;
  a = b;
  b = t;
}

// The products are formed in double, since the square of a large int32_t would overflow the
// integer type.
float WeightedSqrSumInt(int32_t a, int32_t b, float c, float d) { return float(double(a) * a * c + double(b) * b * d); }

void CornerRecordMake(int8_t k0, int8_t k1, int8_t k2, TCornerRecord& out, int8_t k3) { out = {k0, k1, k2, k3}; }

uint8_t CornerMask(const TCornerRecord& r) {
  // Only a value of exactly 1 sets a bit, and the bits do not follow the field order: {1, 0, 1, 0}
  // gives 8 + 4 = 12.
  return uint8_t((r.k0 == 1 ? 8 : 0) | (r.k1 == 1 ? 2 : 0) | (r.k2 == 1 ? 4 : 0) | (r.k3 == 1 ? 1 : 0));
}

bool PackedBytesMatch(uint32_t a, uint32_t b) {
  for (int i = 0; i < 4; ++i) {
    uint8_t ba = uint8_t(a >> (8 * i)), bb = uint8_t(b >> (8 * i));
    // A zero byte in a matches anything, but a zero byte in b does not. So 0x0500 matches 0x0507,
    // while 0x0507 does not match 0x0500.
    if (ba != 0 && ba != bb) return false;
  }
  return true;
}

int32_t PackedBytesCount(uint32_t a) {
  int32_t n = 0;
  for (int i = 0; i < 4; ++i) n += uint8_t(a >> (8 * i)) != 0;
  return n;
}

// Only nonzero bytes are counted, whatever their values. On a tie b is returned, here and in
// PackedBytesWithFewer.
uint32_t PackedBytesWithMore(uint32_t a, uint32_t b) { return PackedBytesCount(a) > PackedBytesCount(b) ? a : b; }
uint32_t PackedBytesWithFewer(uint32_t a, uint32_t b) { return PackedBytesCount(a) < PackedBytesCount(b) ? a : b; }

namespace {
// Mask m turned by one corner: ((m shl 2) or (m shr 2)) and 15, for 1..14.
constexpr uint8_t kMaskRotation[15] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11};
// The full mask's tile variants.
constexpr uint8_t kFullMaskVariants[18] = {0, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
constexpr uint8_t kEdgePairs[16][2] = {{0, 16}, {2, 18}, {1, 17}, {3, 19}, {8, 24},  {10, 26}, {9, 25},  {11, 27},
                                       {4, 20}, {6, 22}, {5, 21}, {7, 23}, {12, 28}, {14, 30}, {13, 29}, {15, 31}};

// Evaluated by the static_assert below, so an edit to the table that breaks the rule stops the
// build. For mask 9 the rule gives (36 | 2) & 15 = 6.
constexpr bool RotationTableMatchesRule() {
  for (int m = 1; m <= 14; ++m)
    if (kMaskRotation[m] != (((m << 2) | (m >> 2)) & 15)) return false;
  return true;
}
static_assert(RotationTableMatchesRule(), "mask rotation table out of step with its rule");
}  // namespace

// Both indices are masked, so no argument can read outside the table; only the lowest bit of
// selector counts.
uint8_t CornerEdgePair(uint8_t mask, uint8_t selector) { return kEdgePairs[mask & 15][selector & 1]; }

uint8_t CornerMaskTile(uint8_t mask, uint8_t selector, int32_t mode) {
  // Any other mode gives 0 even for the masks 1..14, whose tile does not otherwise depend on mode
  // or selector.
  if (mode != 0 && mode != 1) return 0;
  if (mask >= 1 && mask <= 14) return kMaskRotation[mask];
  if (mask != 15) return 0;
  if (mode == 0) return kFullMaskVariants[selector & 1];
  uint8_t v = selector;
  // The selector ranges make the groups unequally frequent: 136 of the 256 values share entries
  // 0..5, 68 share 6..9, 34 share 10..13 and 18 share 14..17. A selector of 200 picks entry 6 +
  // (200 & 3) = 6, which is tile 20.
  if (v < 136) return kFullMaskVariants[v % 6];
  if (v < 204) return kFullMaskVariants[6 + (v & 3)];
  if (v < 238) return kFullMaskVariants[10 + (v & 3)];
  return kFullMaskVariants[14 + (v & 3)];
}

int32_t PackedSide(uint32_t word) {
  uint8_t b0 = uint8_t(word), b1 = uint8_t(word >> 8), b2 = uint8_t(word >> 16), b3 = uint8_t(word >> 24);
  // With no pair of nonzero bytes the low byte itself is the answer and may be above 3, which is
  // why CornerCode checks the range. Later tests override earlier ones, so their order matters:
  // four nonzero bytes give 3.
  int32_t s = b0;
  if (b0 && b2) s = 0;
  if (b1 && b3) s = 1;
  if (b0 && b1) s = 2;
  if (b2 && b3) s = 3;
  return s;
}

void CornerCode(const TCornerRecord& a, const TCornerRecord& b, uint32_t word, std::string& text) {
  struct Row {
    uint8_t ma, mb;
    const char* code;
  };
  // Per side: the four mask pairs that have a code.
  static constexpr Row kCodes[4][4] = {
      {{8, 0, "HLAA"}, {0, 4, "LHAA"}, {10, 0, "HLBA"}, {0, 5, "LHAB"}},
      {{2, 0, "AAHL"}, {0, 1, "AALH"}, {10, 0, "BAHL"}, {0, 5, "ABLH"}},
      {{8, 0, "HALA"}, {0, 2, "LAHA"}, {12, 0, "HBLA"}, {0, 3, "LAHB"}},
      {{4, 0, "AHAL"}, {0, 1, "ALAH"}, {12, 0, "BHAL"}, {0, 3, "ALBH"}},
  };
  text.clear();
  int32_t side = PackedSide(word);
  if (side < 0 || side > 3) return;
  uint8_t ma = CornerMask(a), mb = CornerMask(b);
  // Both masks must match a row exactly; otherwise text stays empty. With word 0 (side 0), a = {1,
  // 0, 0, 0} and b all zero, the masks are 8 and 0 and the code is HLAA.
  for (const Row& r : kCodes[side])
    if (r.ma == ma && r.mb == mb) {
      text = r.code;
      return;
    }
}

// ---------------------------------------------------------------------------
// 2-D segments and lines

bool SegmentIntersect2DOpen(bool open, float& a, float& b, float x1, float y1, float x2, float y2, float x3, float y3,
                            float x4, float y4) {
  double ux = double(x2) - x1, uy = double(y2) - y1;
  // v runs from point 4 to point 3, so that the crossing solves r * u + s * v = w, with r along
  // the first segment and s along the second. For (0,0)-(2,2) and (0,2)-(2,0), d is 8, r and s are
  // 0.5 and the crossing is (1,1).
  double vx = double(x3) - x4, vy = double(y3) - y4;
  double wx = double(x3) - x1, wy = double(y3) - y1;
  double d = Cross2d(ux, uy, vx, vy);
  // Parallel segments end here, and so do collinear ones that overlap. d grows with the segment
  // lengths, so very short segments can also fall under the limit.
  if (std::fabs(d) <= 1e-10) return false;
  double r = Cross2d(wx, wy, vx, vy) / d;
  double s = Cross2d(ux, uy, wx, wy) / d;
  if (open) {
    // Written as a negated test so that a non-number in r or s counts as no crossing.
    if (!(r > 0 && r < 1 && s > 0 && s < 1)) return false;
  } else {
    if (!(r >= 0 && r <= 1 && s >= 0 && s <= 1)) return false;
  }
  a = float((1 - r) * x1 + r * x2);
  b = float((1 - r) * y1 + r * y2);
  return true;
}

bool SegmentIntersect2D(float& a, float& b, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                        float y4) {
  return SegmentIntersect2DOpen(false, a, b, x1, y1, x2, y2, x3, y3, x4, y4);
}

bool LineIntersect2D(float& a, float& b, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                     float y4) {
  // A shared end point is the answer; when several pairs match the last wins.
  struct P {
    float x, y;
  };
  const P p1{x1, y1}, p2{x2, y2}, p3{x3, y3}, p4{x4, y4};
  const P* shared = nullptr;
  auto same = [](const P& u, const P& v) { return SameBits(u.x, v.x) && SameBits(u.y, v.y); };
  for (auto [u, v] : {std::pair{&p1, &p3}, {&p1, &p4}, {&p2, &p3}, {&p2, &p4}})
    if (same(*u, *v)) shared = u;
  // This comes before the determinant test, so lines that share an end point report it even when
  // they are parallel or the same line.
  if (shared) {
    a = shared->x;
    b = shared->y;
    return true;
  }
  double d = Cross2d(double(x2) - x1, double(y2) - y1, double(x3) - x4, double(y3) - y4);
  if (std::fabs(d) <= 1e-5) return false;
  // t is not limited to 0..1: the crossing may lie anywhere on the endless lines.
  double t = Cross2d(double(x3) - x1, double(y3) - y1, double(x3) - x4, double(y3) - y4) / d;
  a = float(x1 + t * (double(x2) - x1));
  b = float(y1 + t * (double(y2) - y1));
  return true;
}

bool LineIntersect2DEps(float& a, float& b, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                        float y4) {
  double d = Cross2d(double(x2) - x1, double(y2) - y1, double(x3) - x4, double(y3) - y4);
  // Unlike LineIntersect2D there is no shortcut for shared end points, and the limit is much
  // smaller, so lines closer to parallel still yield a crossing.
  if (std::fabs(d) <= double(1e-10f)) return false;
  double s = Cross2d(double(x2) - x1, double(y2) - y1, double(x3) - x1, double(y3) - y1) / d;
  a = float(x3 + s * (double(x4) - x3));
  b = float(y3 + s * (double(y4) - y3));
  return true;
}

bool LineMissesSegment2D(float& a, float& b, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4) {
  if (!LineIntersect2D(a, b, x1, y1, x2, y2, x3, y3, x4, y4)) return true;
  TVec3f toStart{a - x3, 0, b - y3}, toEnd{a - x4, 0, b - y4};
  // A crossing on an end point of the segment counts as a miss; only one strictly between the ends
  // makes the result false.
  if (Vec3fNearlyEquals(toStart, NullVector) || Vec3fNearlyEquals(toEnd, NullVector)) return true;
  // Both differences point the same way: the crossing lies outside the segment.
  return Vec3fAngleCosine(toStart, toEnd) > 0.0001f;
}

// ---------------------------------------------------------------------------
// Points, directions and angles

float AngleFromCosine(float sign, float cosine) {
  float a = FloatArcCos(FloatClamp(cosine, -1, 1));
  if (sign < 0) a = -a;
  return WrapAngleRad(a);
}

float SignedAngleDeg(const TVec3f& a, const TVec3f& b) {
  TVec3f na = Vec3fNormalize(a), nb = Vec3fNormalize(b);
  TVec3f c = Vec3fCross(na, nb);
  // A length is never negative, so AngleFromCosine does not negate here. The sign comes from c.y
  // below: turning from +z to +x gives -90, from +x to +z gives 90.
  float deg = RadiansToDegrees(AngleFromCosine(Vec3fLength(c), Vec3fDot(na, nb)));
  return c.y > 0 ? -deg : deg;
}

float HeadingDegrees(const TVec3f& v) {
  // The cosine is clamped: rounding can put it a hair past 1, and the
  // heading of a vector along +z is 0, not a non-number.
  float h = RadiansToDegrees(FloatArcCos(FloatClamp(Vec3fAngleCosine(ZAxis, v), -1, 1)));
  // The arc cosine covers only 0..180, so the cross product decides the half: +x gives 90 and -x
  // gives 270. v's y enters the cosine as well, so the result is a pure ground heading only for a
  // flat v.
  return Vec3fCross(v, ZAxis).y > 0 ? 360 - h : h;
}

void DirectionFromAngleDeg(TVec3f& out, float angle) {
  float s, c;
  SinCos(DegreesToRadians(angle), s, c);
  // Angle 0 gives +z and 90 gives +x, the same convention as HeadingDegrees.
  out = {s, 0, c};
}

void DirectionFromAngleDegPlus90(TVec3f& out, float angle) {
  long double s, c;
  SinCosExt(DegreesToRadiansExt((long double)angle + 90), s, c);
  // For angle 0 the sine is 1 and the cosine 0, which gives (0, 0, -1): the reverse of
  // DirectionFromAngleDeg for the same angle.
  out = {float(c), 0, float(-s)};
}

TVec3f PointProjectOnUnitLine(const TVec3f& point, const TVec3f& origin, const TVec3f& direction) {
  // direction must have length 1, as the dot product is used directly as the distance. With origin
  // 0, a point at x = 3 and direction (2, 0, 0), the result would be x = 12.
  return Vec3fAddScaled(origin, direction, Vec3fDot(Vec3fSub(point, origin), direction));
}

bool Vec3fNearlyEqualsTol(const TVec3f& a, const TVec3f& b, float tolerance) {
  return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

bool Vec3fNearlyEquals(const TVec3f& a, const TVec3f& b) { return Vec3fNearlyEqualsTol(a, b, 1e-5f); }

float Vec3fDistanceXZ(const TVec3f& a, const TVec3f& b) { return Hypot2(double(a.x) - b.x, double(a.z) - b.z); }

void Vec3fDirectionTo(const TVec3f& from, const TVec3f& to, TVec3f& out) {
  TVec3f d = Vec3fSub(to, from);
  out = Vec3fScale(d, FloatInvSqrt(Vec3fSqrLength(d)));
}

void Vec4fDirectionTo(const TVec3f& from, const TVec3f& to, TVector4f& out) {
  TVec3f d;
  Vec3fDirectionTo(from, to, d);
  out = {d.x, d.y, d.z, 0};
}

void Vec3fDirectionFrom(const TVec3f& a, const TVec3f& b, TVec3f& out) { Vec3fDirectionTo(b, a, out); }

bool IsWithinViewCone(const TVec3f& origin, const TVec3f& direction, const TVec3f& target, float halfAngleDeg) {
  float s, c;
  SinCos(DegreesToRadians(halfAngleDeg), s, c);
  // Cosines fall as angles grow, so this tests the angle without an arc cosine. With a half angle
  // of 60 the limit is 0.5, and a target 45 degrees off has about 0.707 and is seen.
  return c <= Vec3fAngleCosine(direction, Vec3fSub(target, origin));
}

// ---------------------------------------------------------------------------
// Rectangles, circles, polygons

bool PointInRectF(const TVector4f& rect, float x, float y) {
  // x and y hold the lower bounds, z and w the upper ones. Borders belong to the rectangle, and
  // swapped bounds contain nothing.
  return rect.x <= x && x <= rect.z && rect.y <= y && y <= rect.w;
}

bool RectFOverlaps(const TVector4f& a, const TVector4f& b) {
  return a.x <= b.z && b.x <= a.z && a.y <= b.w && b.y <= a.w;
}

bool RectFCircleOverlap(const TVector4f& rect, float radius, float x, float z) {
  TQuadCorners q{Ground(rect.x, rect.y), Ground(rect.z, rect.y), Ground(rect.z, rect.w), Ground(rect.x, rect.w)};
  // Needed for a small circle deep inside the rectangle, which comes near no edge. A centre
  // exactly on a corner returns 2 and is caught by the edge loop at distance 0.
  if (PointInQuadXZ(q, x, z) == 1) return true;
  TVec3f p = Ground(x, z);
  for (int i = 0; i < 4; ++i)
    if (DistanceToSegment(p, q[size_t(i)], q[size_t((i + 1) & 3)]) < radius) return true;
  return false;
}

bool CirclesOverlap(float x1, float y1, float r1, float x2, float y2, float r2) {
  return Hypot2(double(x1) - x2, double(y1) - y2) <= r1 + r2;
}

bool CirclesCross(float x1, float y1, float r1, float x2, float y2, float r2) {
  float d = Hypot2(double(x1) - x2, double(y1) - y2);
  // Strict on both sides, so touching, nested and equal circles do not cross. Radii 5 and 3 cross
  // for distances between 2 and 8.
  return std::fabs(r1 - r2) < d && d < r1 + r2;
}

bool CircleInsideCircle(float x1, float y1, float r1, float x2, float y2, float r2) {
  return Hypot2(double(x1) - x2, double(y1) - y2) + r2 < r1;
}

bool PointInCircle(float x1, float y1, float r, float x2, float y2) {
  return Hypot2(double(x1) - x2, double(y1) - y2) < r;
}

void CircleCircleIntersection(float& xa, float& ya, float& xb, float& yb, float x1, float y1, float r1, float x2,
                              float y2, float r2) {
  // Without two crossing points the four outputs keep what the caller put in them.
  if (!CirclesCross(x1, y1, r1, x2, y2, r2)) return;
  const double X1 = x1, Y1 = y1, R1 = r1, X2 = x2, Y2 = y2, R2 = r2;
  if (std::fabs(X1 - X2) > 1e-5) {
    // The common chord x = k*y + m, put into circle 1.
    double k = -(Y1 - Y2) / (X1 - X2);
    // Subtracting the two circle equations cancels the squares and leaves this line. For radius 5
    // around (0,0) and (6,0), k is 0 and m is 3, and the quadratic then gives y = 4 and -4: the
    // points (3,4) and (3,-4).
    double m = (X1 * X1 - X2 * X2 + Y1 * Y1 - Y2 * Y2 + R2 * R2 - R1 * R1) / (2 * (X1 - X2));
    double A = k * k + 1;
    double B = 2 * k * (m - X1) - 2 * Y1;
    double C = (m - X1) * (m - X1) + Y1 * Y1 - R1 * R1;
    double root = std::sqrt(B * B - 4 * A * C);
    double yA = (-B + root) / (2 * A), yB = (-B - root) / (2 * A);
    ya = float(yA);
    xa = float(k * yA + m);
    yb = float(yB);
    xb = float(k * yB + m);
  } else if (std::fabs(Y1 - Y2) > 1e-5) {
    // With equal x the common chord is horizontal: both points share this y and lie the same
    // distance left and right of the centre.
    double y = (R1 * R1 - R2 * R2 - Y1 * Y1 + Y2 * Y2) / (-2 * (Y1 - Y2));
    double half = std::sqrt(R1 * R1 - (y - Y1) * (y - Y1));
    ya = yb = float(y);
    xa = float(X1 + half);
    xb = float(X1 - half);
  }
}

int32_t CirclesAroundCircleCount(float centralRadius, float ringRadius) {
  float s = ringRadius / (centralRadius + ringRadius);
  // Neighbours that touch are 2 * ringRadius apart on a circle of radius centralRadius +
  // ringRadius, so s is the sine of half the angle between them and 1 - 2 * s * s the cosine of
  // the whole. Radii 2 and 1 give about 0.68 radians each and room for 9.
  return FloatFloor(c2PI / FloatArcCos(1 - 2 * s * s));
}

bool PointInPolygonXZ(const TVec3f* points, int32_t count, const TVec3f& p) {
  bool inside = false;
  for (int32_t n = count - 1; n >= 0; --n) {
    const TVec3f& a = points[n];
    const TVec3f& b = points[(n + 1) % count];
    // Counts the edges met going from p towards +x; an odd number means inside. The first test
    // skips edges level in z, which keeps the division away from 0, and counts a corner shared by
    // a rising pair of edges once.
    if ((a.z > p.z) != (b.z > p.z) && p.x < a.x + (p.z - a.z) * (b.x - a.x) / (b.z - a.z)) inside = !inside;
  }
  return inside;
}

bool PointInPolygonXZ(const TAffineVectorList& points, const TVec3f& point) {
  return PointInPolygonXZ(points.List(), points.Count(), point);
}

// ---------------------------------------------------------------------------
// Quads

void QuadFlattenY(const TQuadCorners& src, TQuadCorners& dst) {
  for (size_t i = 0; i < 4; ++i) dst[i] = Flat(src[i]);
}

void QuadSwapYZ(TQuadCorners& q) {
  for (auto& c : q) std::swap(c.y, c.z);
}

bool QuadEquals(const TQuadCorners& a, const TQuadCorners& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

void QuadSortCorners(TVec3f& c1, TVec3f& c2, TVec3f& c3, TVec3f& c4) {
  // The crossing tests run on copies scaled up for precision.
  const float k = 10000;
  TVec3f s1 = Vec3fScale(c1, k), s2 = Vec3fScale(c2, k), s3 = Vec3fScale(c3, k), s4 = Vec3fScale(c4, k);
  auto cross = [](const TVec3f& a, const TVec3f& b, const TVec3f& c, const TVec3f& d) {
    float x, z;
    return SegmentIntersect2D(x, z, a.x, a.z, b.x, b.z, c.x, c.z, d.x, d.z);
  };
  // In a proper order the diagonals 1-3 and 2-4 cross. If another pairing crosses, those two are
  // the diagonals, and one swap puts them there. For (0,0), (1,1), (1,0), (0,1), pairs 1-2 and 3-4
  // cross, so c2 and c3 change places. With no crossing the order stays.
  if (cross(s1, s3, s2, s4)) {
    // already in order
  } else if (cross(s1, s2, s3, s4)) {
    std::swap(c2, c3);
  } else if (cross(s1, s4, s2, s3)) {
    std::swap(c3, c4);
  }
  // The caller's own corners lose their height, even when nothing was swapped; pass copies if y is
  // still needed.
  c1.y = c2.y = c3.y = c4.y = 0;
}

void QuadReorder(TVec3f& c1, TVec3f& c2, TVec3f& c3, TVec3f& c4) {
  float x, z;
  bool crossing = LineIntersect2D(x, z, c1.x, c1.z, c2.x, c2.z, c3.x, c3.z, c4.x, c4.z);
  TVec3f o1 = c1, o2 = c2, o3 = c3, o4 = c4;
  // crossing has to be tested first, because x and z are not set when it is false. The limit of
  // 1000 applies to the coordinates of the crossing, not to its distance from the quad.
  if (!crossing || std::fabs(x) >= 1000 || std::fabs(z) >= 1000) {
    // Sides c1-c2 and c3-c4 nearly parallel.
    if (Vec3fDistanceXZ(o3, o4) > Vec3fDistanceXZ(o1, o2)) {
      c1 = o4, c2 = o3, c3 = o2, c4 = o1;
    }
    return;
  }
  // Whichever branch runs, c1-c2 ends up as the longer side of the pair compared. This order keeps
  // the winding, while the one in the else branch reverses it.
  if (Vec3fDistanceXZ(o2, o3) > Vec3fDistanceXZ(o1, o4)) {
    c1 = o2, c2 = o3, c3 = o4, c4 = o1;
  } else {
    c1 = o1, c2 = o4, c3 = o3, c4 = o2;
  }
}

float QuadAreaXZ(const TVec3f& c1, const TVec3f& c2, const TVec3f& c3, const TVec3f& c4) {
  // QuadSortCorners reorders and flattens its arguments, so it works on copies.
  TVec3f a = c1, b = c2, c = c3, d = c4;
  QuadSortCorners(a, b, c, d);
  return TriangleArea(a, b, c) + TriangleArea(a, c, d);
}

float QuadPointAreaSum(const TVec3f& c1, const TVec3f& c2, const TVec3f& c3, const TVec3f& c4, float x, float z) {
  TVec3f p = Ground(x, z);
  return TriangleArea(p, c1, c2) + TriangleArea(p, c2, c3) + TriangleArea(p, c3, c4) + TriangleArea(p, c4, c1);
}

int32_t PointInQuadXZ(const TVec3f& c1, const TVec3f& c2, const TVec3f& c3, const TVec3f& c4, float x, float z) {
  TVec3f p = Ground(x, z);
  TVec3f a = Flat(c1), b = Flat(c2), c = Flat(c3), d = Flat(c4);
  for (const TVec3f* corner : {&a, &b, &c, &d})
    if (Vec3fEquals(p, *corner)) return 2;
  QuadSortCorners(a, b, c, d);
  float area = QuadAreaXZ(a, b, c, d);
  // Inside, the four triangles fill the quad exactly; outside, they add up to more. In a unit
  // square the centre gives 4 * 0.25 = 1, while (2, 0.5) gives 2 and is rejected. The tolerance is
  // relative to the quad's area.
  float sum = QuadPointAreaSum(a, b, c, d, x, z);
  // An area of 0 gives a non-number here, and so 0.
  return std::fabs(area - sum) / area < 0.0001f ? 1 : 0;
}

void QuadGrowPercent(TQuadCorners& quad, float percent) {
  TVec3f center = NullVector;
  float x, z;
  if (SegmentIntersect2DOpen(false, x, z, quad[0].x, quad[0].z, quad[2].x, quad[2].z, quad[1].x, quad[1].z, quad[3].x,
                             quad[3].z))
    center = Ground(x, z);
  // 10 percent gives a factor of 1.1, and -100 draws the corners together into center. As center
  // has a y of 0, heights are scaled too: with 50 percent a y of 2 becomes 3.
  float f = 1 + percent / 100;
  for (auto& c : quad) c = Vec3fAdd(center, Vec3fScale(Vec3fSub(c, center), f));
}

bool TwoQuadsInsideQuad(const TQuadCorners& a, const TQuadCorners& b, const TQuadCorners& c) {
  auto inside = [&](const TVec3f& p) {
    if (PointInQuadXZ(c, p.x, p.z) != 0) return true;
    // Catches corners that coincide but for rounding, which the exact corner test and the area
    // test may both turn down.
    for (const auto& k : c)
      if (std::fabs(p.x - k.x) < 1e-5f && std::fabs(p.z - k.z) < 1e-5f) return true;
    return false;
  };
  for (const auto& p : a)
    if (!inside(p)) return false;
  for (const auto& p : b)
    if (!inside(p)) return false;
  return true;
}

float QuadDistance2D(const TQuadCorners& a, const TQuadCorners& b) {
  // A quad wholly inside the other has edges at a distance from the other's, so containment must
  // be settled before the edges are measured.
  for (const auto& p : a)
    if (PointInQuadXZ(b, p.x, p.z) == 1) return 0;
  for (const auto& p : b)
    if (PointInQuadXZ(a, p.x, p.z) == 1) return 0;
  // The starting value is also the largest distance this can return.
  float best = GroundDistanceStart;
  auto ea = FlatEdges(a), eb = FlatEdges(b);
  for (const auto& u : ea)
    for (const auto& v : eb) best = std::fmin(best, SegmentToSegmentDistance(u[0], u[1], v[0], v[1]));
  return best;
}

bool QuadsNear(const TQuadCorners& a, const TQuadCorners& b) {
  // One corner from each is enough: if no edges meet, a quad lies either wholly inside the other
  // or wholly outside. The edge loop handles the rest.
  if (PointInQuadXZ(b, a[0].x, a[0].z) == 1 || PointInQuadXZ(a, b[0].x, b[0].z) == 1) return true;
  auto ea = FlatEdges(a), eb = FlatEdges(b);
  for (const auto& u : ea)
    for (const auto& v : eb)
      if (SegmentToSegmentDistance(u[0], u[1], v[0], v[1]) < 1e-5f) return true;
  return false;
}

float PointQuadDistanceXZ(const TQuadCorners& quad, float x, float z) {
  if (PointInQuadXZ(quad, x, z) == 1) return 0;
  float best = GroundDistanceStart;
  TVec3f p = Ground(x, z);
  for (const auto& e : FlatEdges(quad)) best = std::fmin(best, DistanceToSegment(p, e[0], e[1]));
  return best;
}

float SegmentQuadDistance(const TQuadCorners& quad, const TVec3f& a, const TVec3f& b) {
  // A segment lying inside the quad touches no edge, so its ends are tested first. One that passes
  // right through has distance 0 to the edges it cuts.
  if (PointInQuadXZ(quad, a.x, a.z) == 1 || PointInQuadXZ(quad, b.x, b.z) == 1) return 0;
  float best = GroundDistanceStart;
  TVec3f fa = Flat(a), fb = Flat(b);
  for (const auto& e : FlatEdges(quad)) best = std::fmin(best, SegmentToSegmentDistance(fa, fb, e[0], e[1]));
  return best;
}

void QuadMatchOrientation(TQuadCorners& a, const TQuadCorners& b) {
  // The tests on a's side use a copy scaled up for precision, reordered
  // together with a.
  TQuadCorners s;
  for (size_t i = 0; i < 4; ++i) s[i] = Vec3fScale(a[i], 10000);
  auto reorder = [](TQuadCorners& q, int i0, int i1, int i2, int i3) {
    TQuadCorners o = q;
    q = {o[size_t(i0)], o[size_t(i1)], o[size_t(i2)], o[size_t(i3)]};
  };
  TVec3f windingB = Vec3fCross(Vec3fSub(b[0], b[1]), Vec3fSub(b[0], b[2]));
  TVec3f windingA = Vec3fCross(Vec3fSub(s[0], s[1]), Vec3fSub(s[0], s[2]));
  // Opposed normals mean opposite winding. The order 0, 3, 2, 1 reverses a's winding and keeps its
  // first corner.
  if (Vec3fAngleCosine(windingB, windingA) < 0) {
    reorder(a, 0, 3, 2, 1);
    reorder(s, 0, 3, 2, 1);
  }
  // With the winding settled, a's first side must point nearly the same way as b's, within about 8
  // degrees; otherwise a is turned by one corner.
  if (std::fabs(Vec3fAngleCosine(Vec3fSub(b[0], b[1]), Vec3fSub(s[0], s[1])) - 1) > 0.01f) {
    reorder(a, 1, 2, 3, 0);
    reorder(s, 1, 2, 3, 0);
  }
  // p and q are the feet of corner 2 on the line of the first side, so s[2] - p and b[2] - q point
  // from that side across each quad. If they oppose, a needs a half turn. s is not read again and
  // can stay as it is.
  TVec3f p = ClosestPointOnLine(s[2], s[0], Vec3fSub(s[0], s[1]));
  TVec3f q = ClosestPointOnLine(b[2], b[0], Vec3fSub(b[0], b[1]));
  if (Vec3fAngleCosine(Vec3fSub(b[2], q), Vec3fSub(s[2], p)) < 0) reorder(a, 2, 3, 0, 1);
}

void QuadAlignCorners(TQuadCorners& a, const TQuadCorners& b) {
  TQuadCorners f, g;
  QuadFlattenY(a, f);
  QuadFlattenY(b, g);
  auto sub = Vec3fSub;
  // Each round that does not return turns a by one corner, so after four failed rounds a is back
  // in its first order. f turns along with it, while the heights in a are kept.
  for (int round = 0; round < 4; ++round) {
    // Cosines are singles: the first two tests hold only for exact +-1.
    bool parallelB = std::fabs(double(Vec3fAngleCosine(sub(g[0], g[1]), sub(g[2], g[3])))) > 0.9999999999;
    bool oppositeA = double(Vec3fAngleCosine(sub(f[0], f[1]), sub(f[2], f[3]))) < -0.9999999999;
    bool alongB = std::fabs(double(Vec3fAngleCosine(sub(f[0], f[1]), sub(g[0], g[1])))) > 0.99;
    if (parallelB && oppositeA && alongB) {
      TVec3f side0 = sub(g[1], g[0]), side2 = sub(g[3], g[2]);
      // Each cross product points up or down depending on which side of one of b's lines the
      // corner of a lies on. A positive cosine between two of them therefore means both corners
      // are on the same side.
      TVec3f n0 = Vec3fScale(Vec3fCross(sub(f[0], g[0]), side0), 1000);
      TVec3f n1 = Vec3fScale(Vec3fCross(sub(f[2], g[0]), side0), 1000);
      TVec3f n2 = Vec3fScale(Vec3fCross(sub(f[0], g[2]), side2), 1000);
      TVec3f n3 = Vec3fScale(Vec3fCross(sub(f[2], g[2]), side2), 1000);
      float cA = Vec3fAngleCosine(n0, n1);
      float cB = Vec3fAngleCosine(n2, n3);
      float d1 = DistanceToLine(f[0], g[0], sub(g[0], g[1]));
      float d2 = DistanceToLine(f[2], g[0], sub(g[0], g[1]));
      float d3 = DistanceToLine(f[0], g[2], sub(g[2], g[3]));
      float d4 = DistanceToLine(f[2], g[2], sub(g[2], g[3]));
      bool aligned;
      if (cA > 0 && cB > 0) {
        // When b's sides 0-1 and 2-3 run in opposite directions, cC is positive for a corner 0 of
        // a between their lines and negative for one beyond them.
        float cC = Vec3fAngleCosine(n0, n2);
        if (cC < 0)
          aligned = (d3 < d1 && d3 < d4) || (d1 < d3 && d1 > d2);
        else
          aligned = d1 < d2 && d4 < d3;
      } else if (cA < 0 && cB > 0) {
        // Here a lies across the line of b's first side only, so the distances to the third side
        // decide; the next case is the mirror image.
        aligned = d4 < d3;
      } else if (cA > 0 && cB < 0) {
        aligned = d1 < d2;
      } else {
        aligned = d1 < d3;
      }
      if (aligned) return;
    }
    TQuadCorners oa = a, of = f;
    a = {oa[1], oa[2], oa[3], oa[0]};
    f = {of[1], of[2], of[3], of[0]};
  }
}

namespace {
// The crossing of the lines through p along u and through q along v, in the
// ground plane.
bool CrossOfRays(float& x, float& z, const TVec3f& p, const TVec3f& u, const TVec3f& q, const TVec3f& v) {
  // The lines reach both ways from p and q. The lengths of u and v enter the determinant that
  // LineIntersect2D compares with its limit, so callers pass unit vectors.
  return LineIntersect2D(x, z, p.x, p.z, p.x + u.x, p.z + u.z, q.x, q.z, q.x + v.x, q.z + v.z);
}
}  // namespace

bool CircumcenterXZ(float& x, float& z, float x1, float z1, float x2, float z2, float x3, float z3) {
  TVec3f p1 = Ground(x1, z1), p2 = Ground(x2, z2), p3 = Ground(x3, z3);
  TVec3f m1 = Vec3fScale(Vec3fAdd(p1, p2), 0.5f), m2 = Vec3fScale(Vec3fAdd(p1, p3), 0.5f);
  TVec3f d1 = Vec3fNormalize(Vec3fSub(p2, p1)), d2 = Vec3fNormalize(Vec3fSub(p3, p1));
  Vec3fRotateYInPlace(d1, cPIdiv2);
  Vec3fRotateYInPlace(d2, cPIdiv2);
  // The perpendicular bisectors of two sides meet at the centre: (0,0), (4,0) and (0,2) have side
  // midpoints (2,0) and (0,1) and give (2,1). Three points in a line give parallel bisectors and
  // false.
  return CrossOfRays(x, z, m1, d1, m2, d2);
}

bool FilletCenterXZ(float& x, float& z, float x1, float z1, float x2, float z2, float x3, float z3) {
  TVec3f p1 = Ground(x1, z1), p2 = Ground(x2, z2), p3 = Ground(x3, z3);
  // Unit perpendiculars, so that "parallel" does not depend on the lengths.
  TVec3f u = Vec3fNormalize(Vec3fSub(p1, p2)), v = Vec3fNormalize(Vec3fSub(p3, p2));
  Vec3fRotateYInPlace(u, cPIdiv2);
  Vec3fRotateYInPlace(v, cPIdiv2);
  // The centre lies on the perpendicular to each arm at its outer end. For p2 = (0,0), p1 = (2,0)
  // and p3 = (0,2) it is (2,2). Its distances to p1 and p3 agree only when the arms are equally
  // long, and a straight p1-p2-p3 returns false.
  return CrossOfRays(x, z, p1, u, p3, v);
}

}  // namespace engine
