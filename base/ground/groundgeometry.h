// Two-dimensional geometry on the ground plane: a world point (x, y, z) is
// the map point (x, z), and its height y is ignored or set to 0.
//
// Sections:
//   scalars, corner records and packed side words (tile-edge codes)
//   2-D points (TTexPoint)
//   2-D segments and lines
//   points, directions and angles
//   rectangles, circles and polygons
//   quads (four corners; in order when c1-c3 and c2-c4 are the diagonals)
//
// Angles are in radians unless a name says degrees. Nothing here raises:
// degenerate input gives False, 0 or non-numbers as each routine says.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/maths/vectortypes.h"

namespace engine {

class TAffineVectorList;

// Minimum searches start here (3.4e38 rounded to single).
inline constexpr float GroundDistanceStart = 3.4e38f;

// ---------------------------------------------------------------------------
// Scalars, corner records and packed side words

// a when |a| < |b|, else b.
int32_t IntAbsMin(int32_t a, int32_t b);
void Swap32(int32_t& a, int32_t& b);
inline bool IntInRange(int32_t value, int32_t min, int32_t max) { return min <= value && value <= max; }
inline bool FloatBetween(float value, float min, float max) { return min <= value && value <= max; }
// a*a*c + b*b*d.
float WeightedSqrSumInt(int32_t a, int32_t b, float c, float d);
inline bool ByteIsSet(uint8_t b) { return b != 0; }
inline bool ByteIsClear(uint8_t b) { return b == 0; }

// Which corners of a tile carry a feature (1) or not (0).
struct TCornerRecord {
  int32_t k0, k1, k2, k3;
};
void CornerRecordMake(int8_t k0, int8_t k1, int8_t k2, TCornerRecord& out, int8_t k3);
// Bit 3: k0 = 1, bit 1: k1 = 1, bit 2: k2 = 1, bit 0: k3 = 1.
uint8_t CornerMask(const TCornerRecord& r);

// Packed side words: four bytes b0 (lowest) to b3.
// False when some non-zero byte of a differs from the same byte of b.
bool PackedBytesMatch(uint32_t a, uint32_t b);
// Number of non-zero bytes (0 to 4).
int32_t PackedBytesCount(uint32_t a);
uint32_t PackedBytesWithMore(uint32_t a, uint32_t b);   // a when it has more non-zero bytes
uint32_t PackedBytesWithFewer(uint32_t a, uint32_t b);  // a when it has fewer non-zero bytes

// The edge-pair entry of mask 0..15 for bit 0 of selector.
uint8_t CornerEdgePair(uint8_t mask, uint8_t selector);
// The tile of a corner mask: the rotated mask for 1..14; for 15 a full-mask
// variant chosen by the selector (mode 0: its bit 0; mode 1: the selector as
// a variant byte); 0 for mask 0 and other modes.
uint8_t CornerMaskTile(uint8_t mask, uint8_t selector, int32_t mode);
// The side a packed word stands for (0..3), or its lowest byte when no pair
// of bytes says otherwise.
int32_t PackedSide(uint32_t word);
// The four-letter code of the edge between the tiles of corner records a and
// b on the side of word; '' when the combination has no code.
void CornerCode(const TCornerRecord& a, const TCornerRecord& b, uint32_t word, std::string& text);

// ---------------------------------------------------------------------------
// 2-D points

inline void Vec2fAssign(TTexPoint& dst, const TTexPoint& src) { dst = src; }
inline void Vec2fAddInPlace(TTexPoint& v, const TTexPoint& d) { v.x += d.x, v.y += d.y; }
inline void Vec2fAdd(const TTexPoint& a, const TTexPoint& b, TTexPoint& out) { out = {a.x + b.x, a.y + b.y}; }
inline void Vec2fSubInPlace(TTexPoint& v, const TTexPoint& d) { v.x -= d.x, v.y -= d.y; }
inline void Vec2fSub(const TTexPoint& a, const TTexPoint& b, TTexPoint& out) { out = {a.x - b.x, a.y - b.y}; }
inline void Vec2fScaleInPlace(TTexPoint& v, float f) { v.x *= f, v.y *= f; }
inline void Vec2fScale(const TTexPoint& v, TTexPoint& out, float f) { out = {v.x * f, v.y * f}; }
inline float Vec2fDot(const TTexPoint& a, const TTexPoint& b) { return a.x * b.x + a.y * b.y; }
inline float Vec2fSqrLength(const TTexPoint& v) { return v.x * v.x + v.y * v.y; }

// ---------------------------------------------------------------------------
// 2-D segments and lines: (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4); the
// crossing point goes to (a, b).

// a*d - b*c.
inline float Cross2(float a, float b, float c, float d) { return a * d - b * c; }
// The segments cross (end points included).
bool SegmentIntersect2D(float& a, float& b, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                        float y4);
// With open set the crossing must lie strictly inside both segments.
bool SegmentIntersect2DOpen(bool open, float& a, float& b, float x1, float y1, float x2, float y2, float x3, float y3,
                            float x4, float y4);
// The infinite lines cross; a shared end point is the answer without any
// arithmetic.
bool LineIntersect2D(float& a, float& b, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                     float y4);
// The infinite lines cross, computed on the second line.
bool LineIntersect2DEps(float& a, float& b, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                        float y4);
// The line through P1 and P2 misses the segment P3-P4 (or meets it only at an
// end point).
bool LineMissesSegment2D(float& a, float& b, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4);

// ---------------------------------------------------------------------------
// Points, directions and angles

// arccos of the clamped cosine, negated when sign < 0, wrapped into [-pi, pi].
float AngleFromCosine(float sign, float cosine);
// Angle from a to b in degrees, negative when (a x b).y > 0.
float SignedAngleDeg(const TVec3f& a, const TVec3f& b);
// Compass heading of v in degrees: 0 along +z, 90 along +x, 270 along -x.
float HeadingDegrees(const TVec3f& v);
// (sin r, 0, cos r) for angle degrees.
void DirectionFromAngleDeg(TVec3f& out, float angle);
// (cos r, 0, -sin r) for r = angle + 90 degrees.
void DirectionFromAngleDegPlus90(TVec3f& out, float angle);
TVec3f PointProjectOnUnitLine(const TVec3f& point, const TVec3f& origin, const TVec3f& direction);
bool Vec3fNearlyEquals(const TVec3f& a, const TVec3f& b);  // each |difference| < 1e-5
bool Vec3fNearlyEqualsTol(const TVec3f& a, const TVec3f& b, float tolerance);
float Vec3fDistanceXZ(const TVec3f& a, const TVec3f& b);
// Unit direction from from to to (w := 0).
void Vec4fDirectionTo(const TVec3f& from, const TVec3f& to, TVector4f& out);
void Vec3fDirectionTo(const TVec3f& from, const TVec3f& to, TVec3f& out);
// Unit direction of a - b.
void Vec3fDirectionFrom(const TVec3f& a, const TVec3f& b, TVec3f& out);
bool IsWithinViewCone(const TVec3f& origin, const TVec3f& direction, const TVec3f& target, float halfAngleDeg);

// ---------------------------------------------------------------------------
// Rectangles (x1, y1, x2, y2 with x1 <= x2, y1 <= y2), circles, polygons

bool PointInRectF(const TVector4f& rect, float x, float y);
// Touching edges count as overlapping.
bool RectFOverlaps(const TVector4f& a, const TVector4f& b);
bool RectFCircleOverlap(const TVector4f& rect, float radius, float x, float z);
bool CirclesOverlap(float x1, float y1, float r1, float x2, float y2, float r2);
// The two outlines cross in two points.
bool CirclesCross(float x1, float y1, float r1, float x2, float y2, float r2);
// Circle 2 lies strictly inside circle 1.
bool CircleInsideCircle(float x1, float y1, float r1, float x2, float y2, float r2);
bool PointInCircle(float x1, float y1, float r, float x2, float y2);
// The two crossing points of two circles; nothing is written unless the
// outlines cross.
void CircleCircleIntersection(float& xa, float& ya, float& xb, float& yb, float x1, float y1, float r1, float x2,
                              float y2, float r2);
// How many circles of ringRadius fit around one of centralRadius.
int32_t CirclesAroundCircleCount(float centralRadius, float ringRadius);
// Even-odd test of point in the polygon of points, in the ground plane.
bool PointInPolygonXZ(const TVec3f* points, int32_t count, const TVec3f& point);
bool PointInPolygonXZ(const TAffineVectorList& points, const TVec3f& point);

// ---------------------------------------------------------------------------
// Quads

using TQuadCorners = std::array<TVec3f, 4>;

void QuadFlattenY(const TQuadCorners& src, TQuadCorners& dst);
void QuadSwapYZ(TQuadCorners& q);
bool QuadEquals(const TQuadCorners& a, const TQuadCorners& b);  // bit patterns
// Puts the corners in order (diagonals c1-c3 and c2-c4) and sets y := 0.
void QuadSortCorners(TVec3f& c1, TVec3f& c2, TVec3f& c3, TVec3f& c4);
void QuadReorder(TVec3f& c1, TVec3f& c2, TVec3f& c3, TVec3f& c4);
float QuadAreaXZ(const TVec3f& c1, const TVec3f& c2, const TVec3f& c3, const TVec3f& c4);
// Sum of the areas of the four triangles from (x, 0, z) to the quad's edges.
float QuadPointAreaSum(const TVec3f& c1, const TVec3f& c2, const TVec3f& c3, const TVec3f& c4, float x, float z);
// 2 on a corner, 1 inside, 0 outside (also for a quad of area 0).
int32_t PointInQuadXZ(const TVec3f& c1, const TVec3f& c2, const TVec3f& c3, const TVec3f& c4, float x, float z);
inline int32_t PointInQuadXZ(const TQuadCorners& q, float x, float z) {
  return PointInQuadXZ(q[0], q[1], q[2], q[3], x, z);
}
// Moves every corner away from the diagonals' crossing by percent.
void QuadGrowPercent(TQuadCorners& quad, float percent);
bool TwoQuadsInsideQuad(const TQuadCorners& a, const TQuadCorners& b, const TQuadCorners& c);
float QuadDistance2D(const TQuadCorners& a, const TQuadCorners& b);
bool QuadsNear(const TQuadCorners& a, const TQuadCorners& b);
float PointQuadDistanceXZ(const TQuadCorners& quad, float x, float z);
float SegmentQuadDistance(const TQuadCorners& quad, const TVec3f& a, const TVec3f& b);
// Reorders a's corners to run like b's.
void QuadMatchOrientation(TQuadCorners& a, const TQuadCorners& b);
// Rotates a's corner order until its corners 0 and 2 lie on the right sides of b.
void QuadAlignCorners(TQuadCorners& a, const TQuadCorners& b);
// Centre of the circle through three ground points; False when collinear.
bool CircumcenterXZ(float& x, float& z, float x1, float z1, float x2, float z2, float x3, float z3);
// Crossing of the perpendiculars to (P1 - P2) at P1 and to (P3 - P2) at P3;
// False when they are parallel.
bool FilletCenterXZ(float& x, float& z, float x1, float z1, float x2, float z2, float x3, float z3);

}  // namespace engine
