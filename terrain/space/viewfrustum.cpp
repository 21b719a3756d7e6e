// Sections: quad routines | enclosing quad | TXViewFrustum
#include "terrain/space/viewfrustum.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"

namespace engine {

namespace {

// Two ground points closer than tol in x and in z.
bool SameGroundPoint(const TVec3f& a, const TVec3f& b, float tol) {
  return std::fabs(a.x - b.x) < tol && std::fabs(a.z - b.z) < tol;
}

TVec3f GroundPoint(float x, float z) { return {x, 0, z}; }

// Two-dimensional cross product of (b - a) and (p - a) in the x-z plane.
float CrossXZ(const TVec3f& a, const TVec3f& b, float px, float pz) {
  return (b.x - a.x) * (pz - a.z) - (b.z - a.z) * (px - a.x);
}

bool SegmentsCrossXZ(const TVec3f& p, const TVec3f& q, const TVec3f& r, const TVec3f& s) {
  float x, z;
  return SegmentIntersect2D(x, z, p.x, p.z, q.x, q.z, r.x, r.z, s.x, s.z);
}

}  // namespace

// ---------------------------------------------------------------------------
// Quad routines

bool QuadIsEmpty(const TQuadCorners& quad) {
  for (const TVec3f& c : quad)
    if (!SameGroundPoint(c, NullVector, 1e-5f)) return false;
  return true;
}

void QuadBounds(const TQuadCorners& quad, TVec3f& min, TVec3f& max) {
  min = {GroundDistanceStart, GroundDistanceStart, GroundDistanceStart};
  max = {-GroundDistanceStart, -GroundDistanceStart, -GroundDistanceStart};
  for (const TVec3f& c : quad)
    for (int k = 0; k < 3; ++k) {
      min[k] = std::min(min[k], c[k]);
      max[k] = std::max(max[k], c[k]);
    }
}

bool IsCentredRectangle(const TQuadCorners& quad) {
  for (size_t i = 0; i < 4; ++i) {
    const TVec3f &p = quad[i], &q = quad[(i + 1) % 4];
    bool sameX = std::fabs(std::fabs(p.x) - std::fabs(q.x)) < 1e-4f;
    bool sameZ = std::fabs(std::fabs(p.z) - std::fabs(q.z)) < 1e-4f;
    if (!sameX && !sameZ) return false;
  }
  return true;
}

int32_t SignWithDeadZone(float v) {
  if (std::fabs(v) < 0.001f) return 0;
  return v < 0 ? -1 : 1;
}

bool PointInQuad(const TQuadCorners& quad, float x, float z) {
  int32_t side = 0;
  for (size_t i = 0; i < 4; ++i) {
    int32_t s = SignWithDeadZone(CrossXZ(quad[i], quad[(i + 1) % 4], x, z));
    if (s == 0) continue;
    if (side == 0)
      side = s;
    else if (s != side)
      return false;
  }
  return true;
}

bool SectorInQuad(const TQuadCorners& quad, bool& full, float minX, float maxX, float minY, float maxY) {
  const TQuadCorners rect = {GroundPoint(minX, minY), GroundPoint(minX, maxY), GroundPoint(maxX, maxY),
                             GroundPoint(maxX, minY)};
  int inside = 0;
  for (const TVec3f& r : rect) inside += PointInQuad(quad, r.x, r.z);
  full = inside == 4;
  if (full) return true;
  if (inside > 0) return true;
  for (const TVec3f& c : quad)
    if (c.x >= minX && c.x <= maxX && c.z >= minY && c.z <= maxY) return true;
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = 0; j < 4; ++j)
      if (SegmentsCrossXZ(quad[i], quad[(i + 1) % 4], rect[j], rect[(j + 1) % 4])) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Enclosing quad
//
// Each side of the result lies on a line through corners of a and b (a's
// side, b's side or one of the two mixed pairs); a line qualifies when it
// supports both quads, i.e. nothing of either crosses it. The first
// combination of one line per side whose quad, grown by 2 %, contains both
// is the answer.

namespace {

struct Candidate {
  TVec3f p, q;  // the line through p and q
};

// A quad readied for many point tests: PointInQuadXZ sorts the corners and
// measures the area on every call; here that is done once. Answers are
// those of PointInQuadXZ and TwoQuadsInsideQuad.
struct PreparedQuad {
  explicit PreparedQuad(const TQuadCorners& q) : quad(q) {
    for (size_t i = 0; i < 4; ++i) flat[i] = sorted[i] = GroundPoint(q[i].x, q[i].z);
    QuadSortCorners(sorted[0], sorted[1], sorted[2], sorted[3]);
    area = QuadAreaXZ(sorted[0], sorted[1], sorted[2], sorted[3]);
  }
  // PointInQuadXZ: 2 on a corner, 1 inside or on a side, else 0.
  int32_t Test(float x, float z) const {
    const TVec3f p = GroundPoint(x, z);
    for (const TVec3f& corner : flat)
      if (Vec3fEquals(p, corner)) return 2;
    const float sum = QuadPointAreaSum(sorted[0], sorted[1], sorted[2], sorted[3], x, z);
    return std::fabs(area - sum) / area < 0.0001f ? 1 : 0;
  }
  // TwoQuadsInsideQuad's test of one point: in the quad or next to a corner.
  bool Holds(const TVec3f& p) const {
    if (Test(p.x, p.z) != 0) return true;
    for (const TVec3f& k : quad)
      if (std::fabs(p.x - k.x) < 1e-5f && std::fabs(p.z - k.z) < 1e-5f) return true;
    return false;
  }
  bool HoldsAll(const TQuadCorners& points) const {
    for (const TVec3f& p : points)
      if (!Holds(p)) return false;
    return true;
  }
  TQuadCorners quad;
  std::array<TVec3f, 4> flat, sorted;
  float area = 0;
};

// Every corner of inner lies in outer, on its sides or next to one of its
// corners.
bool Contains(const PreparedQuad& outer, const TQuadCorners& inner) { return outer.HoldsAll(inner); }

// Nothing of a or b crosses the line of c (crossings at a segment's end or
// at one of c's own points do not count), and neither point of c lies
// inside a or b or on their sides (a corner does not count).
bool Supports(const Candidate& c, const PreparedQuad& pa, const PreparedQuad& pb) {
  const TQuadCorners &a = pa.quad, &b = pb.quad;
  auto crosses = [&c](const TVec3f& s, const TVec3f& t) {
    float x, z;
    if (LineMissesSegment2D(x, z, c.p.x, c.p.z, c.q.x, c.q.z, s.x, s.z, t.x, t.z)) return false;
    const TVec3f at = GroundPoint(x, z);
    return !SameGroundPoint(at, c.p, 1e-4f) && !SameGroundPoint(at, c.q, 1e-4f);
  };
  for (const TVec3f& s : a)
    for (const TVec3f& t : b)
      if (crosses(s, t)) return false;
  for (const TQuadCorners* quad : {&a, &b})
    for (size_t i = 0; i < 4; ++i)
      if (crosses((*quad)[i], (*quad)[(i + 1) % 4])) return false;
  for (const TVec3f* point : {&c.p, &c.q})
    if (pa.Test(point->x, point->z) == 1 || pb.Test(point->x, point->z) == 1) return false;
  return true;
}

// The candidate lines of one side, at most four, in trial order: kept in
// place, since the frustum fitting encloses several quads every frame.
struct SideLines {
  std::array<Candidate, 4> lines;
  size_t count = 0;
  const Candidate* begin() const { return lines.data(); }
  const Candidate* end() const { return lines.data() + count; }
  void Add(const Candidate& c) { lines[count++] = c; }
};

// The candidate lines of side (i, j) that support both quads; all four
// pairings when none does.
SideLines SideCandidates(const PreparedQuad& pa, const PreparedQuad& pb, size_t i, size_t j) {
  const TQuadCorners &a = pa.quad, &b = pb.quad;
  auto spread = [](const TVec3f& at, const TVec3f& u, const TVec3f& v) {
    const TVec3f d = Vec3fScale(Vec3fSub(u, v), 0.003f);
    return Candidate{Vec3fAdd(at, d), Vec3fSub(at, d)};
  };
  SideLines all;
  all.Add(SameGroundPoint(a[i], a[j], 1e-5f) ? spread(a[i], b[i], b[j]) : Candidate{a[i], a[j]});
  if (!SameGroundPoint(a[i], b[j], 1e-5f)) all.Add({a[i], b[j]});
  if (!SameGroundPoint(b[i], a[j], 1e-5f)) all.Add({b[i], a[j]});
  all.Add(SameGroundPoint(b[i], b[j], 1e-5f) ? spread(b[i], a[i], a[j]) : Candidate{b[i], b[j]});
  SideLines good;
  for (const Candidate& c : all)
    if (Supports(c, pa, pb)) good.Add(c);
  if (good.count == 0)
    for (const Candidate& c :
         {Candidate{a[i], a[j]}, Candidate{a[i], b[j]}, Candidate{b[i], a[j]}, Candidate{b[i], b[j]}})
      good.Add(c);
  return good;
}

// Crossing of the two lines into out; out keeps its value when they are
// parallel.
void Meet(const Candidate& u, const Candidate& v, TVec3f& out) {
  float x, z;
  if (LineIntersect2D(x, z, u.p.x, u.p.z, u.q.x, u.q.z, v.p.x, v.p.z, v.q.x, v.q.z)) out = GroundPoint(x, z);
}

bool NearOrigin(const TQuadCorners& q) {
  for (const TVec3f& c : q)
    if (!(std::sqrt(double(c.x) * c.x + double(c.z) * c.z) <= 10000)) return false;
  return true;
}

}  // namespace

void EncloseQuads(const TQuadCorners& a, const TQuadCorners& b, TQuadCorners& out) {
  if (QuadIsEmpty(a)) {
    out = b;
    return;
  }
  if (QuadIsEmpty(b) || QuadEquals(a, b)) {
    out = a;
    return;
  }
  const PreparedQuad pa(a), pb(b);
  if (Contains(pb, a)) {
    out = b;
    return;
  }
  if (Contains(pa, b)) {
    out = a;
    return;
  }
  if (IsCentredRectangle(a) && IsCentredRectangle(b)) {
    TVec3f minA, maxA, minB, maxB;
    QuadBounds(a, minA, maxA);
    QuadBounds(b, minB, maxB);
    const float x0 = std::min(minA.x, minB.x), z0 = std::min(minA.z, minB.z);
    const float x1 = std::max(maxA.x, maxB.x), z1 = std::max(maxA.z, maxB.z);
    out = {GroundPoint(x0, z0), GroundPoint(x0, z1), GroundPoint(x1, z1), GroundPoint(x1, z0)};
    return;
  }
  // Sides (0, 1), (2, 3), (1, 2), (0, 3), in this order.
  const SideLines s01 = SideCandidates(pa, pb, 0, 1), s23 = SideCandidates(pa, pb, 2, 3),
                  s12 = SideCandidates(pa, pb, 1, 2), s03 = SideCandidates(pa, pb, 0, 3);
  // A corner whose lines are parallel in the first combination stays far
  // outside, so that combination fails the containment test.
  const float far = 1e30f;
  TQuadCorners q = {GroundPoint(far, far), GroundPoint(far, far), GroundPoint(far, far), GroundPoint(far, far)};
  for (const Candidate& c01 : s01)
    for (const Candidate& c23 : s23)
      for (const Candidate& c12 : s12)
        for (const Candidate& c03 : s03) {
          Meet(c01, c03, q[0]);
          Meet(c01, c12, q[1]);
          Meet(c23, c12, q[2]);
          Meet(c23, c03, q[3]);
          TQuadCorners grown = q;
          QuadGrowPercent(grown, 2);
          const PreparedQuad holder(grown);
          if (holder.HoldsAll(a) && holder.HoldsAll(b) && NearOrigin(grown)) {
            out = grown;
            return;
          }
        }
  TQuadCorners last = {s23.lines[0].p, s23.lines[0].q, s01.lines[0].p, s01.lines[0].q};
  QuadGrowPercent(last, 2);
  if (!TwoQuadsInsideQuad(a, b, last)) {
    last[0] = a[0];
    last[1] = b[1];
  }
  out = last;
}

// ---------------------------------------------------------------------------
// TXViewFrustum

namespace {

// Edges of the frustum (corner pairs) in the order their cuts are taken.
constexpr int kEdges[12][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 1}, {1, 2},
                               {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
// The same for the shortened frustum.
constexpr int kShortenedEdges[12][2] = {{1, 0}, {5, 4}, {6, 7}, {2, 3}, {1, 5}, {5, 6},
                                        {6, 2}, {2, 1}, {0, 4}, {4, 7}, {7, 3}, {3, 0}};

// The point where the edge p-q crosses the plane: p and q on different
// sides, and the ray from p along q - p meets the plane ahead of p.
bool CutEdge(const TVec3f& p, const TVec3f& q, const TVector4f& plane, TVec3f& hit) {
  const double dp = double(plane.x) * p.x + double(plane.y) * p.y + double(plane.z) * p.z + plane.w;
  const double dq = double(plane.x) * q.x + double(plane.y) * q.y + double(plane.z) * q.z + plane.w;
  if ((dp < 0) == (dq < 0)) return false;
  const double dx = double(q.x) - p.x, dy = double(q.y) - p.y, dz = double(q.z) - p.z;
  const double denom = plane.x * dx + plane.y * dy + plane.z * dz;
  if (std::fabs(denom) < 1e-30) return false;
  const double t = -dp / denom;
  if (t < 0) return false;
  hit = {float(p.x + t * dx), float(p.y + t * dy), float(p.z + t * dz)};
  return true;
}

// The quad of four cut points in cyclic order: the first ordering (i, j, k,
// l) whose diagonals i-k and j-l cross; the all-zero quad for any other
// number of points.
void QuadOfPoints(const TXVector3fList& points, TQuadCorners& quad) {
  quad = {NullVector, NullVector, NullVector, NullVector};
  if (points.Count() != 4) return;
  int order[4] = {0, 1, 2, 3};
  do {
    const TVec3f vi = points.ItemAt(order[0]), vj = points.ItemAt(order[1]), vk = points.ItemAt(order[2]),
                 vl = points.ItemAt(order[3]);
    if (SegmentsCrossXZ(vi, vk, vj, vl)) {
      quad = {GroundPoint(vi.x, vi.z), GroundPoint(vj.x, vj.z), GroundPoint(vk.x, vk.z), GroundPoint(vl.x, vl.z)};
      return;
    }
  } while (std::next_permutation(order, order + 4));
}

}  // namespace

void TXViewFrustum::SetMatrices(const TMat4f& projection, const TMat4f& modelView) {
  const TMat4f m = Mat4fMultiply(modelView, projection);
  auto column = [&m](int j) { return TVector4f{m[0][j], m[1][j], m[2][j], m[3][j]}; };
  const TVector4f c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
  planes_[pRight] = Vec4fSub(c3, c0);
  planes_[pLeft] = Vec4fAdd(c3, c0);
  planes_[pBottom] = Vec4fAdd(c3, c1);
  planes_[pTop] = Vec4fSub(c3, c1);
  planes_[pFar] = Vec4fSub(c3, c2);
  planes_[pNear] = Vec4fAdd(c3, c2);
  ComputeCorners();
}

void TXViewFrustum::ComputeCorners() {
  // Vertical, depth and side plane of each corner.
  static constexpr Plane kCornerPlanes[8][3] = {
      {pTop, pNear, pLeft},    {pTop, pFar, pLeft},    {pTop, pFar, pRight},    {pTop, pNear, pRight},
      {pBottom, pNear, pLeft}, {pBottom, pFar, pLeft}, {pBottom, pFar, pRight}, {pBottom, pNear, pRight}};
  for (size_t i = 0; i < 8; ++i) {
    const Plane* p = kCornerPlanes[i];
    IntersectThreePlanes(planes_[p[0]], planes_[p[1]], planes_[p[2]], corners_[i]);
  }
  static constexpr int kNear[4] = {4, 0, 3, 7}, kFar[4] = {5, 1, 2, 6};
  for (size_t i = 0; i < 4; ++i) {
    const TVec3f& n = corners_[size_t(kNear[i])];
    shortened_[i] = n;
    shortened_[4 + i] = Vec3fAdd(n, Vec3fScale(Vec3fSub(corners_[size_t(kFar[i])], n), ShadowedPart));
  }
}

void TXViewFrustum::CutAndQuad(const std::array<TVec3f, 8>& c, const int (&edges)[12][2], TXVector3fList& points,
                               TQuadCorners& quad) {
  points.Flush();
  const TVector4f plane = CuttingPlane();
  for (const auto& e : edges) {
    TVec3f hit;
    if (CutEdge(c[size_t(e[0])], c[size_t(e[1])], plane, hit) && points.IndexOf(hit) < 0) points.AppendVector(hit);
  }
  QuadOfPoints(points, quad);
}

void TXViewFrustum::GroundQuad(TQuadCorners& quad) {
  ComputeCorners();
  CutAndQuad(corners_, kEdges, cutPoints_, quad);
}

void TXViewFrustum::ShadowedGroundQuad(TQuadCorners& quad) {
  ComputeCorners();
  CutAndQuad(shortened_, kShortenedEdges, shortenedCutPoints_, quad);
}

void TXViewFrustum::ChainGroundQuads(TQuadCorners& quad, const float* heights, int count) {
  ZOffset = heights[0];
  GroundQuad(quad);
  QuadSortCorners(quad[0], quad[1], quad[2], quad[3]);
  for (int i = 1; i < count; ++i) {
    ZOffset = heights[i];
    TQuadCorners footprint;
    GroundQuad(footprint);
    QuadAlignCorners(footprint, quad);
    TQuadCorners merged;
    EncloseQuads(quad, footprint, merged);
    quad = merged;
  }
}

void TXViewFrustum::GroundQuad2(TQuadCorners& quad, float h1, float h2) {
  const float h[] = {h1, h2};
  ChainGroundQuads(quad, h, 2);
}

void TXViewFrustum::GroundQuad3(TQuadCorners& quad, float h1, float h2, float h3) {
  const float h[] = {h1, h2, h3};
  ChainGroundQuads(quad, h, 3);
}

void TXViewFrustum::GroundQuad4(TQuadCorners& quad, float h1, float h2, float h3, float h4) {
  const float h[] = {h1, h2, h3, h4};
  ChainGroundQuads(quad, h, 4);
}

// Of the left corners' heights (C0, C1, C4, C5), one that is neither the
// lowest nor the highest: C0's when it is such, else C4's.
float TXViewFrustum::MiddleCornerHeight() const {
  const float h[4] = {corners_[0].y, corners_[1].y, corners_[4].y, corners_[5].y};
  const float lo = *std::min_element(h, h + 4), hi = *std::max_element(h, h + 4);
  auto middle = [&](float v) { return std::fabs(double(v) - lo) > 1e-10 && std::fabs(double(v) - hi) > 1e-10; };
  return middle(corners_[0].y) ? corners_[0].y : corners_[4].y;
}

// The same among the far ones: C1's, else C5's, else the lower of C4's and
// C0's.
float TXViewFrustum::MiddleFarCornerHeight() const {
  const float h[4] = {corners_[0].y, corners_[1].y, corners_[4].y, corners_[5].y};
  const float lo = *std::min_element(h, h + 4), hi = *std::max_element(h, h + 4);
  auto middle = [&](float v) { return std::fabs(double(v) - lo) > 1e-10 && std::fabs(double(v) - hi) > 1e-10; };
  if (middle(corners_[1].y)) return corners_[1].y;
  if (middle(corners_[5].y)) return corners_[5].y;
  return std::min(corners_[4].y, corners_[0].y);
}

}  // namespace engine
