#include "base/maths/bounds.h"

#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"

namespace engine {
namespace {

// The six faces of the face corner order: their corners, the axis they set
// and whether they take the max (true) or the min value of that axis.
struct FaceRow {
  uint8_t corners[4];
  uint8_t axis;
  bool fromMax;
};
constexpr FaceRow kFaces[6] = {
    {{0, 1, 2, 3}, 0, true},  {{4, 5, 6, 7}, 0, false}, {{0, 4, 7, 3}, 1, true},
    {{1, 5, 6, 2}, 1, false}, {{0, 1, 5, 4}, 2, true},  {{2, 3, 7, 6}, 2, false},
};
static_assert(sizeof(kFaces) / sizeof(kFaces[0]) == 6);

// Per corner and axis: whether the corner's face of that axis takes the max.
struct CornerFaces {
  bool at[8][3];
};
constexpr CornerFaces MakeCornerFaces() {
  CornerFaces table{};
  for (const FaceRow& face : kFaces)
    for (uint8_t c : face.corners) table.at[c][face.axis] = face.fromMax;
  return table;
}
constexpr CornerFaces kCornerFromMax = MakeCornerFaces();

void IncludePoint(TAxisBox& box, const TVec3f& p) {
  for (int i = 0; i < 3; ++i) {
    if (p[i] < box.min[i]) box.min[i] = p[i];
    if (p[i] > box.max[i]) box.max[i] = p[i];
  }
}

// The box around the eight corners of box turned by m (and moved by m's
// translation when translate is set). Each corner's coordinate is the sum
// x m[0][i] + y m[1][i] + z m[2][i] (+ m[3][i]) in that order, as the point
// and direction transforms compute it; the corners share their products
// and the sums of the first two, formed once per axis. The box takes each
// corner in corner order and widens only where it lies strictly beyond,
// as gathering the transformed corners does, so it is the same bit for bit.
template <bool translate>
void TransformBox(TAxisBox& box, const TMat4f& m) {
  const TAxisBox in = box;
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    const float x[2] = {in.min.x * m[0][i], in.max.x * m[0][i]};
    const float y[2] = {in.min.y * m[1][i], in.max.y * m[1][i]};
    const float z[2] = {in.min.z * m[2][i], in.max.z * m[2][i]};
    // Corner k takes max x for bit 4, max y for bit 2 and max z for bit 1.
    const float xy[4] = {x[0] + y[0], x[0] + y[1], x[1] + y[0], x[1] + y[1]};
    float v[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      v[k] = xy[k >> 1] + z[k & 1];
      if constexpr (translate) v[k] = v[k] + m[3][i];
    }
    float low = v[0], high = v[0];
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) {
      if (v[k] < low) low = v[k];
      if (v[k] > high) high = v[k];
    }
    box.min[i] = low;
    box.max[i] = high;
  }
}

}  // namespace

void AxisBoxInclude(TAxisBox& box, const TAxisBox& other) {
  for (int i = 0; i < 3; ++i) {
    if (other.min[i] < box.min[i]) box.min[i] = other.min[i];
    if (other.max[i] > box.max[i]) box.max[i] = other.max[i];
  }
}

void AxisBoxIncludePoint(TAxisBox& box, const TVec3f& p) { IncludePoint(box, p); }

TAxisBox AxisBoxFromHalfExtents(const TVec3f& e) {
  const TVec3f m{std::fabs(e.x), std::fabs(e.y), std::fabs(e.z)};
  return {Vec3fNegate(m), m};
}

TAxisBox AxisBoxFromCorners(const TAxisBoxCornersHmg& corners) {
  TAxisBox box{corners[0].xyz(), corners[0].xyz()};
  for (int k = 1; k < 8; ++k) IncludePoint(box, corners[k].xyz());
  return box;
}

TAxisBox BoundingSphereToAxisBox(const TBoundingSphere& sphere) {
  return {Vec3fSubScalar(sphere.center, sphere.radius), Vec3fAddScalar(sphere.center, sphere.radius)};
}

void AxisBoxOffset(TAxisBox& box, const TVector4f& v) { AxisBoxOffsetAffine(box, v.xyz()); }

void AxisBoxOffsetAffine(TAxisBox& box, const TVec3f& v) {
  Vec3fAddInPlace(box.min, v);
  Vec3fAddInPlace(box.max, v);
}

void AxisBoxScale(TAxisBox& box, const TVec3f& s) {
  Vec3fMulInPlace(box.min, s);
  Vec3fMulInPlace(box.max, s);
}

void AxisBoxTransform(TAxisBox& box, const TMat4f& m) { TransformBox<true>(box, m); }

void AxisBoxTransformDirections(TAxisBox& box, const TMat4f& m) { TransformBox<false>(box, m); }

void AxisBoxToCorners(const TAxisBox& box, TAxisBoxCorners& corners) {
  for (int k = 0; k < 8; ++k)
    corners[k] = {(k & 4) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y, (k & 1) ? box.max.z : box.min.z};
}

void AxisBoxToCornersHmg(const TAxisBox& box, TAxisBoxCornersHmg& corners) {
  // Every corner lies on one face of each axis: the faces' values, written
  // corner by corner.
  for (int c = 0; c < 8; ++c) {
    const bool* fromMax = kCornerFromMax.at[c];
    corners[c] = {fromMax[0] ? box.max.x : box.min.x, fromMax[1] ? box.max.y : box.min.y,
                  fromMax[2] ? box.max.z : box.min.z, 1};
  }
}

void BoxCornersFromHalfExtents(const TVec3f& e, TAxisBoxCornersHmg& corners) {
  AxisBoxToCornersHmg({Vec3fNegate(e), e}, corners);
}

void BoxCornersSetFace(TAxisBoxCornersHmg& corners, int32_t face, float value) {
  if (face < 0 || face > 5) return;
  for (uint8_t c : kFaces[face].corners) {
    corners[c][kFaces[face].axis] = value;
    corners[c].w = 1;
  }
}

TVec3f ClampPointToAxisBox(const TVec3f& p, const TAxisBox& box) {
  TVec3f r = p;
  for (int i = 0; i < 3; ++i) {
    if (r[i] < box.min[i]) r[i] = box.min[i];
    if (r[i] > box.max[i]) r[i] = box.max[i];
  }
  return r;
}

bool AxisBoxesIntersect(const TAxisBox& a, const TAxisBox& b) {
  for (int i = 0; i < 3; ++i)
    if (a.min[i] > b.max[i] || b.min[i] > a.max[i]) return false;
  return true;
}

int32_t AxisBoxContainsBox(const TAxisBox& box, const TAxisBox& other) {
  for (int i = 0; i < 3; ++i)
    if (box.min[i] >= other.max[i] || other.min[i] >= box.max[i]) return ctApart;
  for (int i = 0; i < 3; ++i)
    if (!(box.min[i] <= other.min[i] && other.max[i] <= box.max[i])) return ctPartial;
  return ctContains;
}

int32_t AxisBoxContainsSphere(const TAxisBox& box, const TBoundingSphere& sphere) {
  return AxisBoxContainsBox(box, BoundingSphereToAxisBox(sphere));
}

int32_t SphereContainsAxisBox(const TBoundingSphere& sphere, const TAxisBox& box) {
  const double r2 = double(sphere.radius) * sphere.radius;
  if (SqrDistance3d(sphere.center, ClampPointToAxisBox(sphere.center, box)) >= r2) return ctApart;
  TAxisBoxCorners c;
  AxisBoxToCorners(box, c);
  for (const TVec3f& p : c)
    if (!(SqrDistance3d(sphere.center, p) < r2)) return ctPartial;
  return ctContains;
}

bool RayIntersectsCornerBox(const TAxisBoxCornersHmg& corners, const TVector4f& start, const TVector4f& through) {
  const TVector4f dir = Vec4fNormalizeXYZ(Vec4fSub(through, start));
  const TVector4f from{start.x, start.y, start.z, 0};
  auto hits = [&](int a, int b, int c) {
    return RayTriangleIntersect(from, dir, corners[a].xyz(), corners[b].xyz(), corners[c].xyz(), nullptr, nullptr);
  };
  if (hits(0, 1, 2) || hits(0, 2, 3) || hits(4, 5, 6) || hits(4, 6, 7)) return true;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    if (hits(i, j, i + 4) || hits(i + 4, j + 4, j)) return true;
  }
  return false;
}

}  // namespace engine
