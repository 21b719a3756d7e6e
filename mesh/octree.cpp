/*
 * Builds a tree of nested boxes over a triangle list and answers ray and moving-sphere queries
 * from it. Build copies the triangles, splits the root box down to the wanted depth, and then
 * lists each triangle in the leaves it touches, so the leaves must exist before the sorting
 * starts. A query first walks the tree with a cheap box test, which collects leaves in ResultList,
 * and then runs the exact test on the triangles those leaves list, keeping the nearest hit.
 * Sorting and both queries refill that same ResultList, so the leaves one walk found are gone once
 * the next begins.
 */
#include "mesh/octree.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"

namespace engine {

namespace {

// Per-axis half of a child box: false lower (min..mid), true upper (mid..max).
struct Octant {
  bool x, y, z;
};
// The index here is the child's place in ChildArray, so this order also sets the order in which
// walks visit leaves and thus which of two equally near hits is met first.
constexpr Octant kOctants[8] = {{false, true, true},  {true, true, true},  {false, true, false},  {true, true, false},
                                {false, false, true}, {true, false, true}, {false, false, false}, {true, false, false}};

// Signed distances below this count as "on the plane" in the triangle test.
constexpr float kTriEpsilon = 1e-6f;

TVector4f Point4(const TVec3f& v) { return {v.x, v.y, v.z, 1}; }
TVector4f Dir4(const TVec3f& v) { return {v.x, v.y, v.z, 0}; }

// ---------------------------------------------------------------------------
// Moller's triangle-triangle test

// Projection axes of the coplanar test: the plane where the normal is largest.
struct Axes2 {
  int i0, i1;
};

// Dropping the axis where the normal is largest keeps the projected triangle from collapsing to a
// line. For n = (0, 0, 5) the result is {0, 1}: x and y stay. On a full tie such as (1, 1, 1) y is
// dropped.
Axes2 ProjectionAxes(const TVec3f& n) {
  const float a0 = std::fabs(n.x), a1 = std::fabs(n.y), a2 = std::fabs(n.z);
  if (a0 > a1) return a0 > a2 ? Axes2{1, 2} : Axes2{0, 1};
  return a2 > a1 ? Axes2{0, 1} : Axes2{0, 2};
}

// Does the edge v0 + t*(ax, ay) cross the edge u0-u1 (in the projection)?
bool EdgeEdge(const TVec3f& v0, float ax, float ay, const TVec3f& u0, const TVec3f& u1, Axes2 p) {
  const float bx = u0[p.i0] - u1[p.i0], by = u0[p.i1] - u1[p.i1];
  const float cx = v0[p.i0] - u0[p.i0], cy = v0[p.i1] - u0[p.i1];
  // The crossing lies at t = d / f on the first edge and at e / f on the second; comparing d and e
  // with 0 and f checks both for 0..1 without dividing. For v0 = (0, 0), a = (2, 0), u0 = (1, -1),
  // u1 = (1, 1): f = 4, d = 2, e = 2, so the edges cross at the middle of both.
  const float f = ay * bx - ax * by, d = by * cx - bx * cy;
  if ((f > 0 && d >= 0 && d <= f) || (f < 0 && d <= 0 && d >= f)) {
    const float e = ax * cy - ay * cx;
    if (f > 0) return e >= 0 && e <= f;
    return e <= 0 && e >= f;
  }
  // Parallel or zero-length edges give f = 0 and end up here.
  return false;
}

bool EdgeAgainstTriEdges(const TVec3f& v0, const TVec3f& v1, const TVec3f& u0, const TVec3f& u1, const TVec3f& u2,
                         Axes2 p) {
  const float ax = v1[p.i0] - v0[p.i0], ay = v1[p.i1] - v0[p.i1];
  return EdgeEdge(v0, ax, ay, u0, u1, p) || EdgeEdge(v0, ax, ay, u1, u2, p) || EdgeEdge(v0, ax, ay, u2, u0, p);
}

bool PointInTri2(const TVec3f& v, const TVec3f& u0, const TVec3f& u1, const TVec3f& u2, Axes2 p) {
  auto side = [&](const TVec3f& s, const TVec3f& e) {
    // Line equation of the edge s-e; its sign tells on which side of the edge v lies.
    const float a = e[p.i1] - s[p.i1], b = -(e[p.i0] - s[p.i0]);
    const float c = -a * s[p.i0] - b * s[p.i1];
    return a * v[p.i0] + b * v[p.i1] + c;
  };
  const float d0 = side(u0, u1), d1 = side(u1, u2), d2 = side(u2, u0);
  // Equal signs on all three edges mean inside, whichever way the triangle winds. A point exactly
  // on an edge gives a zero product and is not inside.
  return d0 * d1 > 0 && d0 * d2 > 0;
}

bool CoplanarTriTri(const TVec3f& n, const TVec3f& v0, const TVec3f& v1, const TVec3f& v2, const TVec3f& u0,
                    const TVec3f& u1, const TVec3f& u2) {
  const Axes2 p = ProjectionAxes(n);
  if (EdgeAgainstTriEdges(v0, v1, u0, u1, u2, p) || EdgeAgainstTriEdges(v1, v2, u0, u1, u2, p) ||
      EdgeAgainstTriEdges(v2, v0, u0, u1, u2, p))
    return true;
  // With no edges crossing, the triangles are either apart or one holds the other whole, so a
  // single corner of each is enough to test.
  return PointInTri2(v0, u0, u1, u2, p) || PointInTri2(u0, v0, v1, v2, p);
}

// The interval where a triangle (projected corners vv*, plane distances d*)
// crosses the line of the two planes. False when the triangle is coplanar.
bool ComputeInterval(float vv0, float vv1, float vv2, float d0, float d1, float d2, float& i0, float& i1) {
  // The first corner passed must be the one alone on its side of the plane, or off the plane when
  // the others are not; that keeps both divisors from being zero. With corners 0, 4, 4 and
  // distances 1, -1, -3 the ends are 0 + 4 * 1/2 = 2 and 0 + 4 * 1/4 = 1, so they can come out in
  // descending order.
  auto isect = [&](float a0, float a1, float a2, float e0, float e1, float e2) {
    i0 = a0 + (a1 - a0) * e0 / (e0 - e1);
    i1 = a0 + (a2 - a0) * e0 / (e0 - e2);
  };
  // The caller must already have ruled out three distances of the same sign: here a matching pair
  // means that the remaining corner is the lone one.
  if (d0 * d1 > 0)
    isect(vv2, vv0, vv1, d2, d0, d1);
  else if (d0 * d2 > 0)
    isect(vv1, vv0, vv2, d1, d0, d2);
  else if (d1 * d2 > 0 || d0 != 0)
    isect(vv0, vv1, vv2, d0, d1, d2);
  else if (d1 != 0)
    isect(vv1, vv0, vv2, d1, d0, d2);
  else if (d2 != 0)
    isect(vv2, vv0, vv1, d2, d0, d1);
  else
    return false;
  return true;
}

// Rounding noise around zero would otherwise give a corner lying on the plane a random side. The
// distances passed in are scaled by the length of an unnormalised normal, which is twice the
// triangle's area.
float SnapToZero(float d) { return std::fabs(d) < kTriEpsilon ? 0.0f : d; }

// ---------------------------------------------------------------------------
// Sphere-sweep helpers

// The angles seen from p between the corners add up to a full turn when p
// lies inside the triangle.
bool PointInTriangleByAngles(const TVec3f& p, const TVec3f& a, const TVec3f& b, const TVec3f& c) {
  const TVec3f va = Vec3fNormalize(Vec3fSub(a, p)), vb = Vec3fNormalize(Vec3fSub(b, p)),
               vc = Vec3fNormalize(Vec3fSub(c, p));
  auto angle = [](const TVec3f& u, const TVec3f& v) {
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN,
    // hence the clamp.
    return std::acos(std::fmax(-1.0, std::fmin(1.0, double(Vec3fDot(u, v)))));
  };
  const double total = angle(va, vb) + angle(vb, vc) + angle(vc, va);
  // At the centre of an equilateral triangle the angles are 3 x 120 degrees, a full turn; outside
  // the triangle or off its plane the sum falls short. The tolerance is in radians.
  return std::fabs(total - 2 * std::numbers::pi) < 0.005;
}

TVec3f ClosestOnSegment(const TVec3f& a, const TVec3f& b, const TVec3f& p) {
  const TVec3f ab = Vec3fSub(b, a);
  const float len = Vec3fLength(ab);
  // A segment of no length has no direction, and 1 / len would divide by zero.
  if (len == 0) return a;
  const TVec3f dir = Vec3fScale(ab, 1 / len);
  // As dir has unit length, t is the distance from a along the segment: for a = (0, 0, 0), b = (4,
  // 0, 0), p = (1, 3, 0) it is 1, and the result is (1, 0, 0).
  const float t = Vec3fDot(Vec3fSub(p, a), dir);
  if (t < 0) return a;
  if (t > len) return b;
  return Vec3fAddScaled(a, dir, t);
}

// The a-b point wins over the b-c point on equal distance; the c-a point
// only when strictly nearer than both.
TVec3f ClosestOnTriangleEdges(const TVec3f& a, const TVec3f& b, const TVec3f& c, const TVec3f& p) {
  const TVec3f rab = ClosestOnSegment(a, b, p), rbc = ClosestOnSegment(b, c, p), rca = ClosestOnSegment(c, a, p);
  const float dab = Vec3fSqrDistance(p, rab), dbc = Vec3fSqrDistance(p, rbc), dca = Vec3fSqrDistance(p, rca);
  TVec3f best = rab;
  float bestD = dab;
  if (dbc < bestD) best = rbc, bestD = dbc;
  if (dca < bestD) best = rca;
  return best;
}

}  // namespace

// ---------------------------------------------------------------------------
// Public tests

bool PointInBox(const TVec3f& p, const TVec3f& min, const TVec3f& max) {
  // Both bounds are inclusive, so a point on a face shared by two boxes is in both.
  return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
}

bool SphereTouchesBox(const TVec3f& center, float radius, const TVec3f& min, const TVec3f& max) {
  // Sums the squared gap per axis between the centre and the box; an axis on which the centre is
  // within the box adds nothing. A centre at (3, 0.5, 0.5) and a box from 0 to 1 give 4, so a
  // radius of 2 just touches.
  double d2 = 0;
  for (int i = 0; i < 3; ++i) {
    double d = 0;
    if (center[i] < min[i])
      d = double(min[i]) - center[i];
    else if (center[i] > max[i])
      d = double(center[i]) - max[i];
    d2 += d * d;
  }
  return d2 <= double(radius) * radius;
}

bool RayHitsBox(const TVec3f& min, const TVec3f& max, const TVec3f& start, const TVec3f& direction, TVec3f* hit) {
  enum { kLeft, kRight, kMiddle };
  int quadrant[3];
  float candidate[3] = {0, 0, 0};
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    if (start[i] < min[i]) {
      quadrant[i] = kLeft, candidate[i] = min[i], inside = false;
    } else if (start[i] > max[i]) {
      quadrant[i] = kRight, candidate[i] = max[i], inside = false;
    } else {
      quadrant[i] = kMiddle;
    }
  }
  if (inside) {
    if (hit) *hit = start;
    return true;
  }
  // Ray parameter at which each candidate plane is reached; -1 marks an axis that needs no plane
  // or cannot reach it. For a box from 0 to 1, start (-1, 0.5, 0.5) and direction (2, 0, 0), x
  // gives (0 + 1) / 2 = 0.5 and the entry point is (0, 0.5, 0.5).
  float maxT[3];
  for (int i = 0; i < 3; ++i)
    maxT[i] = (quadrant[i] != kMiddle && direction[i] != 0) ? (candidate[i] - start[i]) / direction[i] : -1.0f;
  int plane = 0;
  // The ray is inside the box only after passing the last of its candidate planes, so the largest
  // parameter is the entry.
  for (int i = 1; i < 3; ++i)
    if (maxT[plane] < maxT[i]) plane = i;
  if (maxT[plane] < 0) return false;
  TVec3f point;
  for (int i = 0; i < 3; ++i) {
    if (i == plane) {
      // Taken from the box itself, so the entry point lies exactly on the face, free of rounding.
      point[i] = candidate[i];
    } else {
      point[i] = start[i] + maxT[plane] * direction[i];
      if (point[i] < min[i] || point[i] > max[i]) return false;
    }
  }
  if (hit) *hit = point;
  return true;
}

bool TrianglesIntersect(const TVec3f& v0, const TVec3f& v1, const TVec3f& v2, const TVec3f& u0, const TVec3f& u1,
                        const TVec3f& u2) {
  // Plane of the first triangle; the second's corners against it.
  const TVec3f n1 = Vec3fCross(Vec3fSub(v1, v0), Vec3fSub(v2, v0));
  const float e1 = -Vec3fDot(n1, v0);
  const float du0 = SnapToZero(Vec3fDot(n1, u0) + e1), du1 = SnapToZero(Vec3fDot(n1, u1) + e1),
              du2 = SnapToZero(Vec3fDot(n1, u2) + e1);
  // All corners strictly on one side of the other triangle's plane: no contact is possible. A zero
  // distance does not reject.
  if (du0 * du1 > 0 && du0 * du2 > 0) return false;
  // And the other way round.
  const TVec3f n2 = Vec3fCross(Vec3fSub(u1, u0), Vec3fSub(u2, u0));
  const float e2 = -Vec3fDot(n2, u0);
  const float dv0 = SnapToZero(Vec3fDot(n2, v0) + e2), dv1 = SnapToZero(Vec3fDot(n2, v1) + e2),
              dv2 = SnapToZero(Vec3fDot(n2, v2) + e2);
  if (dv0 * dv1 > 0 && dv0 * dv2 > 0) return false;
  // Project onto the largest axis of the line where the planes meet.
  const TVec3f d = Vec3fCross(n1, n2);
  // One coordinate can stand in for the position along the line, because it keeps the order of
  // points on it; the largest component of the direction loses the least precision.
  int index = 0;
  float best = std::fabs(d.x);
  if (std::fabs(d.y) > best) best = std::fabs(d.y), index = 1;
  if (std::fabs(d.z) > best) index = 2;
  float a0, a1, b0, b1;
  if (!ComputeInterval(v0[index], v1[index], v2[index], dv0, dv1, dv2, a0, a1))
    return CoplanarTriTri(n1, v0, v1, v2, u0, u1, u2);
  if (!ComputeInterval(u0[index], u1[index], u2[index], du0, du1, du2, b0, b1))
    return CoplanarTriTri(n1, v0, v1, v2, u0, u1, u2);
  if (a0 > a1) std::swap(a0, a1);
  if (b0 > b1) std::swap(b0, b1);
  // Intervals that share just an end point count as meeting.
  return !(a1 < b0 || b1 < a0);
}

// ---------------------------------------------------------------------------
// TOctree

TOctree::~TOctree() { Clear(); }

void TOctree::Clear() {
  // Children go before their parents; the depth is small, so the nested
  // unique_ptr release does not recurse deeply.
  RootNode.reset();
  TriangleList.SetCapacity(0);  // count and storage both go
  // These are plain pointers into the nodes just released, so they must not outlive them.
  ResultList.clear();
  NodeCount = TriCount = PlacedTriCount = 0;
}

void TOctree::Build(const TVec3f& minExtent, const TVec3f& maxExtent, int32_t depth,
                    const TAffineVectorList& triangles) {
  // This empties TriangleList before the copy below, so the triangles passed in must not be the
  // tree's own list.
  Clear();
  WorldMinExtent = minExtent;
  WorldMaxExtent = maxExtent;
  TriangleList.Assign(&triangles);
  TriCount = TriangleList.Count() / 3;
  RootNode = std::make_unique<TOctreeNode>();
  RootNode->MinExtent = minExtent;
  RootNode->MaxExtent = maxExtent;
  NodeCount = 0;
  MaxDepth = depth < 0 ? 0 : depth;
  Subdivide(*RootNode, 0);
  SortTriangles();
}

void TOctree::Subdivide(TOctreeNode& node, int32_t depth) {
  if (depth >= MaxDepth) return;
  const TVec3f& lo = node.MinExtent;
  const TVec3f& hi = node.MaxExtent;
  // Halving before adding keeps the sum of two very large extents from overflowing.
  const TVec3f mid = {lo.x / 2 + hi.x / 2, lo.y / 2 + hi.y / 2, lo.z / 2 + hi.z / 2};
  for (int i = 0; i < 8; ++i) {
    auto child = std::make_unique<TOctreeNode>();
    const Octant o = kOctants[i];
    child->MinExtent = {o.x ? mid.x : lo.x, o.y ? mid.y : lo.y, o.z ? mid.z : lo.z};
    child->MaxExtent = {o.x ? hi.x : mid.x, o.y ? hi.y : mid.y, o.z ? hi.z : mid.z};
    node.ChildArray[i] = std::move(child);
  }
  // The root is not counted: depth 2 gives 8 + 64 = 72.
  NodeCount += 8;
  for (auto& child : node.ChildArray) Subdivide(*child, depth + 1);
}

void TOctree::SortTriangles() {
  for (int32_t t = 0; t < TriCount; ++t) {
    const int32_t k = 3 * t;
    LeavesTouchingTriangle(RootNode.get(), TriangleList[k], TriangleList[k + 1], TriangleList[k + 2]);
    // A triangle touching no leaf, such as one wholly outside the root box, is left out, and no
    // query will find it.
    if (ResultList.empty()) continue;
    for (TOctreeNode* leaf : ResultList) leaf->TriArray.push_back(k);
    ++PlacedTriCount;
  }
  ResultList.clear();
}

namespace {

// Does the triangle cross one of the box's faces (each split in two)?
bool TriangleCrossesBoxFaces(const TVec3f& a, const TVec3f& b, const TVec3f& c, const TVec3f& lo, const TVec3f& hi) {
  for (int axis = 0; axis < 3; ++axis) {
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    for (int side = 0; side < 2; ++side) {
      const float w = side ? hi[axis] : lo[axis];
      TVec3f q[4];
      // The corners run round the face (low-low, high-low, high-high, low-high), so the triangles
      // 0-1-2 and 0-2-3 share a diagonal and cover it together.
      for (int k = 0; k < 4; ++k) {
        q[k][axis] = w;
        q[k][i] = (k == 1 || k == 2) ? hi[i] : lo[i];
        q[k][j] = (k >= 2) ? hi[j] : lo[j];
      }
      if (TrianglesIntersect(a, b, c, q[0], q[1], q[2]) || TrianglesIntersect(a, b, c, q[0], q[2], q[3])) return true;
    }
  }
  return false;
}

// Depth-first walk: leaves that pass the test go to the result list.
template <class Test>
void Walk(TOctreeNode* node, std::vector<TOctreeNode*>& out, const Test& touches) {
  // Children lie within their parent's box, so a failed test rules out the whole branch. A null
  // root leaves the list empty, which the queries report as no hit.
  if (!node || !touches(*node)) return;
  if (node->IsLeaf()) {
    out.push_back(node);
    return;
  }
  for (auto& child : node->ChildArray) Walk(child.get(), out, touches);
}

}  // namespace

void TOctree::LeavesTouchingTriangle(TOctreeNode* node, const TVec3f& a, const TVec3f& b, const TVec3f& c) {
  ResultList.clear();
  // The face test finds triangles passing through the box; the corner tests are needed for one
  // lying wholly inside, which crosses no face.
  Walk(node, ResultList, [&](const TOctreeNode& n) {
    return TriangleCrossesBoxFaces(a, b, c, n.MinExtent, n.MaxExtent) || PointInBox(a, n.MinExtent, n.MaxExtent) ||
           PointInBox(b, n.MinExtent, n.MaxExtent) || PointInBox(c, n.MinExtent, n.MaxExtent);
  });
}

void TOctree::LeavesOnRay(TOctreeNode* node, const TVec3f& start, const TVec3f& direction) {
  ResultList.clear();
  Walk(node, ResultList, [&](const TOctreeNode& n) { return RayHitsBox(n.MinExtent, n.MaxExtent, start, direction); });
}

void TOctree::LeavesInSphere(TOctreeNode* node, const TVec3f& center, float radius) {
  ResultList.clear();
  Walk(node, ResultList,
       [&](const TOctreeNode& n) { return SphereTouchesBox(center, radius, n.MinExtent, n.MaxExtent); });
}

bool TOctree::CastRay(const TVector4f& rayStart, const TVector4f& rayVector, TVector4f* hitPoint, TVector4f* hitNormal,
                      TOctreeTriangleInfo* triangleInfo) {
  LeavesOnRay(RootNode.get(), rayStart.xyz(), rayVector.xyz());
  if (ResultList.empty()) return false;
  const TVector4f start = Point4(rayStart.xyz()), dir = Dir4(rayVector.xyz());
  float best = std::numeric_limits<float>::infinity();
  bool found = false;
  // Leaves come in child order, not in order along the ray, so a hit in one leaf does not end the
  // search.
  for (TOctreeNode* leaf : ResultList) {
    for (int32_t k : leaf->TriArray) {
      const TVec3f& a = TriangleList[k];
      const TVec3f& b = TriangleList[k + 1];
      const TVec3f& c = TriangleList[k + 2];
      TVector4f hit, normal;
      if (!RayTriangleIntersect(start, dir, a, b, c, &hit, &normal)) continue;
      const float d = Vec3fSqrDistanceXYZ(start, hit);
      // Strictly nearer only, so the same triangle met again through another leaf changes nothing;
      // a NaN distance is rejected too.
      if (!(d < best)) continue;
      best = d;
      found = true;
      if (hitPoint) *hitPoint = hit;
      if (hitNormal) *hitNormal = normal;
      if (triangleInfo) *triangleInfo = {k, {a, b, c}};
    }
  }
  return found;
}

bool TOctree::SweepSphere(const TVector4f& rayStart, const TVector4f& rayVector, float velocity, float radius,
                          TVector4f* contactPoint, TVector4f* contactNormal) {
  const TVec3f start = rayStart.xyz(), motion = rayVector.xyz();
  if (velocity == 0 || Vec3fSqrLength(motion) == 0) return false;
  // Radius around the start that covers whatever the sphere can touch on its way, plus a little
  // slack. Velocity 2 and radius 1 give 3.05, while limit becomes 2.05 squared because distances
  // below are compared squared.
  const float reach = velocity + radius + 0.05f;
  const float limit = (velocity + 0.05f) * (velocity + 0.05f);
  const float r2 = radius * radius;
  LeavesInSphere(RootNode.get(), start, reach);
  if (ResultList.empty()) return false;
  const TVec3f unitMotion = Vec3fNormalize(motion);
  const TVector4f start4 = Point4(start), motion4 = Dir4(motion);
  // Unit direction against the motion: contacts are traced back from the
  // triangle to the sphere at its start.
  const TVector4f back = Dir4(Vec3fNegate(unitMotion));
  bool result = false;
  float best = std::numeric_limits<float>::infinity();
  for (TOctreeNode* leaf : ResultList) {
    for (int32_t k : leaf->TriArray) {
      const TVec3f& a = TriangleList[k];
      const TVec3f& b = TriangleList[k + 1];
      const TVec3f& c = TriangleList[k + 2];
      TVec3f n = Vec3fTriangleNormal(a, b, c);
      if (Vec3fDot(n, motion) > 0) continue;  // faces away from the motion
      // From here on n has the length of the radius, so start - n is the point of the sphere
      // nearest to a plane it is in front of.
      n = Vec3fScale(n, radius);
      // Foot of the start on the triangle's plane.
      TVector4f foot;
      if (!RayPlaneIntersect(start4, Dir4(Vec3fNegate(n)), Point4(a), Dir4(n), &foot)) continue;
      TVec3f p = foot.xyz();
      float d = Vec3fSqrDistance(start, p);
      TVec3f q;
      TVector4f normal = Dir4(n);
      bool onFace = false;
      if (d > r2) {
        // The sphere is clear of the plane: follow its nearest point along
        // the motion; hitting the triangle's face is the contact.
        const TVector4f s = Point4(Vec3fSub(start, n));
        TVector4f planeHit, triHit, triNormal;
        if (RayPlaneIntersect(s, motion4, Point4(a), Dir4(n), &planeHit)) p = planeHit.xyz();
        if (RayTriangleIntersect(s, motion4, a, b, c, &triHit, &triNormal)) {
          q = triHit.xyz();
          normal = triNormal;
          // The sphere moves without turning, so the path of this surface point is as long as that
          // of the centre.
          d = Vec3fSqrDistanceXYZ(s, triHit);
          onFace = true;
        }
      }
      if (!onFace) {
        // The face was not hit, so the contact candidate is p itself or, when p is outside the
        // triangle, the nearest point on its edges.
        q = PointInTriangleByAngles(p, a, b, c) ? p : ClosestOnTriangleEdges(a, b, c, p);
        if (Vec3fSqrDistance(q, start) > r2) {
          TVector4f i1, i2;
          // Going back from q to the sphere at its start gives the travel before contact. With
          // radius 1 at the origin, motion along +x and q = (5, 0, 0), the near crossing is (1, 0,
          // 0), so d = 16, a travel of 4. No crossing means the sphere passes q by.
          if (RaySphereIntersect(Point4(q), back, start4, radius, i1, i2) == 0) continue;
          d = Vec3fSqrDistanceXYZ(q, i1);
        } else {
          // The point is already within the sphere at its start, so contact needs no travel.
          d = 0;
        }
      }
      if (d > limit) continue;
      result = true;
      if (d < best) {
        best = d;
        if (contactPoint) *contactPoint = Point4(q);
        if (contactNormal) *contactNormal = normal;
        // Nothing can be nearer than zero travel, so the remaining triangles need no test.
        if (best == 0) return true;
      }
    }
  }
  return result;
}

}  // namespace engine
