// Geometric queries: planes, triangles, closest points on lines and segments,
// ray and line intersections with planes, triangles and spheres, three-plane
// intersection, view-frustum extraction and frustum tests, the even-odd
// point-in-polygon test and the apparent radius of a sphere.
//
// A plane is a TVector4f (a, b, c, d) for a*x + b*y + c*z + d = 0; it need not
// be normalised: the distance routines divide by |(a, b, c)| themselves.
// Routines that take a point as XyzVector accept a TVec3f or a TVector4f and
// read its x, y, z. Degenerate input is handled only where a comment says
// so; elsewhere zero-length directions give non-numbers.
//
// Sections: planes, triangles, lines and segments, intersections, frustum,
// other.
#pragma once

#include <cstdint>
#include <span>

#include "base/maths/vectorgeometry.h"

namespace engine {

// ---------------------------------------------------------------------------
// Planes

// (normal, -point . normal)
TVector4f PlaneFromPointNormal(const TVec3f& point, const TVec3f& normal);
// Through three points, with the unit normal of the triangle p1 p2 p3.
TVector4f PlaneFromPoints(const TVec3f& p1, const TVec3f& p2, const TVec3f& p3);
// Divides all four components by the four-component length.
void PlaneNormalize4(TVector4f& plane);
// a*x + b*y + c*z + d
template <XyzVector P>
inline float PlaneEvaluatePoint(const TVector4f& plane, const P& point) {
  return static_cast<float>(double(plane.x) * point.x + double(plane.y) * point.y + double(plane.z) * point.z +
                            plane.w);
}
// Signed distance, positive on the side the normal points to.
template <XyzVector P>
inline float PointPlaneDistance(const TVector4f& plane, const P& point) {
  const double e = double(plane.x) * point.x + double(plane.y) * point.y + double(plane.z) * point.z + plane.w;
  return static_cast<float>(e / std::sqrt(SqrLength3d(plane.x, plane.y, plane.z)));
}
// (point - planePoint) . normal
float PointPlaneOrthoDistance(const TVec3f& point, const TVec3f& planePoint, const TVec3f& normal);
bool PointIsInHalfSpace(const TVec3f& point, const TVec3f& planePoint, const TVec3f& normal);

// ---------------------------------------------------------------------------
// Triangles

// Unit normal of (p2 - p1) x (p3 - p1).
TVec3f Vec3fTriangleNormal(const TVec3f& p1, const TVec3f& p2, const TVec3f& p3);
inline TVec3f Vec3fTriangleNormalAlt(const TVec3f& p1, const TVec3f& p2, const TVec3f& p3) {
  return Vec3fTriangleNormal(p1, p2, p3);
}
TVec3f Vec4fTriangleNormal(const TVector4f& p1, const TVector4f& p2, const TVector4f& p3);
float TriangleArea(const TVec3f& p1, const TVec3f& p2, const TVec3f& p3);

// ---------------------------------------------------------------------------
// Lines and segments

TVec3f ClosestPointOnLine(const TVec3f& point, const TVec3f& linePoint, const TVec3f& direction);
float DistanceToLine(const TVec3f& point, const TVec3f& linePoint, const TVec3f& direction);
// Clamped to the segment; a degenerate segment (a = b) gives a.
TVec3f ClosestPointOnSegment(const TVec3f& point, const TVec3f& a, const TVec3f& b);
float DistanceToSegment(const TVec3f& point, const TVec3f& a, const TVec3f& b);
void ClosestPointsOfSegments(const TVec3f& s0a, const TVec3f& s0b, const TVec3f& s1a, const TVec3f& s1b, TVec3f& on0,
                             TVec3f& on1);
float SegmentToSegmentDistance(const TVec3f& s0a, const TVec3f& s0b, const TVec3f& s1a, const TVec3f& s1b);

// ---------------------------------------------------------------------------
// Intersections. Output pointers may be null when the point is not wanted.

// False for a ray parallel to the plane. With hit requested, also False when
// the plane lies behind the start (t <= 0); without, that is not tested.
bool RayPlaneIntersect(const TVector4f& start, const TVector4f& direction, const TVector4f& planePoint,
                       const TVector4f& planeNormal, TVector4f* hit);
// Hits on an edge count; hits at or behind the start do not. The normal is
// (e1 x e2, 0), not normalised.
bool RayTriangleIntersect(const TVector4f& start, const TVector4f& direction, const TVec3f& p1, const TVec3f& p2,
                          const TVec3f& p3, TVector4f* hit, TVector4f* normal);
// Number of hits ahead of start (0, 1 or 2), nearer first; direction is a
// unit vector. From inside, the one hit is the exit point.
int32_t RaySphereIntersect(const TVector4f& start, const TVector4f& direction, const TVector4f& center, float radius,
                           TVector4f& i1, TVector4f& i2);
// Both crossings of the infinite line, also behind start.
bool LineSphereIntersect(const TVector4f& start, const TVector4f& direction, const TVector4f& center, float radius,
                         TVector4f& i1, TVector4f& i2);
// 1 with a hit, 0 when parallel, -1 when the line lies in the plane.
int32_t LinePlaneIntersect(const TVec3f& point, const TVec3f& direction, const TVector4f& plane, TVec3f* hit);
int32_t LinePlaneIntersectVec4f(const TVector4f& point, const TVector4f& direction, const TVector4f& plane,
                                TVector4f* hit);
// 1 and the common point, or 0 and (0, 0, 0) when the normals are dependent.
int32_t IntersectThreePlanes(const TVector4f& p1, const TVector4f& p2, const TVector4f& p3, TVec3f& point);
bool IntersectThreePlanesVec4f(const TVector4f& p1, const TVector4f& p2, const TVector4f& p3, TVector4f& point);

// ---------------------------------------------------------------------------
// Frustum

// The six planes of the view volume of m = model-view * projection (clip =
// v * m), normals inward, each scaled by its four-component length.
TFrustumPlanes FrustumFromMatrix(const TMat4f& m);

template <XyzVector P>
inline bool PointInFrustumAlt(const P& point, const TFrustumPlanes& f) {
  for (int i = 0; i < 6; ++i)
    if (!(PointPlaneDistance(f[i], point) > 0)) return false;
  return true;
}
template <XyzVector P>
inline bool PointInFrustum(const P& point, const TVector4f& pLeft, const TVector4f& pTop, const TVector4f& pRight,
                           const TVector4f& pBottom, const TVector4f& pNear, const TVector4f& pFar) {
  return PointInFrustumAlt(point, TFrustumPlanes{pLeft, pTop, pRight, pBottom, pNear, pFar});
}
template <XyzVector P>
inline bool SphereInFrustumPlanes(const P& center, const TVector4f& pLeft, const TVector4f& pTop,
                                  const TVector4f& pRight, const TVector4f& pBottom, const TVector4f& pNear,
                                  const TVector4f& pFar, float radius) {
  const TFrustumPlanes f{pLeft, pTop, pRight, pBottom, pNear, pFar};
  for (int i = 0; i < 6; ++i)
    if (!(PointPlaneDistance(f[i], center) + radius > 0)) return false;
  return true;
}
// 0 when the sphere lies entirely outside the frustum, else 1. Near an edge
// or corner (outside two or more planes) the distance to the frustum's
// twelve edges decides.
int32_t SphereFrustumTest(const TVec3f& center, const TRenderContextClippingInfo& clipping, float radius);
inline int32_t SphereFrustumTest(const TVector4f& center, const TRenderContextClippingInfo& clipping, float radius) {
  return SphereFrustumTest(center.xyz(), clipping, radius);
}
template <XyzVector P>
inline int32_t SphereIntersectsFrustum(const P& center, const TRenderContextClippingInfo& clipping, float radius) {
  return SphereFrustumTest(center, clipping, radius);
}
// SphereFrustumTest of the sphere around the segment.
int32_t SegmentFrustumTest(const TVec3f& a, const TVec3f& b, const TRenderContextClippingInfo& clipping);
// Smallest distance from center to the 12 edges of the frustum with these
// near and far corners (c0-c1-c2-c3 around each face, ci-fi joining them).
float FrustumEdgeDistance(const TVec3f& center, const TVec3f nearCorners[4], const TVec3f farCorners[4]);

// ---------------------------------------------------------------------------
// Other

// Even-odd rule; a point on a left edge is inside, on a right edge outside.
// False when the two coordinate arrays differ in length.
bool PointInPolygon(std::span<const float> xs, std::span<const float> ys, float x, float y);
// The radius, at the sphere's distance, of the cone that touches the sphere.
float SphereApparentRadius(float distance, float radius);

}  // namespace engine
