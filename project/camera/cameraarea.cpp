// The game camera's bounded area: the hull of the centres of the groups of
// the camera's player and its friends, widened by DistToGroups, and the
// clipping of target moves to it.

#include <cmath>
#include <vector>

#include "base/files/typedlists.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/geometry.h"
#include "base/maths/rotations.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "project/camera/camera.h"
#include "project/players/groups.h"
#include "project/players/players.h"

namespace engine {

namespace {

// The area is worked out in the y = 0 plane, so the heights of the group centres do not affect the
// hull or its distances.
TVec3f Flat(const TVec3f& v) { return {v.x, 0, v.z}; }

TVec3f FlatNormal(const TVec3f& v) {
  const TVec3f flat = Flat(v);
  return Vec3fIsZero(flat) ? flat : Vec3fNormalize(flat);
}

// The vector turned by -pi/2 about the vertical axis.
TVec3f TurnRight(const TVec3f& v) { return Vec3fRotateY(v, -cPIdiv2); }

// Refreshes each group's centre before listing it, because BuildGroupsHull reads CentralPosition
// directly. Null, disabled and excluded groups are left out and so do not stretch the area.
void AddCandidates(const TXPlayer* player, std::vector<TXGroup*>& out) {
  const TXGroups& groups = player->Groups();
  for (int32_t i = 0; i < groups.GetCount(); ++i) {
    TXGroup* group = groups.GetGroup(i);
    if (!group || !group->Enabled || group->TagControl == GroupTagControlExcluded) continue;
    group->FastCalcCentralPosition();
    out.push_back(group);
  }
}

// The crossing of the lines through a along da and through b along db.
TVec3f Crossing(const TVec3f& a, const TVec3f& da, const TVec3f& b, const TVec3f& db) {
  // Each line is passed as two points, so da and db need no unit length. Starting from a gives x
  // and z a value before the call.
  float x = a.x, z = a.z;
  LineIntersect2D(x, z, a.x, a.z, a.x + da.x, a.z + da.z, b.x, b.z, b.x + db.x, b.z + db.z);
  return {x, 0, z};
}

}  // namespace

// The offset step replaces the hull in place, so each rebuild starts from a fresh hull; offsetting
// twice would widen the area twice.
void TXCamera::RebuildRestrictPolygon() {
  restrictPolygon_->SetCount(0);
  BuildGroupsHull();
  OffsetRestrictPolygon();
}

// Gift wrapping: starts at the leftmost centre and keeps choosing the candidate that needs the
// smallest turn from the last direction walked. Without a player or a usable group the polygon
// stays empty, which ClipMoveToPolygon and NearestInsidePoint take as no limit.
void TXCamera::BuildGroupsHull() {
  TAffineVectorList& polygon = *restrictPolygon_;
  polygon.SetCount(0);
  if (!Player) return;
  std::vector<TXGroup*> candidates;
  for (int32_t i = Player->GetFriendCount() - 1; i >= 0; --i)
    if (const TXPlayer* friendPlayer = Player->GetFriendAt(i)) AddCandidates(friendPlayer, candidates);
  AddCandidates(Player, candidates);
  if (candidates.empty()) return;

  size_t start = 0;
  for (size_t i = 1; i < candidates.size(); ++i)
    if (candidates[i]->CentralPosition.x < candidates[start]->CentralPosition.x) start = i;
  size_t current = start;
  polygon.AppendVector(Flat(candidates[start]->CentralPosition));
  TVec3f reference{0, 0, 1};
  // The walk ends when it comes back to its start; rounding could keep it
  // from ever doing so, so it also ends after one step per candidate.
  for (size_t steps = 0; steps < candidates.size(); ++steps) {
    const TVec3f from = Flat(candidates[current]->CentralPosition);
    size_t best = candidates.size();
    float bestCosine = 0, bestDistance = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
      if (i == current) continue;
      const TVec3f d = Vec3fSub(Flat(candidates[i]->CentralPosition), from);
      const float distance = Vec3fLength(d);
      const float cosine = distance < 1e-5f ? 0 : Vec3fDot(Vec3fScale(d, 1 / distance), reference);
      // Among directions equal within 1e-6 the farthest candidate wins, so a centre lying between
      // two others on a straight edge adds no corner.
      if (best == candidates.size() || cosine > bestCosine + 1e-6f ||
          (std::fabs(cosine - bestCosine) <= 1e-6f && distance > bestDistance)) {
        best = i;
        bestCosine = cosine;
        bestDistance = distance;
      }
    }
    // Happens only with a single candidate; the polygon then holds that one point.
    if (best == candidates.size()) break;
    const TVec3f next = Flat(candidates[best]->CentralPosition);
    const TVec3f d = Vec3fSub(next, from);
    reference = Vec3fLength(d) < 1e-5f ? TVec3f{1, 0, 0} : Vec3fNormalize(d);
    current = best;
    if (current == start) break;
    polygon.AppendVector(next);
  }
}

void TXCamera::OffsetRestrictPolygon() {
  TAffineVectorList& polygon = *restrictPolygon_;
  const int32_t count = polygon.Count();
  const float d = DistToGroups;
  if (count == 0) return;
  // New corners go to a separate list because each is worked out from the unshifted neighbours.
  std::vector<TVec3f> out;
  if (count == 1) {
    const TVec3f q = polygon.ItemAt(0);
    // A square with sides of 2 * d: a centre at (10, 20) with d = 5 gives x 5..15 and z 15..25.
    out = {{q.x + d, 0, q.z + d}, {q.x + d, 0, q.z - d}, {q.x - d, 0, q.z - d}, {q.x - d, 0, q.z + d}};
  } else if (count == 2) {
    const TVec3f a = polygon.ItemAt(0), b = polygon.ItemAt(1);
    const TVec3f q = FlatNormal(Vec3fSub(a, b));
    const TVec3f p = Vec3fRotateY(q, cPIdiv2);
    // Centres 30 apart with d = 5 give half = 20, so the rectangle is 40 long and 10 wide.
    const float half = Vec3fLength(Flat(Vec3fSub(a, b))) / 2 + d;
    const TVec3f m = Flat(Vec3fScale(Vec3fAdd(a, b), 0.5f));
    auto corner = [&](float sp, float sq) {
      return Vec3fAdd(m, Vec3fAdd(Vec3fScale(p, sp * d), Vec3fScale(q, sq * half)));
    };
    out = {corner(1, 1), corner(-1, 1), corner(-1, -1), corner(1, -1)};
  } else {
    for (int32_t i = 0; i < count; ++i) {
      const TVec3f prev = polygon.ItemAt((i + count - 1) % count), point = polygon.ItemAt(i),
                   next = polygon.ItemAt((i + 1) % count);
      const TVec3f e0 = FlatNormal(Vec3fSub(point, prev)), e1 = FlatNormal(Vec3fSub(next, point));
      // Each edge line shifted by d along its normal.
      const TVec3f in0 = Vec3fAdd(point, Vec3fScale(TurnRight(e0), d));
      const TVec3f in1 = Vec3fAdd(point, Vec3fScale(TurnRight(e1), d));
      // A turn under 90 degrees gets one corner, at most about 1.41 * d from the hull point. A
      // sharper turn would push that crossing far out, so a line at distance d cuts it off and
      // leaves two corners.
      if (Vec3fDot(e0, e1) > 0) {
        out.push_back(Crossing(in0, e0, in1, e1));
      } else {
        TVec3f h = Vec3fAdd(e0, e1);
        // At a full reversal e0 and e1 cancel out, so the cutting line is taken at right angles to
        // the edge instead.
        h = Vec3fLength(h) <= 1e-6f ? TurnRight(e1) : Vec3fNormalize(h);
        const TVec3f through = Vec3fAdd(point, Vec3fScale(TurnRight(h), d));
        out.push_back(Crossing(through, h, in0, e0));
        out.push_back(Crossing(through, h, in1, e1));
      }
    }
  }
  polygon.SetCount(0);
  for (const TVec3f& v : out) polygon.AppendVector(v);
}

// A move that starts inside stops where it crosses the border; one that starts outside ends at the
// border point closest to its path. The height stays that of the wanted target.
TVec3f TXCamera::ClipMoveToPolygon(const TVec3f& from, const TVec3f& to) const {
  const TAffineVectorList& polygon = *restrictPolygon_;
  const int32_t count = polygon.Count();
  if (count == 0 || PointInPolygonXZ(polygon, to)) return to;
  TVec3f result = to;
  if (PointInPolygonXZ(polygon, from)) {
    for (int32_t i = 0; i < count; ++i) {
      const TVec3f a = polygon.ItemAt(i), b = polygon.ItemAt((i + 1) % count);
      float x, z;
      if (SegmentIntersect2D(x, z, from.x, from.z, to.x, to.z, a.x, a.z, b.x, b.z)) {
        // This vector has the length of the edge, so the nudge off the border is ShiftEpsilon
        // times that length. Its side depends on the order of the corners.
        const TVec3f inward = TurnRight(Vec3fSub(a, b));
        result.x = x + inward.x * ShiftEpsilon;
        result.z = z + inward.z * ShiftEpsilon;
        return result;
      }
    }
    return result;
  }
  float best = 0;
  for (int32_t i = 0; i < count; ++i) {
    const TVec3f a = polygon.ItemAt(i), b = polygon.ItemAt((i + 1) % count);
    TVec3f onMove, onEdge;
    ClosestPointsOfSegments(Flat(from), Flat(to), Flat(a), Flat(b), onMove, onEdge);
    const float distance = Vec3fLength(Vec3fSub(onMove, onEdge));
    if (i == 0 || distance < best) {
      best = distance;
      result.x = onEdge.x;
      result.z = onEdge.z;
    }
  }
  return result;
}

}  // namespace engine
