// Axis-aligned boxes and bounding spheres: growing, moving, scaling and
// transforming boxes, corner sets, overlap and containment tests, and a ray
// test against a box given by its corners.
//
// Two corner orders are in use:
//   binary order (AxisBoxToCorners, eight TVec3f): corner k takes x from max
//     when bit 2 of k is set, y when bit 1 is set, z when bit 0 is set;
//   face order (AxisBoxToCornersHmg, BoxCornersFromHalfExtents,
//     RayIntersectsCornerBox; eight TVector4f, w = 1): corners 0 to 3 form
//     the face at max.x, 4 to 7 the face at min.x, corner i + 4 opposite
//     corner i: 0 (+x +y +z), 1 (+x -y +z), 2 (+x -y -z), 3 (+x +y -z), and
//     4 to 7 the same with min.x.
// Nothing is checked: boxes with min > max give meaningless results.
#pragma once

#include <cstdint>

#include "base/maths/vectortypes.h"

namespace engine {

using TAxisBoxCorners = TVec3f[8];
using TAxisBoxCornersHmg = TVector4f[8];

// Containment results of AxisBoxContainsBox and its siblings.
enum : int32_t { ctApart = 0, ctContains = 1, ctPartial = 2 };

void AxisBoxInclude(TAxisBox& box, const TAxisBox& other);
void AxisBoxIncludePoint(TAxisBox& box, const TVec3f& p);
// max := |e| per axis, min := -max.
TAxisBox AxisBoxFromHalfExtents(const TVec3f& e);
TAxisBox AxisBoxFromCorners(const TAxisBoxCornersHmg& corners);
TAxisBox BoundingSphereToAxisBox(const TBoundingSphere& sphere);
void AxisBoxOffset(TAxisBox& box, const TVector4f& v);
void AxisBoxOffsetAffine(TAxisBox& box, const TVec3f& v);
// Component-wise; a negative component swaps min and max on that axis and
// the box is not repaired.
void AxisBoxScale(TAxisBox& box, const TVec3f& s);
// The bounds of the eight corners transformed as points by m.
void AxisBoxTransform(TAxisBox& box, const TMat4f& m);
// The same without m's translation.
void AxisBoxTransformDirections(TAxisBox& box, const TMat4f& m);
void AxisBoxToCorners(const TAxisBox& box, TAxisBoxCorners& corners);
void AxisBoxToCornersHmg(const TAxisBox& box, TAxisBoxCornersHmg& corners);
void BoxCornersFromHalfExtents(const TVec3f& e, TAxisBoxCornersHmg& corners);
// The four corners of face 0 to 5 (+x, -x, +y, -y, +z, -z) get value on the
// face's axis and w := 1.
void BoxCornersSetFace(TAxisBoxCornersHmg& corners, int32_t face, float value);
TVec3f ClampPointToAxisBox(const TVec3f& p, const TAxisBox& box);
// Touching boxes intersect.
bool AxisBoxesIntersect(const TAxisBox& a, const TAxisBox& b);
// ctApart (touching counts as apart), ctContains (other inside box) or
// ctPartial.
int32_t AxisBoxContainsBox(const TAxisBox& box, const TAxisBox& other);
int32_t AxisBoxContainsSphere(const TAxisBox& box, const TBoundingSphere& sphere);
int32_t SphereContainsAxisBox(const TBoundingSphere& sphere, const TAxisBox& box);
// The ray from start towards through hits one of the box's twelve
// triangles, at any distance ahead of start.
bool RayIntersectsCornerBox(const TAxisBoxCornersHmg& corners, const TVector4f& start, const TVector4f& through);

}  // namespace engine
