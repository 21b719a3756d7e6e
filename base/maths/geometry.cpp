/*
 * Answers plane, triangle, segment, sphere and frustum queries on float input, mostly by widening
 * to double for the arithmetic and rounding back at the end. The functions keep no state between
 * calls; results leave through the return value or through output parameters. Larger queries are
 * built from smaller ones: the distance functions measure to a closest point, and both sphere
 * intersection tests start from SphereApproach. SphereFrustumTest checks plane distances first,
 * and only near edges and corners rebuilds the frustum's corners with IntersectThreePlanes and
 * measures them with FrustumEdgeDistance.
 */
#include "base/maths/geometry.h"

#include <cmath>

namespace engine {
namespace {

// Double-precision 3-vectors for the intermediate steps.
struct D3 {
  double x, y, z;
};
inline D3 ToD(const TVec3f& v) { return {v.x, v.y, v.z}; }
// Drops w, so points and plane normals held in four components can enter the three-component
// products.
inline D3 ToD(const TVector4f& v) { return {v.x, v.y, v.z}; }
inline D3 operator-(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline D3 operator+(const D3& a, const D3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3 operator*(const D3& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
inline double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3 Cross(const D3& a, const D3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline TVec3f ToF(const D3& v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

// a + b * t over four components, rounded once.
inline TVector4f AddScaled4(const TVector4f& a, const TVector4f& b, double t) {
  // w is carried along as well: a start with w = 1 and a direction with w = 0 give a point with w
  // = 1.
  return {static_cast<float>(a.x + b.x * t), static_cast<float>(a.y + b.y * t), static_cast<float>(a.z + b.z * t),
          static_cast<float>(a.w + b.w * t)};
}

// Each factor pair is widened before multiplying, because the product of two floats is exact in a
// double.
inline double Dot4(const TVector4f& a, const TVector4f& b) {
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
}

}  // namespace

// ---------------------------------------------------------------------------
// Planes

TVector4f PlaneFromPointNormal(const TVec3f& point, const TVec3f& normal) {
  return {normal.x, normal.y, normal.z, -Vec3fDot(point, normal)};
}

TVector4f PlaneFromPoints(const TVec3f& p1, const TVec3f& p2, const TVec3f& p3) {
  // The unit normal makes the fourth component a true signed offset; swapping two of the points
  // flips all four signs.
  const TVec3f n = Vec3fTriangleNormal(p1, p2, p3);
  return {n.x, n.y, n.z, -Vec3fDot(p1, n)};
}

// The length includes w, so the normal itself generally does not become a unit vector: (0, 0, 3,
// 4) turns into (0, 0, 0.6, 0.8). The points on the plane stay the same, but code that needs
// distances must still divide by the normal's length, as PointPlaneDistance does.
void PlaneNormalize4(TVector4f& plane) {
  const double len = std::sqrt(Dot4(plane, plane));
  plane = {static_cast<float>(plane.x / len), static_cast<float>(plane.y / len), static_cast<float>(plane.z / len),
           static_cast<float>(plane.w / len)};
}

// The result is a distance only for a unit normal; a normal of length 2 doubles it. The sign is
// right for either.
float PointPlaneOrthoDistance(const TVec3f& point, const TVec3f& planePoint, const TVec3f& normal) {
  return static_cast<float>(Dot(ToD(point) - ToD(planePoint), ToD(normal)));
}

// A point exactly on the plane is not in the half space.
bool PointIsInHalfSpace(const TVec3f& point, const TVec3f& planePoint, const TVec3f& normal) {
  return PointPlaneOrthoDistance(point, planePoint, normal) > 0;
}

// ---------------------------------------------------------------------------
// Triangles

TVec3f Vec3fTriangleNormal(const TVec3f& p1, const TVec3f& p2, const TVec3f& p3) {
  return Vec3fNormalize(Vec3fCross(Vec3fSub(p2, p1), Vec3fSub(p3, p1)));
}

TVec3f Vec4fTriangleNormal(const TVector4f& p1, const TVector4f& p2, const TVector4f& p3) {
  return Vec3fNormalize(Vec3fCross(Vec4fSub(p2, p1).xyz(), Vec4fSub(p3, p1).xyz()));
}

// Half the length of the edge cross product: legs of 3 and 4 at a right angle give 12 * 0.5 = 6,
// and collinear points give 0.
float TriangleArea(const TVec3f& p1, const TVec3f& p2, const TVec3f& p3) {
  const D3 c = Cross(ToD(p2) - ToD(p1), ToD(p3) - ToD(p1));
  return static_cast<float>(std::sqrt(Dot(c, c)) * 0.5);
}

// ---------------------------------------------------------------------------
// Lines and segments

TVec3f ClosestPointOnLine(const TVec3f& point, const TVec3f& linePoint, const TVec3f& direction) {
  const D3 d = ToD(direction), l = ToD(linePoint);
  // Dividing by the squared length lets direction have any non-zero length: with the line through
  // the origin along (2, 0, 0) and the point (6, 1, 0), t = 12 / 4 = 3 and the result is (6, 0,
  // 0).
  const double t = Dot(ToD(point) - l, d) / Dot(d, d);
  return ToF(l + d * t);
}

float DistanceToLine(const TVec3f& point, const TVec3f& linePoint, const TVec3f& direction) {
  return Vec3fDistance(point, ClosestPointOnLine(point, linePoint, direction));
}

TVec3f ClosestPointOnSegment(const TVec3f& point, const TVec3f& a, const TVec3f& b) {
  const D3 da = ToD(a), d = ToD(b) - da;
  double t = Dot(ToD(point) - da, d) / Dot(d, d);
  if (t > 1)
    t = 1;
  else if (!(t >= 0))  // also a degenerate segment, whose t is not a number
    t = 0;
  return ToF(da + d * t);
}

float DistanceToSegment(const TVec3f& point, const TVec3f& a, const TVec3f& b) {
  return Vec3fDistance(point, ClosestPointOnSegment(point, a, b));
}

// Minimises the distance between s0a + s*u and s1a + t*v with s and t in [0, 1]. Both parameters
// are kept as fractions sN/sD and tN/tD, so clamping can be decided before any division. Example:
// (0,0,0)-(2,0,0) against (3,-1,0)-(3,1,0) gives D = 16 and sN = 24, so s is clamped to 1; then
// tN/tD = 2/4, and the points are (2,0,0) and (3,0,0).
void ClosestPointsOfSegments(const TVec3f& s0a, const TVec3f& s0b, const TVec3f& s1a, const TVec3f& s1b, TVec3f& on0,
                             TVec3f& on1) {
  constexpr double kSmall = 1e-9;
  const D3 u = ToD(s0b) - ToD(s0a), v = ToD(s1b) - ToD(s1a), w = ToD(s0a) - ToD(s1a);
  const double a = Dot(u, u), b = Dot(u, v), c = Dot(v, v), d = Dot(u, w), e = Dot(v, w);
  if (c < kSmall) {  // the second segment is a point: the first one's point nearest to it
    on0 = ClosestPointOnSegment(s1a, s0a, s0b);
    on1 = s1a;
    return;
  }
  // Never negative apart from rounding, and zero for parallel segments. A first segment of zero
  // length also lands in the parallel branch, since a and b are then 0.
  const double D = a * c - b * b;
  double sN, sD = D, tN, tD = D;
  if (D < kSmall) {  // nearly parallel: take s0a and project it
    sN = 0;
    sD = 1;
    tN = e;
    tD = c;
  } else {
    sN = b * e - c * d;
    tN = a * e - b * d;
    // s lies before s0a, so it is fixed at 0 and t is solved again for that end; the old tN
    // belonged to the unclamped s.
    if (sN < 0) {
      sN = 0;
      tN = e;
      tD = c;
    } else if (sN > sD) {
      // The same at s = 1, where the best t is (e + b) / c.
      sN = sD;
      tN = e + b;
      tD = c;
    }
  }
  // Clamping t moves the best s, so s is recomputed for the fixed end of the second segment: -d /
  // a at t = 0, (b - d) / a at t = 1, each clamped to [0, 1]. Setting sN = sD stands for s = 1
  // whatever sD holds.
  if (tN < 0) {
    tN = 0;
    if (-d < 0) {
      sN = 0;
    } else if (-d > a) {
      sN = sD;
    } else {
      sN = -d;
      sD = a;
    }
  } else if (tN > tD) {
    tN = tD;
    if (b - d < 0) {
      sN = 0;
    } else if (b - d > a) {
      sN = sD;
    } else {
      sN = b - d;
      sD = a;
    }
  }
  // A numerator near zero yields 0 without dividing, which also avoids 0 / 0 when the first
  // segment is a point and sD has become a.
  const double sc = std::fabs(sN) < kSmall ? 0 : sN / sD;
  const double tc = std::fabs(tN) < kSmall ? 0 : tN / tD;
  on0 = ToF(ToD(s0a) + u * sc);
  on1 = ToF(ToD(s1a) + v * tc);
}

float SegmentToSegmentDistance(const TVec3f& s0a, const TVec3f& s0b, const TVec3f& s1a, const TVec3f& s1b) {
  TVec3f on0, on1;
  ClosestPointsOfSegments(s0a, s0b, s1a, s1b, on0, on1);
  return Vec3fDistance(on0, on1);
}

// ---------------------------------------------------------------------------
// Intersections

bool RayPlaneIntersect(const TVector4f& start, const TVector4f& direction, const TVector4f& planePoint,
                       const TVector4f& planeNormal, TVector4f* hit) {
  // All four components take part, so direction and planeNormal should have w = 0 and the two
  // points equal w. The parallel test uses the unscaled product, so it depends on the lengths of
  // both vectors.
  const double k = Dot4(direction, planeNormal);
  if (std::fabs(k) <= EPSILON2) return false;
  if (hit) {
    // For start z = 0, direction z = 2, a plane point at z = 6 and normal +z, t = 6 / 2 = 3 and
    // the hit is at z = 6.
    const double t = Dot4(Vec4fSub(planePoint, start), planeNormal) / k;
    if (t <= 0) return false;
    *hit = AddScaled4(start, direction, t);
  }
  return true;
}

bool RayTriangleIntersect(const TVector4f& start, const TVector4f& direction, const TVec3f& p1, const TVec3f& p2,
                          const TVec3f& p3, TVector4f* hit, TVector4f* normal) {
  // Solves start + t*dir = p1 + u*e1 + v*e2 through cross products, with u and v the weights of p2
  // and p3. The outputs are written only once every test has passed.
  const D3 e1 = ToD(p2) - ToD(p1), e2 = ToD(p3) - ToD(p1), dir = ToD(direction);
  const D3 pv = Cross(dir, e2);
  const double det = Dot(e1, pv);
  // Both signs of det pass, so the triangle is hit from either side; only values near zero, from a
  // ray in its plane or a degenerate triangle, are rejected.
  if (det > -EPSILON2 && det < EPSILON2) return false;
  const double inv = 1 / det;
  const D3 tv = ToD(start) - ToD(p1);
  const double u = Dot(tv, pv) * inv;
  if (u < 0 || u > 1) return false;
  const D3 qv = Cross(tv, e1);
  const double v = Dot(dir, qv) * inv;
  // Written as a negated condition so that a non-number is rejected too.
  if (!(v >= 0 && u + v <= 1)) return false;
  const double t = Dot(e2, qv) * inv;
  if (t <= 0) return false;
  if (hit) *hit = AddScaled4(start, direction, t);
  if (normal) *normal = Vec4fFromVec3f(ToF(Cross(e1, e2)), 0);
  return true;
}

namespace {

// Steps shared by the ray and line sphere tests: the parameter of the
// closest approach to the center and radius^2 - (its distance)^2.
inline void SphereApproach(const TVector4f& start, const TVector4f& direction, const TVector4f& center, float radius,
                           float& proj, float& d2) {
  // The projection is a distance along the ray only when direction has unit length, which both
  // callers rely on when they combine it with the half chord.
  proj = static_cast<float>(Dot(ToD(center) - ToD(start), ToD(direction)));
  const TVec3f closest = ToF(ToD(start) + ToD(direction) * proj);
  d2 = static_cast<float>(double(radius) * radius - SqrDistance3d(center.xyz(), closest));
}

}  // namespace

// Half the chord, d, is taken either side of the closest approach. From the origin along +z with
// radius 3, a center at z = 5 gives proj = 5, d = 3 and hits at 2 and 8; a center at z = 1 gives
// only the exit at 4. Outputs beyond the returned count are left untouched.
int32_t RaySphereIntersect(const TVector4f& start, const TVector4f& direction, const TVector4f& center, float radius,
                           TVector4f& i1, TVector4f& i2) {
  float proj, d2;
  SphereApproach(start, direction, center, radius, proj, d2);
  if (std::signbit(d2)) return 0;
  if (d2 == 0) {  // tangent
    if (!(proj > 0)) return 0;
    i1 = AddScaled4(start, direction, proj);
    return 1;
  }
  const float d = static_cast<float>(std::sqrt(double(d2)));
  // A start exactly on the near surface counts as the first hit, with parameter 0.
  if (proj >= d) {
    i1 = AddScaled4(start, direction, double(proj) - d);
    i2 = AddScaled4(start, direction, double(proj) + d);
    return 2;
  }
  if (double(proj) + d < 0) return 0;
  i1 = AddScaled4(start, direction, double(proj) + d);
  return 1;
}

bool LineSphereIntersect(const TVector4f& start, const TVector4f& direction, const TVector4f& center, float radius,
                         TVector4f& i1, TVector4f& i2) {
  float proj, d2;
  SphereApproach(start, direction, center, radius, proj, d2);
  if (std::signbit(d2)) return false;
  // A tangent line gives d = 0, so both outputs hold the same point.
  const double d = std::sqrt(double(d2));
  i1 = AddScaled4(start, direction, proj - d);
  i2 = AddScaled4(start, direction, proj + d);
  return true;
}

int32_t LinePlaneIntersect(const TVec3f& point, const TVec3f& direction, const TVector4f& plane, TVec3f* hit) {
  // Substituting the line into the plane equation gives k*t + e = 0. The parallel test is exact,
  // and t may be negative, so crossings behind the point count too.
  const double k = Dot(ToD(plane), ToD(direction));
  const double e = Dot(ToD(plane), ToD(point)) + plane.w;
  if (k == 0) return e == 0 ? -1 : 0;
  if (hit) *hit = ToF(ToD(point) + ToD(direction) * (-e / k));
  return 1;
}

int32_t LinePlaneIntersectVec4f(const TVector4f& point, const TVector4f& direction, const TVector4f& plane,
                                TVector4f* hit) {
  // A direction with w = 0 and a point with w = 1 make these the same as the
  // three-component products.
  const double k = Dot4(plane, direction);
  const double e = Dot4(plane, point);
  if (k == 0) return e == 0 ? -1 : 0;
  if (hit) *hit = AddScaled4(point, direction, -e / k);
  return 1;
}

// The result is cleared first so that a failed call leaves the origin. Only a determinant of
// exactly 0 fails; nearly dependent normals still produce a point, possibly a very distant one.
int32_t IntersectThreePlanes(const TVector4f& p1, const TVector4f& p2, const TVector4f& p3, TVec3f& point) {
  point = NullVector;
  const D3 a = ToD(p1), b = ToD(p2), c = ToD(p3);
  const double det = Dot(a, Cross(b, c));
  if (det == 0) return 0;
  // Cramer's rule with the right-hand side (-d1, -d2, -d3): the column
  // replaced by it gives, per axis, r . (the cross product of the other two
  // columns), expressed here through the rows.
  const D3 r{-double(p1.w), -double(p2.w), -double(p3.w)};
  const D3 bc = Cross(b, c), ca = Cross(c, a), ab = Cross(a, b);
  // x = (r1 (b x c) + r2 (c x a) + r3 (a x b)) / det, componentwise.
  const D3 num = bc * r.x + ca * r.y + ab * r.z;
  point = ToF(num * (1 / det));
  return 1;
}

bool IntersectThreePlanesVec4f(const TVector4f& p1, const TVector4f& p2, const TVector4f& p3, TVector4f& point) {
  TVec3f p;
  const bool ok = IntersectThreePlanes(p1, p2, p3, p) != 0;
  // w is set to 0, on success and failure alike.
  point = Vec4fFromVec3f(p, 0);
  return ok;
}

// ---------------------------------------------------------------------------
// Frustum

TFrustumPlanes FrustumFromMatrix(const TMat4f& m) {
  // With row vectors, clip component j is the dot product of the point with column j. Each
  // condition such as -w <= x then becomes a plane, here c3 + c0. For the identity matrix the left
  // plane is (1, 0, 0, 1) before scaling, that is x >= -1.
  auto column = [&](int j) { return TVector4f{m[0][j], m[1][j], m[2][j], m[3][j]}; };
  const TVector4f c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
  TFrustumPlanes f{Vec4fAdd(c3, c0), Vec4fSub(c3, c1), Vec4fSub(c3, c0),
                   Vec4fAdd(c3, c1), Vec4fAdd(c3, c2), Vec4fSub(c3, c2)};
  for (int i = 0; i < 6; ++i) PlaneNormalize4(f[i]);
  return f;
}

// Each pass takes one near edge, one far edge and the edge joining them, so four passes cover all
// twelve. Corners must run around each face, in the same order for both.
float FrustumEdgeDistance(const TVec3f& center, const TVec3f nearCorners[4], const TVec3f farCorners[4]) {
  float best = 3.4e38f;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    best = std::fmin(best, DistanceToSegment(center, nearCorners[i], nearCorners[j]));
    best = std::fmin(best, DistanceToSegment(center, farCorners[i], farCorners[j]));
    best = std::fmin(best, DistanceToSegment(center, nearCorners[i], farCorners[i]));
  }
  return best;
}

int32_t SphereFrustumTest(const TVec3f& center, const TRenderContextClippingInfo& clipping, float radius) {
  const TFrustumPlanes& f = clipping.Frustum;
  int outside = 0;
  for (int i = 0; i < 6; ++i) {
    const float s = PointPlaneDistance(f[i], center);
    // A sphere that just touches a plane from outside counts as outside.
    if (s <= -radius) return 0;
    if (s < 0) ++outside;
  }
  if (outside <= 1) return 1;
  // Outside two or more planes: near an edge or a corner, where the planes
  // alone would keep spheres that miss the frustum.
  TVec3f nearC[4], farC[4];
  // Neighbouring entries share a side plane, so consecutive corners are joined by a real frustum
  // edge, as FrustumEdgeDistance requires.
  const TVector4f* sides[4][2] = {
      {&f.pBottom, &f.pLeft}, {&f.pTop, &f.pLeft}, {&f.pTop, &f.pRight}, {&f.pBottom, &f.pRight}};
  for (int i = 0; i < 4; ++i) {
    IntersectThreePlanes(f.pNear, *sides[i][0], *sides[i][1], nearC[i]);
    IntersectThreePlanes(f.pFar, *sides[i][0], *sides[i][1], farC[i]);
  }
  // With radius 1 and a center 0.8 outside two perpendicular planes, neither plane rejects the
  // sphere, but their shared edge is about 1.13 away, so the result is 0 if no other edge is
  // nearer.
  return radius < FrustumEdgeDistance(center, nearC, farC) ? 0 : 1;
}

int32_t SegmentFrustumTest(const TVec3f& a, const TVec3f& b, const TRenderContextClippingInfo& clipping) {
  return SphereFrustumTest(Vec3fScale(Vec3fAdd(a, b), 0.5f), clipping, Vec3fDistance(a, b) * 0.5f);
}

// ---------------------------------------------------------------------------
// Other

bool PointInPolygon(std::span<const float> xs, std::span<const float> ys, float x, float y) {
  if (xs.size() != ys.size()) return false;
  bool inside = false;
  const size_t n = xs.size();
  // j trails i by one and starts at the last vertex, which closes the polygon. With no vertices n
  // - 1 wraps around, but the loop never runs.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    // Each edge includes its lower end and excludes its upper one, so a ray through a vertex is
    // not counted twice where the outline passes through it. Horizontal edges never match, which
    // also keeps the divisor non-zero.
    if (((ys[i] <= y && y < ys[j]) || (ys[j] <= y && y < ys[i])) &&
        x < (double(xs[j]) - xs[i]) * (double(y) - ys[i]) / (double(ys[j]) - ys[i]) + xs[i])
      inside = !inside;
  }
  return inside;
}

// Needs distance > radius; otherwise the root is zero or not a number. For distance 5 and radius
// 3, e = 4 is the tangent length, r = 18 / 8 = 2.25, and the result is sqrt(5.0625 + 9) = 3.75,
// the same as 5 * 3 / 4.
float SphereApparentRadius(float distance, float radius) {
  const double d2 = double(distance) * distance, r2 = double(radius) * radius;
  const double e = std::sqrt(d2 - r2);
  const double r = (d2 + r2 - e * e) / (2 * e);
  return static_cast<float>(std::sqrt(r * r + r2));
}

}  // namespace engine
