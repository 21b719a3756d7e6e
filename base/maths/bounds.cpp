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

void IncludePoint(TAxisBox& box, const TVec3f& p) {
  for (int i = 0; i < 3; ++i) {
    if (p[i] < box.min[i]) box.min[i] = p[i];
    if (p[i] > box.max[i]) box.max[i] = p[i];
  }
}

template <class Transform>
void TransformBox(TAxisBox& box, Transform&& transform) {
  TAxisBoxCorners c;
  AxisBoxToCorners(box, c);
  const TVec3f first = transform(c[0]);
  box = {first, first};
  for (int k = 1; k < 8; ++k) IncludePoint(box, transform(c[k]));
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

void AxisBoxTransform(TAxisBox& box, const TMat4f& m) {
  TransformBox(box, [&](const TVec3f& p) { return Vec3fTransformPoint(p, m); });
}

void AxisBoxTransformDirections(TAxisBox& box, const TMat4f& m) {
  TransformBox(box, [&](const TVec3f& p) { return Vec3fTransformDirection(p, m); });
}

void AxisBoxToCorners(const TAxisBox& box, TAxisBoxCorners& corners) {
  for (int k = 0; k < 8; ++k)
    corners[k] = {(k & 4) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y, (k & 1) ? box.max.z : box.min.z};
}

void AxisBoxToCornersHmg(const TAxisBox& box, TAxisBoxCornersHmg& corners) {
  for (int f = 0; f < 6; ++f)
    BoxCornersSetFace(corners, f, kFaces[f].fromMax ? box.max[kFaces[f].axis] : box.min[kFaces[f].axis]);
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
