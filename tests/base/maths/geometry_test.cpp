// Geometric queries: the documented edge cases as tables, plus checks of
// the constructions against brute-force answers.
#include "base/maths/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace engine {
namespace {

// Checks rays, lines, segments, planes, triangles, spheres and frustums against answers worked out
// by hand, in a table of named lambdas run by one loop. The frustum cases share a perspective
// matrix, which Clipping turns into the planes that the visibility tests read. A second test
// compares the distance to a frustum's edges with a minimum over densely sampled points.
// Comparisons use a small tolerance where rounding may enter and exact equality where the result
// should come out unrounded.
bool Near(const TVec3f& a, const TVec3f& b, float tol = 1e-5f) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}
// Also compares w, so a result with the right position but w = 0 instead of 1 fails.
bool Near4(const TVector4f& a, const TVector4f& b, float tol = 1e-5f) {
  return Near(a.xyz(), b.xyz(), tol) && std::fabs(a.w - b.w) <= tol;
}

// A symmetric perspective frustum looking down -Z, as glFrustum builds it,
// with the row-vector layout (the transpose of the textbook matrix).
TMat4f Frustum(float l, float r, float b, float t, float n, float f) {
  TMat4f m = ZeroMat4f;
  m[0][0] = 2 * n / (r - l);
  m[1][1] = 2 * n / (t - b);
  m[2][0] = (r + l) / (r - l);
  m[2][1] = (t + b) / (t - b);
  m[2][2] = -(f + n) / (f - n);
  // With row vectors this makes the clip w equal to -z, positive in front of the camera.
  m[2][3] = -1;
  // Together with m[2][2] this maps the near plane to -1 and the far plane to 1. For n = 1 and f =
  // 10, z = -1 gives (11 - 20) / 9 = -1 over w = 1, and z = -10 gives (110 - 20) / 9 = 10 over w =
  // 10.
  m[3][2] = -2 * f * n / (f - n);
  return m;
}

TRenderContextClippingInfo Clipping(const TMat4f& m) {
  // Only Frustum is filled in below; the other members stay value-initialised, so a case here
  // cannot rely on them.
  TRenderContextClippingInfo c{};
  c.Frustum = FrustumFromMatrix(m);
  return c;
}

TEST(Geometry, DocumentedEdgeCases) {
  // Positions carry w = 1 and directions w = 0.
  const TVector4f origin{0, 0, 0, 1}, up{0, 1, 0, 0}, down{0, -1, 0, 0}, side{1, 0, 0, 0};
  const TVector4f planePoint{0, 5, 0, 1};
  // The side planes run at 45 degrees through the eye, so at depth 5 the view reaches from -5 to 5
  // in x and y. The frustum cases below count on this.
  const TMat4f persp = Frustum(-1, 1, -1, 1, 1, 10);
  const struct {
    const char* what;
    // Some lambdas capture the locals above by reference, which holds because the loop runs them
    // before the test returns.
    std::function<bool()> holds;
  } cases[] = {
      {"ray parallel to the plane misses", [&] { return !RayPlaneIntersect(origin, side, planePoint, up, nullptr); }},
      {"ray away from the plane: no hit only when a hit is asked for",
       [&] {
         TVector4f hit;
         // Without a hit pointer the call reports just that the ray is not parallel to the plane;
         // with one, the plane must also lie ahead.
         return RayPlaneIntersect(origin, down, planePoint, up, nullptr) &&
                !RayPlaneIntersect(origin, down, planePoint, up, &hit);
       }},
      {"ray towards the plane hits it",
       [&] {
         TVector4f hit;
         return RayPlaneIntersect(origin, up, planePoint, up, &hit) && Near4(hit, {0, 5, 0, 1});
       }},
      {"ray through a triangle edge (u + v = 1) hits",
       [] {
         TVector4f hit, n;
         // The ray lands at (0.5, 0.5, 0), on the long edge. The normal follows the winding: (1,
         // 0, 0) x (0, 1, 0) = (0, 0, 1).
         return RayTriangleIntersect({0.5f, 0.5f, 1, 1}, {0, 0, -1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, &hit, &n) &&
                Near4(hit, {0.5f, 0.5f, 0, 1}) && Near4(n, {0, 0, 1, 0});
       }},
      {"triangle behind the ray start misses",
       [] {
         // The triangle would be met at t = -1. Unlike RayPlaneIntersect, passing no hit pointer
         // does not drop the check on direction.
         return !RayTriangleIntersect({0.2f, 0.2f, -1, 1}, {0, 0, -1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, nullptr,
                                      nullptr);
       }},
      {"triangle at the ray start (t = 0) misses",
       [] {
         // The limit t > 0 is strict, so a ray starting on a triangle does not hit that triangle
         // again.
         return !RayTriangleIntersect({0.2f, 0.2f, 0, 1}, {0, 0, -1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, nullptr,
                                      nullptr);
       }},
      {"ray beside the triangle misses",
       [] {
         // Here u = v = 0.8: each is within 0 .. 1, and the miss comes from their sum of 1.6.
         return !RayTriangleIntersect({0.8f, 0.8f, 1, 1}, {0, 0, -1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, nullptr,
                                      nullptr);
       }},
      {"ray from outside through a sphere: near then far",
       [] {
         TVector4f i1, i2;
         return RaySphereIntersect({-5, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 1}, 2, i1, i2) == 2 &&
                Near4(i1, {-2, 0, 0, 1}) && Near4(i2, {2, 0, 0, 1});
       }},
      {"ray from the sphere's center: one hit, the exit",
       [] {
         TVector4f i1, i2;
         // The entry at x = -2 lies behind the start and is not counted, so the exit moves into
         // i1.
         return RaySphereIntersect({0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 1}, 2, i1, i2) == 1 && Near4(i1, {2, 0, 0, 1});
       }},
      {"ray away from a sphere behind it: no hit",
       [] {
         TVector4f i1, i2;
         return RaySphereIntersect({5, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 1}, 2, i1, i2) == 0;
       }},
      {"ray passing beside a sphere: no hit",
       [] {
         TVector4f i1, i2;
         return RaySphereIntersect({-5, 3, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 1}, 2, i1, i2) == 0;
       }},
      {"tangent ray: one hit",
       [] {
         TVector4f i1, i2;
         // The ray passes at distance 2, equal to the radius, so both crossings fall together. The
         // small whole numbers keep this exact; with rounding, a tangent could turn into none or
         // two.
         return RaySphereIntersect({-5, 2, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 1}, 2, i1, i2) == 1 &&
                Near4(i1, {0, 2, 0, 1});
       }},
      {"line through a sphere behind its start gives both crossings",
       [] {
         TVector4f i1, i2;
         // The crossings come in order along the direction, -2 before 2, even though the start at
         // x = 5 is nearer to the second.
         return LineSphereIntersect({5, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 1}, 2, i1, i2) && Near4(i1, {-2, 0, 0, 1}) &&
                Near4(i2, {2, 0, 0, 1});
       }},
      {"closest point of a degenerate segment is its end",
       [] {
         // A segment of zero length has no direction to project on, and dividing by its squared
         // length would give 0 / 0.
         return Vec3fEquals(ClosestPointOnSegment({5, 5, 5}, {1, 2, 3}, {1, 2, 3}), {1, 2, 3});
       }},
      {"closest point on a segment clamps at both ends",
       [] {
         // The unclamped positions along the segment are -1.5, 1.5 and 0.5 of its length; the
         // first two are pulled back to 0 and 1.
         return Near(ClosestPointOnSegment({-3, 1, 0}, {0, 0, 0}, {2, 0, 0}), {0, 0, 0}) &&
                Near(ClosestPointOnSegment({3, 1, 0}, {0, 0, 0}, {2, 0, 0}), {2, 0, 0}) &&
                Near(ClosestPointOnSegment({1, 1, 0}, {0, 0, 0}, {2, 0, 0}), {1, 0, 0});
       }},
      {"parallel segments: s0a and its projection",
       [] {
         TVec3f on0, on1;
         // Every point of the first segment is 1 away from the second, so the closest pair is not
         // unique. The case pins the choice to the first segment's start.
         ClosestPointsOfSegments({1, 1, 0}, {3, 1, 0}, {0, 0, 0}, {4, 0, 0}, on0, on1);
         return Near(on0, {1, 1, 0}) && Near(on1, {1, 0, 0});
       }},
      {"a point as the second segment: the first segment's point nearest to it",
       [] {
         TVec3f on0, on1;
         // The first segment runs along z from 0.5 to 2.5, so its nearest point is inside it at z
         // = 2, not at an end. The distance is then 0.5 + 6 = 6.5.
         ClosestPointsOfSegments({0.5f, 0, 0.5f}, {0.5f, 0, 2.5f}, {-6, 0, 2}, {-6, 0, 2}, on0, on1);
         return Near(on0, {0.5f, 0, 2}) && Near(on1, {-6, 0, 2}) &&
                std::fabs(SegmentToSegmentDistance({0.5f, 0, 0.5f}, {0.5f, 0, 2.5f}, {-6, 0, 2}, {-6, 0, 2}) - 6.5f) <
                    1e-6f;
       }},
      {"crossing skew segments meet at their crossing points",
       [] {
         TVec3f on0, on1;
         ClosestPointsOfSegments({-1, 0, 0}, {1, 0, 0}, {0, -1, 2}, {0, 1, 2}, on0, on1);
         return Near(on0, {0, 0, 0}) && Near(on1, {0, 0, 2}) &&
                std::fabs(SegmentToSegmentDistance({-1, 0, 0}, {1, 0, 0}, {0, -1, 2}, {0, 1, 2}) - 2) < 1e-6f;
       }},
      {"line in the plane: -1",
       [] {
         return LinePlaneIntersect({1, 0, 2}, {1, 0, 1}, {0, 1, 0, 0}, nullptr) == -1;
       }},
      {"line parallel to the plane: 0",
       [] {
         return LinePlaneIntersect({1, 3, 2}, {1, 0, 1}, {0, 1, 0, 0}, nullptr) == 0;
       }},
      {"line through the plane: 1 and the hit",
       [] {
         TVec3f hit;
         TVector4f hit4;
         // The plane is y = 1, and 3 + 2t = 1 gives t = -1. A line has no start, so a crossing
         // against its direction still counts.
         return LinePlaneIntersect({1, 3, 2}, {0, 2, 0}, {0, 1, 0, -1}, &hit) == 1 && Near(hit, {1, 1, 2}) &&
                LinePlaneIntersectVec4f({1, 3, 2, 1}, {0, 2, 0, 0}, {0, 1, 0, -1}, &hit4) == 1 &&
                Near4(hit4, {1, 1, 2, 1});
       }},
      {"three planes meet at a point",
       [] {
         TVec3f p;
         TVector4f p4;
         // The planes are x = 1, 2y = 4 and x + y + z = 6, which leaves z = 3. Their normals need
         // not have unit length. The four-component form returns the point with w = 0.
         return IntersectThreePlanes({1, 0, 0, -1}, {0, 2, 0, -4}, {1, 1, 1, -6}, p) == 1 && Near(p, {1, 2, 3}) &&
                IntersectThreePlanesVec4f({1, 0, 0, -1}, {0, 2, 0, -4}, {1, 1, 1, -6}, p4) && Near4(p4, {1, 2, 3, 0});
       }},
      {"three planes with dependent normals: 0 and the origin",
       [] {
         // The first two normals are parallel, so no single point exists. Starting from 9s shows
         // that p is overwritten even then.
         TVec3f p{9, 9, 9};
         return IntersectThreePlanes({1, 0, 0, -1}, {2, 0, 0, -4}, {0, 1, 0, -6}, p) == 0 && Vec3fEquals(p, NullVector);
       }},
      {"frustum of the identity is the cube [-1, 1] facing in",
       [] {
         const TFrustumPlanes f = FrustumFromMatrix(IdentityMat4f);
         // The left plane starts as x + 1 = 0, that is (1, 0, 0, 1), whose four-component length
         // is sqrt 2. The normals here are thus 0.707 long, and evaluating such a plane gives
         // 0.707 of the true distance.
         const float k = std::sqrt(0.5f);
         return Near4(f.pLeft, {k, 0, 0, k}) && Near4(f.pTop, {0, -k, 0, k}) && Near4(f.pRight, {-k, 0, 0, k}) &&
                Near4(f.pBottom, {0, k, 0, k}) && Near4(f.pNear, {0, 0, k, k}) && Near4(f.pFar, {0, 0, -k, k});
       }},
      {"sphere in front of the camera is in, behind is out",
       [&] {
         const auto c = Clipping(persp);
         return SphereFrustumTest(TVec3f{0, 0, -5}, c, 0.5f) == 1 && SphereFrustumTest(TVec3f{0, 0, 5}, c, 0.5f) == 0 &&
                SphereIntersectsFrustum(TVector4f{0, 0, -5, 1}, c, 0.5f) == 1;
       }},
      {"sphere touching one side plane only is in",
       [&] {
         // At this depth the right plane stands at x = 5. The center is 0.3 beyond it in x, but
         // 0.3 / sqrt 2 = 0.21 from the slanted plane, less than the radius.
         return SphereFrustumTest(TVec3f{5.3f, 0, -5}, Clipping(persp), 0.5f) == 1;
       }},
      {"sphere beyond a corner, within every plane's reach, is out",
       [&] {
         // Outside left and top by 0.3 each and 0.3 * sqrt(4/3) = 0.346 from
         // the edge they share (the two planes are not perpendicular).
         const auto c = Clipping(persp);
         // Moving out by off in one axis moves off / sqrt 2 = 0.3 away from a plane at 45 degrees.
         const float off = 0.3f * std::sqrt(2.0f);
         const TVec3f center{-5 - off, 5 + off, -5};
         // A radius of 0.32 passes the plain plane check, being above 0.3, but does not reach the
         // edge at 0.346, so SphereFrustumTest must refine the answer. A radius of 0.36 does reach
         // it.
         return SphereInFrustumPlanes(center, c.Frustum.pLeft, c.Frustum.pTop, c.Frustum.pRight, c.Frustum.pBottom,
                                      c.Frustum.pNear, c.Frustum.pFar, 0.32f) &&
                SphereFrustumTest(center, c, 0.32f) == 0 && SphereFrustumTest(center, c, 0.36f) == 1;
       }},
      {"segment crossing the frustum is in, one far beside it is out",
       [&] {
         const auto c = Clipping(persp);
         // Both ends of the first segment are outside at |x| = 20, so testing the end points alone
         // would lose it.
         return SegmentFrustumTest({-20, 0, -5}, {20, 0, -5}, c) == 1 &&
                SegmentFrustumTest({20, 0, -5}, {30, 0, -5}, c) == 0;
       }},
      {"point in polygon: left edge in, right edge out, corners and outside",
       [] {
         const float xs[] = {0, 1, 1, 0}, ys[] = {0, 0, 1, 1};
         // Taking in the left edge and leaving out the right one lets squares side by side claim a
         // shared point once. Coordinate lists of different lengths, or empty ones, hold no point.
         return PointInPolygon(xs, ys, 0, 0.5f) && !PointInPolygon(xs, ys, 1, 0.5f) &&
                PointInPolygon(xs, ys, 0.5f, 0.5f) && !PointInPolygon(xs, ys, 1.5f, 0.5f) &&
                !PointInPolygon(xs, std::span<const float>(ys, 3), 0.5f, 0.5f) && !PointInPolygon({}, {}, 0, 0);
       }},
      {"apparent radius is radius * distance / sqrt(distance^2 - radius^2)",
       [] { return std::fabs(SphereApparentRadius(5, 3) - 3.75f) < 1e-6f; }},
      {"plane distances divide by the normal's length",
       [] {
         const TVector4f plane = PlaneFromPointNormal({0, 2, 0}, {0, 2, 0});
         // The plane keeps the normal's length: (0, 2, 0, -4) gives 2 * 5 - 4 = 6 at y = 5.
         // Dividing by 2 gives the distance 3, and it is signed, so y = -1 yields -3.
         return PlaneEvaluatePoint(plane, TVec3f{0, 5, 0}) == 6 && PointPlaneDistance(plane, TVec3f{0, 5, 0}) == 3 &&
                PointPlaneDistance(plane, TVector4f{0, -1, 0, 1}) == -3;
       }},
      {"plane from points faces by the winding, d passes through p1",
       [] {
         // (p2 - p1) x (p3 - p1) = (1, 0, 0) x (0, 0, -1) = (0, 1, 0); swapping two points would
         // flip the plane.
         const TVector4f p = PlaneFromPoints({0, 1, 0}, {1, 1, 0}, {0, 1, -1});
         return Near4(p, {0, 1, 0, -1});
       }},
      {"half space and ortho distance",
       [] {
         return PointPlaneOrthoDistance({1, 4, 1}, {0, 1, 0}, {0, 1, 0}) == 3 &&
                PointIsInHalfSpace({0, 2, 0}, {0, 1, 0}, {0, 1, 0}) &&
                !PointIsInHalfSpace({0, 1, 0}, {0, 1, 0}, {0, 1, 0});
       }},
      {"triangle area and normals",
       [] {
         return TriangleArea({0, 0, 0}, {2, 0, 0}, {0, 3, 0}) == 3 &&
                Near(Vec3fTriangleNormal({0, 0, 0}, {2, 0, 0}, {0, 3, 0}), {0, 0, 1}) &&
                Near(Vec4fTriangleNormal({0, 0, 0, 1}, {0, 3, 0, 1}, {2, 0, 0, 1}), {0, 0, -1});
       }},
      {"distance to a line",
       [] {
         return std::fabs(DistanceToLine({3, 4, 0}, {0, 0, 0}, {0, 0, 7}) - 5) < 1e-6f;
       }},
      {"plane normalised by its four-component length",
       [] {
         // The length is sqrt(9 + 16) = 5, with d included. The normal ends up 0.6 long, so the
         // result is not a unit-normal plane.
         TVector4f p{0, 3, 0, 4};
         PlaneNormalize4(p);
         return Near4(p, {0, 0.6f, 0, 0.8f}, 1e-7f);
       }},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.holds()) << c.what;
}

// The edge distance used near frustum corners equals the brute-force
// minimum over sampled points of the twelve edges.
TEST(Geometry, FrustumEdgeDistanceMatchesSampling) {
  // Both rings list their corners in the same turning order, and corner i of one joins corner i of
  // the other.
  const TVec3f nearC[4] = {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}};
  const TVec3f farC[4] = {{-5, -5, -10}, {-5, 5, -10}, {5, 5, -10}, {5, -5, -10}};
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> p(-8, 8);
  for (int n = 0; n < 50; ++n) {
    // Shifting z by -5 centers the samples between the two rings, so they fall inside, beside and
    // beyond the shape.
    const TVec3f c{p(rng), p(rng), p(rng) - 5};
    float best = 1e30f;
    for (int e = 0; e < 12; ++e) {
      const TVec3f a = e < 4 ? nearC[e] : e < 8 ? farC[e - 4] : nearC[e - 8];
      // Edges 0 to 3 go round the near ring, 4 to 7 round the far ring and 8 to 11 join them. The
      // remainder closes a ring: for e = 7, (7 - 3) % 4 = 0.
      const TVec3f b = e < 4 ? nearC[(e + 1) % 4] : e < 8 ? farC[(e - 3) % 4] : farC[e - 8];
      for (int k = 0; k <= 2000; ++k) best = std::fmin(best, Vec3fDistance(c, Vec3fLerp(a, b, k / 2000.0f)));
    }
    // Sampling can only overshoot the true minimum. The longest edge is about 10.6, so the nearest
    // sample is at most 0.0027 away along it, well within the tolerance.
    EXPECT_NEAR(FrustumEdgeDistance(c, nearC, farC), best, 0.01f);
  }
}

}  // namespace
}  // namespace engine
