/*
 * Builds octrees over small hand-made and random triangle sets, then checks which nodes list which
 * triangles and what ray casts and sphere sweeps report. Triangles enter as a flat list of
 * corners, three to a triangle, together with a world box and a subdivision depth; the tests then
 * read the tree's nodes and counters directly. Queries need a built tree and simply miss on a
 * cleared one. Random rays are compared with a plain loop over all triangles, and the box tests
 * are checked on their own at the end.
 */
#include "mesh/octree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"

namespace engine {
namespace {

void Build(TOctree& tree, const TVec3f& min, const TVec3f& max, int32_t depth, std::initializer_list<TVec3f> corners) {
  TAffineVectorList list;
  for (const TVec3f& v : corners) list.AppendVector(v);
  tree.Build(min, max, depth, list);
}

// Leaf numbers (child order) of a depth-1 tree that list triangle 0.
std::vector<int> LeavesListing(const TOctree& tree) {
  // Follows the root's child pointers without a null check, so the tree must have been built with
  // a depth of at least 1.
  std::vector<int> found;
  for (int i = 0; i < 8; ++i)
    if (!tree.RootNode->ChildArray[i]->TriArray.empty()) found.push_back(i);
  return found;
}

TEST(Octree, DepthOneSortsTrianglesIntoTheOctantsTheyTouch) {
  struct Case {
    const char* what;
    TVec3f a, b, c;
    std::vector<int> leaves;
  };
  // World box -1..1, midpoint 0: child 6 is the lower octant on every axis,
  // child 7 the same with upper x.
  const Case cases[] = {
      {"inside child 6", {-0.9f, -0.9f, -0.9f}, {-0.2f, -0.9f, -0.9f}, {-0.9f, -0.2f, -0.5f}, {6}},
      {"inside child 1", {0.2f, 0.2f, 0.2f}, {0.8f, 0.2f, 0.3f}, {0.3f, 0.8f, 0.9f}, {1}},
      {"crosses x = 0 in the lower y, z octants",
       {-0.5f, -0.5f, -0.5f},
       {0.5f, -0.6f, -0.5f},
       {0.0f, -0.4f, -0.7f},
       {6, 7}},
      {"outside the world box", {2, 2, 2}, {3, 2, 2}, {2, 3, 2}, {}},
      {"larger than the world box, through its middle", {-5, -5, 0.1f}, {5, -5, 0.1f}, {0, 5, 0.1f}, {0, 1, 4, 5}},
  };
  // A triangle belongs to each leaf it touches, not only to those holding a corner. The large one
  // has all its corners outside the world box, yet its plane at z = 0.1 crosses the four upper z
  // octants 0, 1, 4 and 5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TOctree tree;
    Build(tree, {-1, -1, -1}, {1, 1, 1}, 1, {c.a, c.b, c.c});
    // The root is not counted, so one subdivision gives 8.
    EXPECT_EQ(tree.NodeCount, 8);
    EXPECT_EQ(tree.TriCount, 1);
    EXPECT_EQ(LeavesListing(tree), c.leaves);
    // Counts triangles that landed in at least one leaf, once each, however many leaves list them.
    // One outside the box adds to TriCount but not here.
    EXPECT_EQ(tree.PlacedTriCount, c.leaves.empty() ? 0 : 1);
  }
}

TEST(Octree, SubdivisionAndClear) {
  TOctree tree;
  Build(tree, {0, 0, 0}, {8, 8, 8}, 2, {{1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {9, 9, 9}});
  EXPECT_EQ(tree.NodeCount, 8 + 64);
  EXPECT_EQ(tree.TriCount, 1);  // the trailing lone corner is no triangle
  // Child 6 of child 6 spans 0..2 on every axis.
  const TOctreeNode& leaf = *tree.RootNode->ChildArray[6]->ChildArray[6];
  // Each level halves the box: 8, then 4, then 2.
  EXPECT_EQ(leaf.MaxExtent.x, 2.0f);
  EXPECT_EQ(leaf.TriArray, std::vector<int32_t>{0});
  tree.Clear();
  EXPECT_FALSE(tree.RootNode);
  // This ray would hit the triangle just removed; with no root the cast reports a miss.
  EXPECT_FALSE(tree.CastRay({1.5f, 1.2f, 5, 1}, {0, 0, -1, 0}));
  // The same tree can be built again after Clear. At depth 0 the root has no children and casts
  // still find the triangle.
  Build(tree, {0, 0, 0}, {8, 8, 8}, 0, {{1, 1, 1}, {2, 1, 1}, {1, 2, 1}});
  EXPECT_EQ(tree.NodeCount, 0);
  EXPECT_TRUE(tree.CastRay({1.2f, 1.2f, 5, 1}, {0, 0, -1, 0}));
}

// Nearest hit over every triangle, the reference for the tree.
bool BruteForceCast(const TAffineVectorList& tris, const TVector4f& start, const TVector4f& dir, TVector4f& best) {
  // Infinity doubles as the mark for no hit, which the return value tests.
  float bestD = std::numeric_limits<float>::infinity();
  for (int32_t k = 0; k + 2 < tris.Count(); k += 3) {
    TVector4f hit;
    if (!RayTriangleIntersect(start, dir, tris[k], tris[k + 1], tris[k + 2], &hit, nullptr)) continue;
    // Squared distances sort the same way as distances, so no square root is needed. The strict
    // comparison keeps the first of equal hits.
    const float d = Vec3fSqrDistanceXYZ(start, hit);
    if (d < bestD) bestD = d, best = hit;
  }
  return bestD < std::numeric_limits<float>::infinity();
}

TEST(Octree, RayCastsMatchBruteForce) {
  // A fixed seed makes a failing ray come up again on the next run.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> pos(-10, 10), edge(-1.5f, 1.5f), dirc(-1, 1);
  TAffineVectorList tris;
  for (int t = 0; t < 2000; ++t) {
    const TVec3f a{pos(rng), pos(rng), pos(rng)};
    for (int k = 0; k < 3; ++k) {
      // Clamping keeps every corner inside the world box, so all 2000 triangles must be placed.
      // Without it, one could stray outside and the count below would not hold.
      const TVec3f v{std::clamp(a.x + edge(rng), -10.f, 10.f), std::clamp(a.y + edge(rng), -10.f, 10.f),
                     std::clamp(a.z + edge(rng), -10.f, 10.f)};
      tris.AppendVector(k == 0 ? a : v);
    }
  }
  TOctree tree;
  tree.Build({-10, -10, -10}, {10, 10, 10}, 3, tris);
  EXPECT_EQ(tree.NodeCount, 8 + 64 + 512);
  EXPECT_EQ(tree.PlacedTriCount, 2000);
  int hits = 0;
  for (int r = 0; r < 1000; ++r) {
    // Starts inside and outside the world box.
    const TVector4f start{pos(rng) * 1.5f, pos(rng) * 1.5f, pos(rng) * 1.5f, 1};
    // Directions are not normalised, so the cast must cope with any length.
    const TVector4f dir{dirc(rng), dirc(rng), dirc(rng), 0};
    TVector4f expected{}, got{};
    TOctreeTriangleInfo info;
    const bool want = BruteForceCast(tris, start, dir, expected);
    ASSERT_EQ(tree.CastRay(start, dir, &got, nullptr, &info), want) << "ray " << r;
    if (!want) continue;
    ++hits;
    EXPECT_TRUE(Vec3fEqualsXYZ(got, expected)) << "ray " << r;
    // Index is the place of the triangle's first corner in the corner list, not the triangle's
    // number: the second triangle would have Index 3.
    EXPECT_TRUE(Vec3fEquals(info.Vertex[0], tris[info.Index]));
  }
  EXPECT_GT(hits, 200);  // the rays do reach the triangles
}

TEST(Octree, EqualHitsReportTheFirstTriangle) {
  // The same triangle twice: both hits lie at the same distance.
  TOctree tree;
  Build(tree, {-1, -1, -1}, {1, 1, 1}, 1,
        {{-0.5f, -0.5f, 0.5f},
         {0.5f, -0.5f, 0.5f},
         {0, 0.5f, 0.5f},
         {-0.5f, -0.5f, 0.5f},
         {0.5f, -0.5f, 0.5f},
         {0, 0.5f, 0.5f}});
  TOctreeTriangleInfo info;
  TVector4f hit, normal;
  ASSERT_TRUE(tree.CastRay({0.1f, 0.1f, -3, 1}, {0, 0, 1, 0}, &hit, &normal, &info));
  EXPECT_EQ(info.Index, 0);
  EXPECT_FLOAT_EQ(hit.z, 0.5f);
  // The ray travels along +z and meets the triangle from behind. The hit still counts, and the
  // normal keeps the side given by the winding instead of turning toward the ray.
  EXPECT_GT(normal.z, 0);
}

TEST(Octree, SphereSweepStopsAtAWall) {
  // A wall at x = 5 facing -x, spanning y and z from -5 to 5.
  TOctree tree;
  Build(tree, {-10, -10, -10}, {10, 10, 10}, 3,
        {{5, -5, -5}, {5, 5, 5}, {5, 5, -5}, {5, -5, -5}, {5, -5, 5}, {5, 5, 5}});
  ASSERT_EQ(tree.PlacedTriCount, 2);
  struct Case {
    const char* what;
    TVec3f start, motion;
    float travel;
    bool hits;
    TVec3f contact;
  };
  const Case cases[] = {
      {"runs into the wall", {0, 1, 2}, {1, 0, 0}, 10, true, {5, 1, 2}},
      {"slanted motion, contact on the face", {0, 1, 2}, {1, 0.5f, 0}, 10, true, {5, 3, 2}},
      {"stops before the wall", {0, 1, 2}, {1, 0, 0}, 3, false, {}},
      {"already touching the wall", {4.5f, 3, -3}, {1, 0, 0}, 10, true, {5, 3, -3}},
      {"moves away from the wall", {0, 1, 2}, {-1, 0, 0}, 10, false, {}},
      {"comes from behind the wall", {8, 1, 2}, {-1, 0, 0}, 10, false, {}},
      {"grazes the wall's top edge", {3, 5.5f, 0}, {1, 0, 0}, 10, true, {5, 5, 0}},
      {"passes above the wall", {3, 7, 0}, {1, 0, 0}, 10, false, {}},
      {"no travel", {4.5f, 1, 2}, {1, 0, 0}, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVector4f contact{}, normal{};
    // The sphere's radius is 1 throughout. In the slanted case its centre reaches x = 4 when y has
    // risen from 1 to 3, so it touches at (5, 3, 2). With a travel of 3 its front gets only to x =
    // 4. At y = 5.5 it is 0.5 above the edge and catches it; at y = 7 it is 2 above and passes.
    ASSERT_EQ(
        tree.SweepSphere(Vec4fPointFromVec3f(c.start), Vec4fFromVec3f(c.motion, 0), c.travel, 1, &contact, &normal),
        c.hits);
    // Contact and normal have expected values only for a hit.
    if (!c.hits) continue;
    EXPECT_NEAR(contact.x, c.contact.x, 1e-4);
    EXPECT_NEAR(contact.y, c.contact.y, 1e-4);
    EXPECT_NEAR(contact.z, c.contact.z, 1e-4);
    EXPECT_LT(normal.x, 0);  // against the motion
  }
}

TEST(Octree, BoxTests) {
  const TVec3f lo{0, 0, 0}, hi{1, 1, 1};
  EXPECT_TRUE(PointInBox({1, 0, 0.5f}, lo, hi));  // bounds included
  EXPECT_FALSE(PointInBox({1.01f, 0, 0.5f}, lo, hi));
  // Just touching counts: the centre is exactly one radius from the face at x = 1.
  EXPECT_TRUE(SphereTouchesBox({2, 0.5f, 0.5f}, 1, lo, hi));
  // The nearest point of the box is (1, 1, 0.5), about 1.414 away, so a radius of 1.4 falls short.
  // Testing each axis on its own would wrongly accept it.
  EXPECT_FALSE(SphereTouchesBox({2, 2, 0.5f}, 1.4f, lo, hi));
  TVec3f hit;
  EXPECT_TRUE(RayHitsBox(lo, hi, {-1, 0.5f, 0.5f}, {1, 0, 0}, &hit));
  // The reported point is where the ray enters the box, on the face at x = 0.
  EXPECT_EQ(hit.x, 0.0f);
  EXPECT_FALSE(RayHitsBox(lo, hi, {-1, 0.5f, 0.5f}, {-1, 0, 0}));  // points away
  EXPECT_FALSE(RayHitsBox(lo, hi, {-1, 2, 0.5f}, {1, 0, 0}));
  EXPECT_TRUE(RayHitsBox(lo, hi, {0.5f, 0.5f, 0.5f}, {0, 0, 0}));  // starts inside
}

}  // namespace
}  // namespace engine
