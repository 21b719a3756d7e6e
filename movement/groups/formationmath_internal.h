// Helpers the group orders and records share (placement and move order):
// turns about the vertical axis, side normals, the members' ring order.
// Internal to the movement library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/classes/classes.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/detmath.h"
#include "base/maths/vectortypes.h"
#include "movement/groups/formationgrid.h"
#include "movement/internal/groundmath.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"

namespace engine::formation {

using namespace groundmath;

// Priorities from this one up stand in the middle of a ring formation.
inline constexpr int32_t kCentrePriority = 500;

inline bool Finite(const TVec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Equal within 1e-5 in every component.
inline bool NearlySame(const TVec3f& a, const TVec3f& b) {
  return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}
inline float AngleOfCosine(float cosine) {
  return float(DetArcCos(double(cosine < -1 ? -1 : cosine > 1 ? 1 : cosine)));
}

// v turned by a radians about the vertical axis: x' = cos a x + sin a z,
// z' = cos a z - sin a x (+pi/2 turns (0, 0, 1) into (1, 0, 0)).
inline TVec3f Turn(const TVec3f& v, double a) {
  double s, c;
  DetSinCos(a, s, c);
  return {float(c * v.x + s * v.z), v.y, float(c * v.z - s * v.x)};
}
// The ground crossing of the line through a1, a2 with the line through b1,
// b2 (a shared end point at once); false when they are parallel.
inline bool CrossLines(const TVec3f& a1, const TVec3f& a2, const TVec3f& b1, const TVec3f& b2, TVec3f& out) {
  float x = 0, z = 0;
  if (!LineIntersect2D(x, z, a1.x, a1.z, a2.x, a2.z, b1.x, b1.z, b2.x, b2.z)) return false;
  out = {x, 0, z};
  return true;
}

// A flag in a group or grid record: one byte, 1 or 0.
inline void WriteBool(TStream& s, bool value) { s.WriteValue(uint8_t(value ? 1 : 0)); }
inline bool ReadBool(TStream& s) { return s.ReadValue<uint8_t>() != 0; }

// Half the used columns and rows of a formation's grid.
inline float HalfCols(const TXGameObjectsGrid& g) { return float(g.UsedLeftColIndex + g.UsedRightColIndex) / 2; }
inline float HalfRows(const TXGameObjectsGrid& g) { return float(g.UsedTopRowIndex + g.UsedBottomRowIndex) / 2; }

// (cos A, 0, -sin A) with A = angle + 90 degrees: the facing of an arrow
// angle.
inline TVec3f ArrowDirection(float angleDegrees) {
  double s, c;
  DetSinCos((double(angleDegrees) + 90.0) * kDegToRad, s, c);
  return {float(c), 0, float(-s)};
}

// The member's own moving track point, made when it has none: an order
// gives every member a track of its own.
inline TXMovingTrackPoint* MemberTrack(TXGameObject* member) {
  return dynamic_cast<TXMovingTrackPoint*>(member->MakeOwnTrackPoint());
}

inline int32_t PriorityOf(const TXGameObject* member) { return member->GetPriority(); }

// The ring formations' order of the members: those below the centre
// priority first, highest first, then those from it up, highest last (one
// exchange pass over every pair).
inline std::vector<TXGameObject*> RingOrder(const std::vector<TXGameObject*>& members) {
  std::vector<TXGameObject*> list = members;
  const size_t n = list.size();
  for (size_t i = 0; i + 1 < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const int32_t pi = PriorityOf(list[i]), pj = PriorityOf(list[j]);
      const bool swap = pi >= kCentrePriority ? pj < pi : (pj < kCentrePriority && pi < pj);
      if (swap) std::swap(list[i], list[j]);
    }
  return list;
}

// The turns that the sides of a station or a row may grow, a step each:
// as many as cover the ground length still to grow (with room for the
// steps' rounding), and no more than cross a whole map of cols x rows
// cells (two to the unit). Beyond the map's edge every line is free: a
// formation at the widest spacings grew there for hundreds of thousands of
// idle turns at every station. 0 when nothing is left to grow or the length
// is not a number.
inline int32_t GrowthTurns(float length, float step, int32_t cols, int32_t rows) {
  const float across = std::hypot(float(cols), float(rows)) / 2;
  const float ground = std::min(length, across);
  if (!(ground >= 0) || !(step > 0)) return 0;
  return int32_t(std::min(ground / step * 1.01f, 1e7f)) + 2;
}

// Places on ring k of a ring formation: Trunc(2 pi k rowSpacing / colSpacing).
// Bounded so that a spacing near 0 gives no overflow.
inline int32_t RingPlaces(int32_t k, float rowSpacing, float colSpacing) {
  const double places = 2 * kPi * double(k) * double(rowSpacing) / double(colSpacing);
  return places < 1e9 ? int32_t(places) : int32_t(1e9);
}

// The ring count of a ring formation that must take n places beyond the
// first ring: rings from 2 are added while their places sum below n. 0
// (no rings) when the spacings are not above 0 or a ring would add no place
// (the first ring has the fewest).
inline int32_t RingCount(int32_t n, float rowSpacing, float colSpacing) {
  if (!(rowSpacing > 0) || !(colSpacing > 0) || RingPlaces(1, rowSpacing, colSpacing) <= 0) return 0;
  int32_t k = 1;
  int64_t total = 0;
  while (total < n) {
    ++k;
    const int32_t places = RingPlaces(k, rowSpacing, colSpacing);
    if (places <= 0) return 0;
    total += places;
  }
  return k;
}

}  // namespace engine::formation
