/*
 * Checks the flat geometry used on the ground plane, where points are given by x and z and height
 * is ignored, together with small helpers on packed integers. Cases are mostly tables or literal
 * shapes whose answers can be worked out by hand, many of them placed on a border: touching
 * circles, shared end points, parallel lines, corners on corners. Functions that report success
 * through their return value write the result to reference arguments, so the tests look at those
 * only after a hit. The quad tests feed the same corners in different orders, because callers may
 * not know the order.
 */
#include "base/ground/groundgeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/files/typedlists.h"
#include "base/maths/vectorgeometry.h"

using namespace engine;

namespace {

// A ground point at height 0; the second argument is z, not y.
TVec3f G(float x, float z) { return {x, 0, z}; }

void ExpectVec(const TVec3f& got, const TVec3f& want, const char* what, float tol = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

}  // namespace

TEST(GroundLines, SegmentAndLineCrossings) {
  struct Case {
    const char* what;
    bool open;
    // Both ends of the first segment as x and y pairs, then both ends of the second.
    float seg[8];
    bool hit;
    float x, y;
  } segments[] = {
      {"plain crossing", false, {0, 0, 2, 0, 1, -1, 1, 1}, true, 1, 0},
      {"meeting at an end point", false, {0, 0, 2, 0, 2, 0, 3, 5}, true, 2, 0},
      {"parallel", false, {0, 0, 2, 0, 0, 1, 2, 1}, false, 0, 0},
      {"crossing beyond the ends", false, {0, 0, 1, 0, 2, -1, 2, 1}, false, 0, 0},
      {"open: end point meeting refused", true, {0, 0, 2, 0, 2, 0, 3, 5}, false, 0, 0},
      {"open: inner crossing", true, {0, 0, 2, 2, 0, 2, 2, 0}, true, 1, 1},
  };
  for (const auto& c : segments) {
    float a = -99, b = -99;
    const float* s = c.seg;
    EXPECT_EQ(SegmentIntersect2DOpen(c.open, a, b, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), c.hit) << c.what;
    // Without a hit the output values are not checked.
    if (c.hit) {
      EXPECT_NEAR(a, c.x, 1e-6) << c.what;
      EXPECT_NEAR(b, c.y, 1e-6) << c.what;
    }
  }

  float a, b;
  // A shared end point is returned as it is.
  EXPECT_TRUE(LineIntersect2D(a, b, 3, 4, 10, 1, 7, 7, 3, 4));
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
  // Infinite lines cross beyond the segments.
  EXPECT_TRUE(LineIntersect2D(a, b, 0, 0, 1, 1, 5, 0, 6, -1));
  // The lines are y = x and x + y = 5, which meet at 2.5, 2.5, outside both pairs of points.
  EXPECT_NEAR(a, 2.5f, 1e-5);
  EXPECT_NEAR(b, 2.5f, 1e-5);
  EXPECT_FALSE(LineIntersect2D(a, b, 0, 0, 1, 1, 0, 1, 1, 2));
  EXPECT_TRUE(LineIntersect2DEps(a, b, 0, 0, 1, 1, 5, 0, 6, -1));
  EXPECT_NEAR(a, 2.5f, 1e-5);
  EXPECT_FALSE(LineIntersect2DEps(a, b, 0, 0, 1, 1, 0, 1, 1, 2));

  // The line y = x against segments.
  EXPECT_FALSE(LineMissesSegment2D(a, b, 0, 0, 1, 1, 2, 0, 0, 2));  // crosses its middle
  EXPECT_TRUE(LineMissesSegment2D(a, b, 0, 0, 1, 1, 3, 0, 4, 1));   // crossing outside
  EXPECT_TRUE(LineMissesSegment2D(a, b, 0, 0, 1, 1, 2, 2, 3, 0));   // only the end point
  EXPECT_TRUE(LineMissesSegment2D(a, b, 0, 0, 1, 1, 0, 1, 1, 2));   // parallel
  // 1 * 4 - 2 * 3 = -2.
  EXPECT_EQ(Cross2(1, 2, 3, 4), -2);
}

TEST(GroundQuads, PointInQuadIgnoresCornerOrder) {
  TVec3f sq[4] = {G(0, 0), G(1, 0), G(1, 1), G(0, 1)};
  // The order must start sorted, since next_permutation stops at the last arrangement and would
  // skip the earlier ones.
  int order[4] = {0, 1, 2, 3};
  int permutations = 0;
  do {
    const TVec3f &c1 = sq[order[0]], &c2 = sq[order[1]], &c3 = sq[order[2]], &c4 = sq[order[3]];
    // The result has three values: 2 for this point on a corner, 1 inside and 0 outside.
    EXPECT_EQ(PointInQuadXZ(c1, c2, c3, c4, 1, 1), 2);
    EXPECT_EQ(PointInQuadXZ(c1, c2, c3, c4, 0.5f, 0.5f), 1);
    EXPECT_EQ(PointInQuadXZ(c1, c2, c3, c4, 0.9f, 0.1f), 1);
    EXPECT_EQ(PointInQuadXZ(c1, c2, c3, c4, 2, 2), 0);
    EXPECT_EQ(PointInQuadXZ(c1, c2, c3, c4, 1.01f, 0.5f), 0);
    // Some orders describe a bow tie, for which a plain cross product sum over the corners as
    // given would be 0, so the function has to cope with the order itself.
    EXPECT_FLOAT_EQ(QuadAreaXZ(c1, c2, c3, c4), 1);
    ++permutations;
  } while (std::next_permutation(order, order + 4));
  EXPECT_EQ(permutations, 24);
  // Heights do not count; a degenerate quad contains nothing.
  EXPECT_EQ(PointInQuadXZ({0, 5, 0}, {1, -3, 0}, {1, 2, 1}, {0, 9, 1}, 0.5f, 0.5f), 1);
  EXPECT_EQ(PointInQuadXZ(G(0, 0), G(1, 0), G(2, 0), G(3, 0), 1.5f, 0), 0);

  TVec3f c1 = G(0, 0), c2 = G(1, 1), c3 = G(1, 0), c4 = G(0, 1);  // a bow tie
  QuadSortCorners(c1, c2, c3, c4);
  float x, z;
  // Corners in order around a convex quad have crossing diagonals. Before the sort c1-c3 and c2-c4
  // were two parallel sides of the square.
  EXPECT_TRUE(SegmentIntersect2D(x, z, c1.x, c1.z, c3.x, c3.z, c2.x, c2.z, c4.x, c4.z));
}

TEST(GroundQuads, DistancesGrowthAndContainment) {
  TQuadCorners unit{G(0, 0), G(1, 0), G(1, 1), G(0, 1)};
  TQuadCorners right{G(3, 0), G(4, 0), G(4, 1), G(3, 1)};
  TQuadCorners overlapping{G(0.5f, 0.5f), G(2, 0.5f), G(2, 2), G(0.5f, 2)};
  // The first quad ends at x = 1 and the second begins at x = 3. Overlapping quads have distance
  // 0, not a negative one.
  EXPECT_FLOAT_EQ(QuadDistance2D(unit, right), 2);
  EXPECT_EQ(QuadDistance2D(unit, overlapping), 0);
  EXPECT_FALSE(QuadsNear(unit, right));
  TQuadCorners touching{G(1, 0), G(2, 0), G(2, 1), G(1, 1)};
  EXPECT_TRUE(QuadsNear(unit, touching));
  EXPECT_FLOAT_EQ(PointQuadDistanceXZ(unit, 1, 3), 2);
  EXPECT_EQ(PointQuadDistanceXZ(unit, 0.5f, 0.5f), 0);
  // The segment runs along x = -2 past the side at x = 0, so the nearest point lies between its
  // ends.
  EXPECT_FLOAT_EQ(SegmentQuadDistance(unit, G(-2, -1), G(-2, 2)), 2);
  EXPECT_EQ(SegmentQuadDistance(unit, G(0.5f, 0.5f), G(9, 9)), 0);

  TQuadCorners big{G(-1, -1), G(3, -1), G(3, 3), G(-1, 3)};
  EXPECT_TRUE(TwoQuadsInsideQuad(unit, overlapping, big));
  EXPECT_TRUE(TwoQuadsInsideQuad(unit, big, big));  // corners on corners count
  // The second quad reaches x = 4 while the big one ends at 3; one quad sticking out is enough.
  EXPECT_FALSE(TwoQuadsInsideQuad(unit, right, big));

  TQuadCorners grown{G(-1, -1), G(1, -1), G(1, 1), G(-1, 1)};
  // Growth is about the centre: 50 percent takes each corner from 1 to 1.5 away on both axes.
  QuadGrowPercent(grown, 50);
  ExpectVec(grown[0], G(-1.5f, -1.5f), "grown c1");
  ExpectVec(grown[2], G(1.5f, 1.5f), "grown c3");

  // The radius comes before the centre. The centre 3, 1 is 1 away from the rectangle, so radius
  // 1.5 reaches it and 0.5 does not.
  EXPECT_TRUE(RectFCircleOverlap({0, 0, 2, 2}, 1.5f, 3, 1));
  EXPECT_FALSE(RectFCircleOverlap({0, 0, 2, 2}, 0.5f, 3, 1));
  // A circle wholly inside the rectangle overlaps it, though it touches no side.
  EXPECT_TRUE(RectFCircleOverlap({0, 0, 2, 2}, 0.1f, 1, 1));
  // Sharing just a corner counts as overlap.
  EXPECT_TRUE(RectFOverlaps({0, 0, 1, 1}, {1, 1, 2, 2}));
  EXPECT_FALSE(RectFOverlaps({0, 0, 1, 1}, {1.5f, 0, 2, 1}));
  EXPECT_TRUE(PointInRectF({0, 0, 1, 1}, 1, 0));
}

TEST(GroundQuads, ReorderingMatchesAndAligns) {
  TQuadCorners b{G(0, 0), G(10, 0), G(10, 4), G(0, 4)};
  // Both windings, and the starts the single corrective turn can undo (a
  // first side perpendicular to b's, or already along it), match back to b.
  for (int start : {0, 1, 3})
    for (int dir : {1, 3}) {
      TQuadCorners a;
      // A step of 3 modulo 4 walks backwards: start 1 gives the corners 1, 0, 3, 2.
      for (int i = 0; i < 4; ++i) a[size_t(i)] = b[size_t((start + dir * i) & 3)];
      QuadMatchOrientation(a, b);
      EXPECT_TRUE(QuadEquals(a, b)) << start << " " << dir;
    }
  // A quad inside b, with sides along b's long sides: its corner 0 ends
  // next to b's side 0-1 and its corner 2 next to b's side 2-3.
  TQuadCorners inner{G(2, 1), G(8, 1), G(8, 3), G(2, 3)};
  for (int start = 0; start < 4; ++start) {
    TQuadCorners a;
    for (int i = 0; i < 4; ++i) a[size_t(i)] = inner[size_t((start + i) & 3)];
    QuadAlignCorners(a, b);
    EXPECT_TRUE(QuadEquals(a, inner)) << start;
  }

  // QuadReorder: c1-c2 and c3-c4 cross near by; the longer of the other
  // sides decides.
  TVec3f c1 = G(0, 0), c2 = G(2, 2), c3 = G(2, 0), c4 = G(0, 1);
  // Side c2-c3 is 2 long and c4-c1 only 1, so the corners move on by one place and the longer side
  // becomes c1-c2.
  QuadReorder(c1, c2, c3, c4);
  ExpectVec(c1, G(2, 2), "reorder c1");
  ExpectVec(c2, G(2, 0), "reorder c2");
  ExpectVec(c4, G(0, 0), "reorder c4");
  // Nearly parallel sides: the order reverses when c3-c4 is the longer.
  c1 = G(0, 0), c2 = G(1, 0), c3 = G(3, 1), c4 = G(0, 1);
  // Here c3-c4 is 3 long against 1 for c1-c2, so after the reversal the long side comes first.
  QuadReorder(c1, c2, c3, c4);
  ExpectVec(c1, G(0, 1), "parallel c1");
  ExpectVec(c4, G(0, 0), "parallel c4");
}

TEST(GroundCircles, CrossingsCountsAndPolygons) {
  struct Case {
    float x1, y1, r1, x2, y2, r2;
  } crossing[] = {{0, 0, 1, 1, 0, 1}, {0, 0, 1, 0, 1, 1}, {1, 2, 3, 3, 1, 2}, {-4, 0, 5, 4, 1, 5}};
  for (const auto& c : crossing) {
    // NAN fails every comparison below, so an output that was never written cannot pass.
    float xa = NAN, ya = NAN, xb = NAN, yb = NAN;
    ASSERT_TRUE(CirclesCross(c.x1, c.y1, c.r1, c.x2, c.y2, c.r2));
    CircleCircleIntersection(xa, ya, xb, yb, c.x1, c.y1, c.r1, c.x2, c.y2, c.r2);
    for (auto [x, y] : {std::pair{xa, ya}, {xb, yb}}) {
      EXPECT_NEAR(std::hypot(x - c.x1, y - c.y1), c.r1, 1e-4) << c.x2 << "," << c.y2;
      EXPECT_NEAR(std::hypot(x - c.x2, y - c.y2), c.r2, 1e-4) << c.x2 << "," << c.y2;
    }
    // Both results could lie on both circles and still be the same point, so they must also be
    // apart.
    EXPECT_GT(std::hypot(xa - xb, ya - yb), 0.1);
  }
  float untouched = 7;
  // The circles are 5 apart with radii of 1. Without a crossing the outputs keep their old values,
  // so callers must ask CirclesCross first.
  CircleCircleIntersection(untouched, untouched, untouched, untouched, 0, 0, 1, 5, 0, 1);
  EXPECT_EQ(untouched, 7);

  EXPECT_TRUE(CirclesOverlap(0, 0, 1, 2, 0, 1));  // touching
  // Touching circles overlap but do not cross.
  EXPECT_FALSE(CirclesCross(0, 0, 1, 2, 0, 1));
  EXPECT_TRUE(CircleInsideCircle(0, 0, 3, 1, 0, 1));
  // The inner circle reaches 2 + 1 = 3 and touches the outer one from within, which does not count
  // as inside.
  EXPECT_FALSE(CircleInsideCircle(0, 0, 3, 2, 0, 1));
  EXPECT_TRUE(PointInCircle(0, 0, 1, 0.5f, 0.5f));
  EXPECT_EQ(CirclesAroundCircleCount(1, 1), 6);
  // The small centres lie on a ring of radius 4, where each circle takes up about 29 degrees, so
  // 12 fit and a 13th does not.
  EXPECT_EQ(CirclesAroundCircleCount(3, 1), 12);

  // An L-shaped polygon: the notch is outside.
  TVec3f poly[] = {G(0, 0), G(2, 0), G(2, 1), G(1, 1), G(1, 2), G(0, 2)};
  EXPECT_TRUE(PointInPolygonXZ(poly, 6, G(0.5f, 1.5f)));
  EXPECT_TRUE(PointInPolygonXZ(poly, 6, G(1.5f, 0.5f)));
  EXPECT_FALSE(PointInPolygonXZ(poly, 6, G(1.5f, 1.5f)));
  EXPECT_FALSE(PointInPolygonXZ(poly, 6, G(-1, 1)));
  // The list form must give the same answers as the array form.
  TAffineVectorList list;
  for (const auto& p : poly) list.AppendVector(p);
  EXPECT_TRUE(PointInPolygonXZ(list, G(0.5f, 1.5f)));
  EXPECT_FALSE(PointInPolygonXZ(list, G(1.5f, 1.5f)));
}

TEST(GroundAngles, HeadingsDirectionsAndCentres) {
  struct Heading {
    TVec3f v;
    float deg;
  } headings[] = {{{1, 0, 0}, 90}, {{-1, 0, 0}, 270}, {{0, 0, 1}, 0}, {{0, 0, -1}, 180}, {{1, 0, 1}, 45}};
  // Headings start at 0 along +z, grow towards +x and stay positive, so -x is 270 and not -90.
  for (const auto& h : headings) EXPECT_NEAR(HeadingDegrees(h.v), h.deg, 1e-3) << h.v.x << "," << h.v.z;

  // The sign runs opposite to the headings: turning from z to x is -90 here, though the heading
  // grows by 90.
  EXPECT_NEAR(SignedAngleDeg(ZAxis, XAxis), -90, 1e-3);
  EXPECT_NEAR(SignedAngleDeg(XAxis, ZAxis), 90, 1e-3);
  EXPECT_NEAR(AngleFromCosine(-1, 1.5f), 0, 1e-6);  // clamped
  // The first argument supplies the sign: the angle for cosine 0 is half pi, returned negative.
  EXPECT_NEAR(AngleFromCosine(-1, 0), -1.5707963f, 1e-6);

  TVec3f d;
  DirectionFromAngleDeg(d, 90);
  ExpectVec(d, {1, 0, 0}, "angle 90");
  // Not interchangeable with the function above: 0 gives -z here, while 90 gave +x there.
  DirectionFromAngleDegPlus90(d, 0);
  ExpectVec(d, {0, 0, -1}, "angle 0 + 90");
  Vec3fDirectionTo({1, 1, 1}, {1, 1, 4}, d);
  ExpectVec(d, {0, 0, 1}, "direction to");
  TVector4f d4;
  Vec4fDirectionTo({0, 0, 0}, {0, 3, 0}, d4);
  // A direction carries w = 0.
  EXPECT_EQ(d4.w, 0);
  EXPECT_NEAR(d4.y, 1, 1e-6);
  // The point lies 2 along the line from its base at x = 1, so the foot is at x = 3.
  ExpectVec(PointProjectOnUnitLine({3, 5, 0}, {1, 0, 0}, {1, 0, 0}), {3, 0, 0}, "projection");
  // The limit is measured from the axis and is not the whole opening: this point is about 26.6
  // degrees off and the next one 45.
  EXPECT_TRUE(IsWithinViewCone({0, 0, 0}, ZAxis, {0.5f, 0, 1}, 30));
  EXPECT_FALSE(IsWithinViewCone({0, 0, 0}, ZAxis, {1, 0, 1}, 30));
  EXPECT_FLOAT_EQ(Vec3fDistanceXZ({0, 100, 0}, {3, -7, 4}), 5);
  EXPECT_TRUE(Vec3fNearlyEquals({1, 2, 3}, {1, 2, 3.000001f}));
  EXPECT_FALSE(Vec3fNearlyEqualsTol({1, 2, 3}, {1, 2, 3.1f}, 0.05f));

  float x, z;
  // In a right triangle the centre is the middle of the longest side, here between 2, 0 and 0, 2.
  EXPECT_TRUE(CircumcenterXZ(x, z, 0, 0, 2, 0, 0, 2));
  EXPECT_NEAR(x, 1, 1e-5);
  EXPECT_NEAR(z, 1, 1e-5);
  EXPECT_TRUE(CircumcenterXZ(x, z, 1, 0, -1, 0, 0, 1));
  EXPECT_NEAR(x, 0, 1e-5);
  EXPECT_NEAR(z, 0, 1e-5);
  // Points on one line have no common circle.
  EXPECT_FALSE(CircumcenterXZ(x, z, 0, 0, 1, 1, 2, 2));
  // The arms meet at 0, 0 and end at 0, 1 and 1, 0. The centre is where the perpendiculars at
  // those ends cross, so a circle of radius 1 touches both arms there.
  EXPECT_TRUE(FilletCenterXZ(x, z, 0, 1, 0, 0, 1, 0));
  EXPECT_NEAR(x, 1, 1e-5);
  EXPECT_NEAR(z, 1, 1e-5);
  // The arms form a straight line, so the perpendiculars are parallel and there is no centre.
  EXPECT_FALSE(FilletCenterXZ(x, z, 0, 1, 0, 0, 0, -1));
}

TEST(GroundCodes, CornerMasksSidesAndCodes) {
  // CornerRecordMake takes k3 after the record; this wrapper puts the four values back in order.
  auto rec = [](int k0, int k1, int k2, int k3) {
    TCornerRecord r;
    CornerRecordMake(int8_t(k0), int8_t(k1), int8_t(k2), r, int8_t(k3));
    return r;
  };
  EXPECT_EQ(rec(-1, 0, 0, 0).k0, -1);  // widened with the sign
  // k0 is the highest bit of the mask, worth 8, and the other three together make 7.
  EXPECT_EQ(CornerMask(rec(1, 0, 0, 0)), 8);
  EXPECT_EQ(CornerMask(rec(0, 1, 1, 1)), 7);

  struct Side {
    uint32_t word;
    int32_t side;
  } sides[] = {{0x00000003, 3}, {0x00010001, 0}, {0x01000100, 1}, {0x00000101, 2},
               {0x01010000, 3}, {0x01010101, 3}, {0x00000000, 0}, {0x00000100, 0}};
  for (const auto& s : sides) EXPECT_EQ(PackedSide(s.word), s.side) << std::hex << s.word;

  struct Code {
    TCornerRecord a, b;
    uint32_t word;
    const char* code;
  } codes[] = {
      {rec(1, 0, 0, 0), rec(0, 0, 0, 0), 0x00010001, "HLAA"}, {rec(1, 0, 0, 0), rec(0, 0, 0, 1), 0x00010001, ""},
      {rec(0, 0, 0, 0), rec(0, 0, 1, 1), 0x00010001, "LHAB"}, {rec(0, 1, 0, 0), rec(0, 0, 0, 0), 0x01000100, "AAHL"},
      {rec(1, 0, 1, 0), rec(0, 0, 0, 0), 0x00000101, "HBLA"}, {rec(0, 0, 0, 0), rec(0, 0, 0, 1), 0x01010000, "ALAH"},
      {rec(1, 0, 0, 0), rec(0, 0, 0, 0), 0x00000007, ""},  // side 7 has no codes
  };
  for (const auto& c : codes) {
    // The old text must be gone even when the answer is an empty code.
    std::string text = "stale";
    CornerCode(c.a, c.b, c.word, text);
    EXPECT_EQ(text, c.code) << std::hex << c.word;
  }

  EXPECT_EQ(CornerEdgePair(5, 1), 26);
  EXPECT_EQ(CornerEdgePair(15, 2), 15);
  // With mask 15 the second argument decides the result: when the third is 0, 3 gives 15 and 2
  // gives 0.
  EXPECT_EQ(CornerMaskTile(1, 0, 0), 4);
  EXPECT_EQ(CornerMaskTile(14, 0, 1), 11);
  EXPECT_EQ(CornerMaskTile(0, 1, 0), 0);
  EXPECT_EQ(CornerMaskTile(15, 3, 0), 15);
  EXPECT_EQ(CornerMaskTile(15, 2, 0), 0);
  EXPECT_EQ(CornerMaskTile(15, 5, 1), 19);
  EXPECT_EQ(CornerMaskTile(15, 136, 1), 20);
  EXPECT_EQ(CornerMaskTile(15, 207, 1), 27);
  EXPECT_EQ(CornerMaskTile(15, 239, 1), 31);
  EXPECT_EQ(CornerMaskTile(3, 0, 2), 0);

  // Zero bytes in the first word match anything, so only its 01 is compared. Below, the added 02
  // meets a 00 and fails.
  EXPECT_TRUE(PackedBytesMatch(0x00010000, 0x02010300));
  EXPECT_FALSE(PackedBytesMatch(0x00010002, 0x02010300));
  EXPECT_EQ(PackedBytesCount(0x01000100), 2);
  // Returns the word itself, not the count: four set bytes win over one.
  EXPECT_EQ(PackedBytesWithMore(0x01010101, 0x1), 0x01010101u);
  EXPECT_EQ(PackedBytesWithFewer(0x0101, 0x0101), 0x0101u);
  EXPECT_EQ(IntAbsMin(-3, 2), 2);
  // The magnitude of INT32_MIN does not fit in 32 bits, so this checks that it still counts as the
  // larger one.
  EXPECT_EQ(IntAbsMin(INT32_MIN, 5), 5);
  // 9 * 0.5 + 4 * 2 = 12.5; squaring removes the sign of -2.
  EXPECT_FLOAT_EQ(WeightedSqrSumInt(3, -2, 0.5f, 2), 12.5f);
}
