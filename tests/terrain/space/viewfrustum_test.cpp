#include "terrain/space/viewfrustum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/maths/vectorgeometry.h"
#include "terrain/shadows/lightfit_internal.h"

using namespace engine;

namespace {

TVec3f G(float x, float z) { return {x, 0, z}; }

TQuadCorners Rect(float x0, float z0, float x1, float z1) { return {G(x0, z0), G(x0, z1), G(x1, z1), G(x1, z0)}; }

// The quad's corners, as a set, are the expected ones (y = 0).
void ExpectCorners(const TQuadCorners& got, const TQuadCorners& want, float tol = 1e-3f) {
  for (const TVec3f& w : want) {
    bool found = false;
    for (const TVec3f& g : got) found |= std::fabs(g.x - w.x) < tol && std::fabs(g.z - w.z) < tol && g.y == 0;
    EXPECT_TRUE(found) << "corner (" << w.x << ", " << w.z << ") missing";
  }
}

// A convex quad in cyclic order: its diagonals cross.
bool Cyclic(const TQuadCorners& q) {
  float x, z;
  return SegmentIntersect2D(x, z, q[0].x, q[0].z, q[2].x, q[2].z, q[1].x, q[1].z, q[3].x, q[3].z);
}

bool Encloses(const TQuadCorners& outer, const TQuadCorners& inner) {
  for (const TVec3f& c : inner)
    if (!PointInQuad(outer, c.x, c.z)) return false;
  return true;
}

// A camera at eye looking at target, with a glFrustum-like lens.
void Look(TXViewFrustum& frustum, const TVec3f& eye, const TVec3f& target, const TVec3f& up, float l, float r, float b,
          float t, float n = 1, float f = 100) {
  frustum.SetMatrices(FrustumMatrix(l, r, b, t, n, f), LookAtMatrix(eye, target, up));
}

}  // namespace

TEST(ViewFrustum, CameraStraightDownCutsARectangleCentredUnderIt) {
  TXViewFrustum frustum;
  Look(frustum, {3, 10, -2}, {3, 0, -2}, {0, 0, -1}, -2, 2, -1, 1);
  TQuadCorners quad;
  frustum.GroundQuad(quad);
  EXPECT_EQ(frustum.CutPoints().Count(), 4);
  // Half extents 10 x 2 across, 10 x 1 along z, around (3, -2).
  ExpectCorners(quad, Rect(3 - 20, -2 - 10, 3 + 20, -2 + 10));
  EXPECT_TRUE(Cyclic(quad));
  EXPECT_EQ(frustum.ZOffset, 0);

  // The corners follow the naming: C0 top-near-left ... C6 bottom-far-right.
  const auto& c = frustum.Corners();
  EXPECT_NEAR(c[0].y, 9, 1e-3);
  EXPECT_NEAR(c[6].y, -90, 1e-2);
  EXPECT_LT(c[0].x, c[3].x);  // left of right
  EXPECT_LT(c[0].z, c[4].z);  // top (towards -z) before bottom
}

TEST(ViewFrustum, FootprintsNeedExactlyFourCutEdges) {
  // Looking level along -z from the origin: the plane y = 5 meets only the
  // far part of the top edges and the far vertical edges.
  TXViewFrustum level;
  Look(level, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, -1, 1, -1, 1, 1, 10);
  level.ZOffset = 5;
  TQuadCorners quad;
  level.GroundQuad(quad);
  EXPECT_EQ(level.CutPoints().Count(), 4);
  ExpectCorners(quad, {G(-5, -5), G(5, -5), G(10, -10), G(-10, -10)});

  // An orthographic box (eye space x, y in [-1, 1], z in [-3, -1]) turned
  // so that its body diagonal (1, 1, 1) stands upright in the world: the
  // plane through its centre crosses six edges, which gives no footprint.
  const float r2 = std::sqrt(2.0f), r3 = std::sqrt(3.0f), r6 = std::sqrt(6.0f);
  const TVec3f e1{1 / r2, -1 / r2, 0}, e2{1 / r6, 1 / r6, -2 / r6}, e3{1 / r3, 1 / r3, 1 / r3};
  // World images of the eye axes: e1 -> x, e3 -> y, e2 -> -z.
  TVec3f axis[3];
  for (int j = 0; j < 3; ++j) axis[j] = {e1[j], e3[j], -e2[j]};
  TMat4f view = IdentityMat4f;  // world -> eye
  for (int i = 0; i < 3; ++i) view[i] = {axis[0][i], axis[1][i], axis[2][i], 0};
  TXViewFrustum box;
  box.SetMatrices(OrthoMatrix(-1, 1, -1, 1, 1, 3), view);
  box.ZOffset = -2 * axis[2].y;  // the box centre is (0, 0, -2) in eye space
  box.GroundQuad(quad);
  EXPECT_EQ(box.CutPoints().Count(), 6);
  EXPECT_TRUE(QuadIsEmpty(quad));
}

TEST(ViewFrustum, ShortenedFrustumKeepsItsShareOfTheDepth) {
  TXViewFrustum frustum;
  Look(frustum, {0, 20, 10}, {0, 0, 0}, {0, 1, 0}, -1, 1, -0.75f, 0.75f, 1, 50);
  const int nearRing[4] = {4, 0, 3, 7}, farRing[4] = {5, 1, 2, 6};
  for (float part : {1.0f, 0.5f}) {
    frustum.ShadowedPart = part;
    frustum.ComputeCorners();
    const auto& c = frustum.Corners();
    const auto& s = frustum.ShortenedCorners();
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(Vec3fNearlyEquals(s[size_t(i)], c[size_t(nearRing[i])]));
      const float full = Vec3fDistance(c[size_t(nearRing[i])], c[size_t(farRing[i])]);
      EXPECT_NEAR(Vec3fDistance(s[size_t(i)], s[size_t(4 + i)]), full * part, 1e-3f * full) << part;
    }
  }
  // The shortened footprint lies inside the full one.
  TQuadCorners full, shortened;
  frustum.ZOffset = 0;
  frustum.ShadowedPart = 1;
  frustum.GroundQuad(full);
  frustum.ShadowedPart = 0.5f;
  frustum.ShadowedGroundQuad(shortened);
  ASSERT_FALSE(QuadIsEmpty(shortened));
  EXPECT_TRUE(Encloses(full, shortened));
}

TEST(ViewFrustum, MergedFootprintsEncloseEveryHeight) {
  // A tilted camera: the footprints at the two heights differ in size and
  // place; the merged quad holds both, and GroundQuad3 and 4 hold all theirs.
  TXViewFrustum frustum;
  Look(frustum, {1, 12, 9}, {-2, 0, -6}, {0, 1, 0}, -1, 1, -0.75f, 0.75f, 1, 60);
  const float heights[] = {-1, 2.5f, 4, 0.5f};
  TQuadCorners at[4];
  for (int i = 0; i < 4; ++i) {
    frustum.ZOffset = heights[i];
    frustum.GroundQuad(at[i]);
    ASSERT_FALSE(QuadIsEmpty(at[i])) << heights[i];
  }
  TQuadCorners q2, q3, q4;
  frustum.GroundQuad2(q2, heights[0], heights[1]);
  EXPECT_EQ(frustum.ZOffset, heights[1]);
  frustum.GroundQuad3(q3, heights[0], heights[1], heights[2]);
  frustum.GroundQuad4(q4, heights[0], heights[1], heights[2], heights[3]);
  EXPECT_EQ(frustum.ZOffset, heights[3]);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(Encloses(q2, at[i])) << i;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Encloses(q3, at[i])) << i;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Encloses(q4, at[i])) << i;
  EXPECT_TRUE(Cyclic(q4));
}

TEST(ViewFrustum, MiddleCornerHeights) {
  // Looking down at 45 degrees: C0 (near top) is the highest of the left
  // corners, so C4 answers; C1 (far top) lies between.
  TXViewFrustum down;
  Look(down, {0, 10, 10}, {0, 0, 0}, {0, 1, 0}, -1, 1, -0.5f, 0.5f, 1, 20);
  EXPECT_EQ(down.MiddleCornerHeight(), down.Corners()[4].y);
  EXPECT_EQ(down.MiddleFarCornerHeight(), down.Corners()[1].y);
  // Looking up at 45 degrees: C0 lies between, and of the far ones C5.
  TXViewFrustum up;
  Look(up, {0, 0, 0}, {0, 10, -10}, {0, 1, 0}, -1, 1, -0.5f, 0.5f, 1, 20);
  EXPECT_EQ(up.MiddleCornerHeight(), up.Corners()[0].y);
  EXPECT_EQ(up.MiddleFarCornerHeight(), up.Corners()[5].y);
  // Straight down the near corners share one height and the far ones
  // another: the lower of C4 and C0.
  TXViewFrustum flat;
  Look(flat, {0, 10, 0}, {0, 0, 0}, {0, 0, -1}, -1, 1, -1, 1);
  EXPECT_EQ(flat.MiddleFarCornerHeight(), std::min(flat.Corners()[4].y, flat.Corners()[0].y));
}

TEST(QuadTests, PointInQuadCountsEdgesAndCorners) {
  const TQuadCorners q = {G(0, 0), G(4, 0), G(5, 3), G(-1, 3)};
  struct Case {
    float x, z;
    bool in;
  } cases[] = {{0, 0, true},    {4, 0, true},      {5, 3, true},     {-1, 3, true}, {2, 0, true},     {2, 3, true},
               {2, 1.5f, true}, {2, -0.1f, false}, {2, 3.1f, false}, {6, 1, false}, {-1, 0.5f, false}};
  for (const Case& c : cases) EXPECT_EQ(PointInQuad(q, c.x, c.z), c.in) << c.x << ", " << c.z;
  // Either winding.
  const TQuadCorners r = {q[3], q[2], q[1], q[0]};
  EXPECT_TRUE(PointInQuad(r, 2, 1.5f));
  EXPECT_FALSE(PointInQuad(r, 6, 1));
}

TEST(QuadTests, SectorAgainstQuad) {
  const TQuadCorners q = {G(-10, -10), G(10, -10), G(14, 10), G(-14, 10)};
  struct Case {
    const char* what;
    float minX, maxX, minY, maxY;
    bool hit, full;
  } cases[] = {
      {"inside", -2, 2, -2, 2, true, true},
      {"over a corner", 8, 12, -12, -8, true, false},
      {"around the whole quad", -20, 20, -20, 20, true, false},
      {"edges crossing, no corner inside", -20, 20, -1, 1, true, false},
      {"outside", 20, 24, -2, 2, false, false},
      {"beside a slanted edge", 12, 13, -9, -8, false, false},
  };
  for (const Case& c : cases) {
    bool full = !c.full;
    EXPECT_EQ(SectorInQuad(q, full, c.minX, c.maxX, c.minY, c.maxY), c.hit) << c.what;
    EXPECT_EQ(full, c.full) << c.what;
  }
}

TEST(QuadTests, EncloseQuads) {
  const TQuadCorners a = {G(-3, -2), G(3, -2), G(5, 4), G(-5, 4)};
  TQuadCorners out;
  EncloseQuads(a, a, out);
  EXPECT_TRUE(QuadEquals(out, a));
  EncloseQuads(TQuadCorners{}, a, out);
  EXPECT_TRUE(QuadEquals(out, a));
  EncloseQuads(a, TQuadCorners{}, out);
  EXPECT_TRUE(QuadEquals(out, a));

  // Two centred rectangles: the larger extents of both.
  EncloseQuads(Rect(-8, -2, 8, 2), Rect(-3, -6, 3, 6), out);
  ExpectCorners(out, Rect(-8, -6, 8, 6), 1e-6f);
  // One inside the other: the outer one.
  const TQuadCorners inner = {G(-1, 0), G(1, 0), G(1.5f, 2), G(-1.5f, 2)};
  EncloseQuads(inner, a, out);
  EXPECT_TRUE(QuadEquals(out, a));
  EncloseQuads(a, inner, out);
  EXPECT_TRUE(QuadEquals(out, a));

  // Overlapping and apart, same winding and corner order: the result holds
  // both and stays a convex quad near them.
  const TQuadCorners pairs[][2] = {
      {a, {G(-2, 0), G(6, 0), G(8, 7), G(-4, 7)}},
      {a, {G(7, -1), G(11, -1), G(12, 3), G(6, 3)}},
      {{G(0, 0), G(2, 0), G(2, 2), G(0, 2)}, {G(1, 1), G(3, 1), G(3, 3), G(1, 3)}},
      {{G(-1, -1), G(1, -1), G(2, 5), G(-2, 5)}, {G(-1.2f, -0.5f), G(1.2f, -0.5f), G(2.4f, 6), G(-2.4f, 6)}},
  };
  for (const auto& p : pairs) {
    EncloseQuads(p[0], p[1], out);
    EXPECT_TRUE(TwoQuadsInsideQuad(p[0], p[1], out));
    EXPECT_TRUE(Cyclic(out));
    TVec3f lo, hi, loA, hiA, loB, hiB;
    QuadBounds(out, lo, hi);
    QuadBounds(p[0], loA, hiA);
    QuadBounds(p[1], loB, hiB);
    const float span = std::max({hiA.x, hiB.x, hiA.z, hiB.z}) - std::min({loA.x, loB.x, loA.z, loB.z});
    EXPECT_LT(hi.x - lo.x, 2 * span);
    EXPECT_LT(hi.z - lo.z, 2 * span);
  }
}

TEST(QuadTests, SmallRoutines) {
  TVec3f lo, hi;
  QuadBounds({TVec3f{1, 2, 3}, TVec3f{-1, 5, 0}, TVec3f{4, -2, 1}, TVec3f{0, 0, -7}}, lo, hi);
  EXPECT_TRUE(Vec3fNearlyEquals(lo, {-1, -2, -7}));
  EXPECT_TRUE(Vec3fNearlyEquals(hi, {4, 5, 3}));
  EXPECT_TRUE(IsCentredRectangle(Rect(-4, -2, 4, 2)));
  EXPECT_FALSE(IsCentredRectangle({G(0, 0), G(4, 0), G(5, 3), G(-1, 3)}));
  EXPECT_EQ(SignWithDeadZone(0.0009f), 0);
  EXPECT_EQ(SignWithDeadZone(-0.0009f), 0);
  EXPECT_EQ(SignWithDeadZone(0.002f), 1);
  EXPECT_EQ(SignWithDeadZone(-3), -1);

  TXViewFrustum f;
  f.SetPlaneWidth(12);
  f.SetPlaneWidth(-1);
  f.SetPlaneHeight(-5);
  EXPECT_EQ(f.PlaneWidth(), 12);
  EXPECT_EQ(f.PlaneHeight(), 0);
  EXPECT_EQ(f.ShadowedPart, 1);
  TQuadCorners q;
  f.GroundQuad(q);  // zero planes: nothing to cut
  EXPECT_TRUE(QuadIsEmpty(q));
}
