// How a group stands to other groups and to points, in the ground plane:
// outline distances, compass angles, relative quarters, proposals where to
// come to, evade to or retreat to, which group stands between two others,
// whether two planned formations overlap; and the group's enemy and
// friendly neighbour tables those queries walk.
//
// Directions of no length (two groups on one spot, a point on the centre)
// give quarter 2 (in front), angle 0, and proposals that stay at the start
// centre, never values that are not numbers.
//
// Sections: neighbour tables | outlines and distances | angles and quarters |
// proposals | groups between | planned overlaps
#include <cmath>

#include "base/maths/detmath.h"
#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"
#include "movement/groups/formationmath_internal.h"
#include "movement/groups/group.h"
#include "project/players/players.h"

namespace engine {

using namespace formation;

namespace {

// The threshold is on the squared length, so a vector counts from a length of about 1e-6 upwards,
// and no root is taken. A vector with a NaN component fails the comparison and counts as having no
// length.
bool HasLength(const TVec3f& v) { return v.x * v.x + v.y * v.y + v.z * v.z > 1e-12f; }

// The cosine between a and b; 1 (the same way) when either has no length.
float ClampedCosine(const TVec3f& a, const TVec3f& b) {
  if (!HasLength(a) || !HasLength(b)) return 1;
  // Rounding can carry the cosine of two parallel vectors slightly past 1 or -1, where an arc
  // cosine is not a number. The clamp keeps the result usable for DirectionAngle.
  const float c = Vec3fAngleCosine(a, b);
  return c > 1 ? 1 : c < -1 ? -1 : c;
}

// Compass angle of v in degrees: 0 along -z, growing towards -x.
float DirectionAngle(const TVec3f& v) {
  if (!HasLength(v)) return 0;
  // The arc cosine alone covers only 0 to 180 degrees, so the sign of x picks the half of the
  // compass. (-1, 0, 0) has cosine 0 and stays at 90 degrees, while (1, 0, 0) has the same cosine
  // and becomes 360 - 90 = 270.
  float a = float(DetArcCos(double(ClampedCosine({0, 0, -1}, v))));
  // The y of (0, 0, -1) x v is -v.x.
  if (-v.x < 0) a = 2 * kPiF - a;
  return a * 180 / kPiF;
}

// The cast gives null both for a null group and for a group that is no formation, so the callers
// cover both cases with one test.
TXFormationGroup* Formation(TXGroup* group) { return dynamic_cast<TXFormationGroup*>(group); }

// The four sides of a quad as segments.
bool QuadSideCrosses(const TQuadCorners& q, const TVec3f& a, const TVec3f& b) {
  // Only the sides are tested: a segment that lies wholly inside the quad crosses none and gives
  // false. The corners must come in order round the quad, since corner k is joined to corner k + 1
  // and the last one to the first.
  for (int k = 0; k < 4; ++k) {
    const TVec3f& p = q[size_t(k)];
    const TVec3f& r = q[size_t((k + 1) % 4)];
    float x = 0, z = 0;
    if (SegmentIntersect2D(x, z, p.x, p.z, r.x, r.z, a.x, a.z, b.x, b.z)) return true;
  }
  return false;
}

// The sign of the turn from p to q to r in the ground plane.
float TurnSign(const TVec3f& p, const TVec3f& q, const TVec3f& r) {
  // This is twice the signed area of the triangle p, q, r. It is 0 when the three lie on one line,
  // which SegmentsMeet uses to find touching and collinear segments.
  return (q.x - p.x) * (r.z - p.z) - (q.z - p.z) * (r.x - p.x);
}

// Whether segments ab and cd meet (touching included).
bool SegmentsMeet(const TVec3f& a, const TVec3f& b, const TVec3f& c, const TVec3f& d) {
  const float d1 = TurnSign(c, d, a), d2 = TurnSign(c, d, b), d3 = TurnSign(a, b, c), d4 = TurnSign(a, b, d);
  // A proper crossing needs the ends of each segment on opposite sides of the other. A zero here
  // means an end on the other's line, and that is left to the tests below.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  // This is only a bounding box test. It says that r lies on the segment just when r is already
  // known to be on its line, hence the == 0 in front of each use.
  auto onSegment = [](const TVec3f& p, const TVec3f& q, const TVec3f& r) {
    return std::fmin(p.x, q.x) <= r.x && r.x <= std::fmax(p.x, q.x) && std::fmin(p.z, q.z) <= r.z &&
           r.z <= std::fmax(p.z, q.z);
  };
  return (d1 == 0 && onSegment(c, d, a)) || (d2 == 0 && onSegment(c, d, b)) || (d3 == 0 && onSegment(a, b, c)) ||
         (d4 == 0 && onSegment(a, b, d));
}

// The squared ground distance of p from segment ab.
float PointSegmentDistanceSq(const TVec3f& p, const TVec3f& a, const TVec3f& b) {
  const float ux = b.x - a.x, uz = b.z - a.z, wx = p.x - a.x, wz = p.z - a.z;
  const float length = ux * ux + uz * uz;
  // t is the place of the foot of p along ab, held to 0..1 so that it stays on the segment; a
  // segment of no length uses its start. With a (0, 0), b (10, 0) and p (12, 3), t is 120 / 100,
  // cut to 1, which leaves dx 2 and dz 3 and a result of 13.
  float t = length > 0 ? (wx * ux + wz * uz) / length : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  const float dx = wx - t * ux, dz = wz - t * uz;
  return dx * dx + dz * dz;
}

// The least ground distance between a side of a and a side of b: 0 when
// two sides meet, else that of a corner to a side (two segments that do
// not meet are nearest at an end of one of them).
float SideDistance(const TQuadCorners& a, const TQuadCorners& b) {
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = 0; j < 4; ++j)
      if (SegmentsMeet(a[i], a[(i + 1) % 4], b[j], b[(j + 1) % 4])) return 0;
  // best holds squared distances until the return, so one root serves all 32 measurements.
  float best = TXGroupTable::NoDistance;
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = 0; j < 4; ++j) {
      // Plain comparisons: the distances are never NaN here, and fmin is a
      // library call.
      const float ab = PointSegmentDistanceSq(a[i], b[j], b[(j + 1) % 4]);
      const float ba = PointSegmentDistanceSq(b[i], a[j], a[(j + 1) % 4]);
      if (ab < best) best = ab;
      if (ba < best) best = ba;
    }
  return std::sqrt(best);
}

// How far the outline's corners reach from the centre (the corners stand
// half the used rows and columns from it, along the unit direction and
// its side).
float OutlineReach(const TXFormationGroup& g) {
  const float along = HalfRows(g.GameObjectsGrid()) * g.MinY(), side = HalfCols(g.GameObjectsGrid()) * g.MinX();
  return std::sqrt(along * along + side * side);
}

// 0 when one top left corner lies inside the other quad, else the least
// side-to-side distance.
float OutlineDistance(const TQuadCorners& a, const TQuadCorners& b) {
  // A quad wholly inside the other has no side that meets the other's, so the side distance alone
  // would report a gap. One corner of each is enough: when no sides meet, a quad is either
  // completely inside or completely outside, and when they do meet SideDistance gives 0.
  if (PointInQuadXZ(a, b[0].x, b[0].z) == 1 || PointInQuadXZ(b, a[0].x, a[0].z) == 1) return 0;
  return SideDistance(a, b);
}

}  // namespace

// ---------------------------------------------------------------------------
// Neighbour tables

void TXGroupTable::Add(TXGroup* group, float dist, int32_t myRQ, int32_t hisRQ) {
  // The group list and entries_ run in parallel: index i in one belongs to index i in the other,
  // so both must grow together.
  groups_.Add(group, group ? group->ScriptId.Handle() : 0);
  entries_.push_back({dist, myRQ, hisRQ});
}

// The quarter compared is MyRQ, which CalcGroupData fills with the quarter where the table's owner
// sees the group. The distance limit is inclusive, and slots whose group is null are not counted.
int32_t TXGroupTable::CountInQuarter(float dist, int32_t rq) const {
  int32_t n = 0;
  for (int32_t i = 0; i < Count(); ++i)
    n += Group(i) && entries_[size_t(i)].Dist <= dist && entries_[size_t(i)].MyRQ == rq ? 1 : 0;
  return n;
}

// Returns an index into the table, or -1 when nothing qualifies. On equal distances the earlier
// entry stays, because only a strictly smaller one replaces it. rq matters only with inQuarter
// set.
int32_t TXGroupTable::Nearest(float dist, bool inQuarter, int32_t rq) const {
  int32_t best = -1;
  for (int32_t i = 0; i < Count(); ++i) {
    const TEntry& e = entries_[size_t(i)];
    if (!Group(i) || e.Dist > dist || (inQuarter && e.MyRQ != rq)) continue;
    if (best < 0 || e.Dist < entries_[size_t(best)].Dist) best = i;
  }
  return best;
}

void TXFormationGroup::CalcGroupData(TXGroupTable& table, double& stamp, float maxDist, bool enemies) {
  const double now = NewTime();
  // The table is built once per project time. A further call at the same time returns at once,
  // even with another maxDist, so the range of the first call holds until the time moves on.
  if (stamp == now) return;
  table.Clear();
  float best = TXGroupTable::NoDistance;
  FastCalcCentralPosition();
  const float reach = OutlineReach(*this);
  // This group's outline once for all candidates (GetDistanceToGroup would
  // build it again for each; its centre stays refreshed for the frame).
  const TQuadCorners mine = GetCurrentCorners();
  auto take = [&](TXPlayer* player) {
    if (!player) return;
    for (int32_t i = 0; i < player->Groups().GetCount(); ++i) {
      TXFormationGroup* g = Formation(player->Groups().GetGroup(i));
      if (!g || g == this || g->CountGameObjects() == 0 || !g->Enabled) continue;
      // The outlines lie within their reach of the centres: a pair whose
      // centres stand farther apart than both reaches and the range (with
      // a margin for rounding) is out of range without measuring sides.
      g->FastCalcCentralPosition();
      // This is a lower bound for the outline distance. With reaches 5 and 7 and centres 40 apart
      // it is 28; for a maxDist of 20 the limit with its margin is 20.021, so the pair is dropped
      // before any corners are built.
      const float apart = SqrtGroundDistance(CentralPosition, g->CentralPosition) - reach - OutlineReach(*g);
      if (apart > maxDist + 1e-3f * (1 + std::fabs(maxDist))) continue;
      const float d = OutlineDistance(mine, g->GetCurrentCorners());
      if (d > maxDist) continue;
      // GetRelativeQuarter reads both centres without refreshing them, so this must come after the
      // two FastCalcCentralPosition calls. The first quarter is where this group sees g, the
      // second where g sees this group.
      table.Add(g, d, GetRelativeQuarter(g, RQFOV), g->GetRelativeQuarter(this, RQFOV));
      if (d < best) {
        best = d;
        table.MinDistIndex = table.Count() - 1;
      }
    }
  };
  if (TXPlayer* player = GetPlayer()) {
    if (enemies) {
      for (int32_t i = 0; i < player->GetEnemyCount(); ++i) take(player->GetEnemyAt(i));
    } else {
      // The player's own groups count as friends too, which is why take has to leave out this
      // group itself.
      take(player);
      for (int32_t i = 0; i < player->GetFriendCount(); ++i) take(player->GetFriendAt(i));
    }
  }
  // The stamp is set even when there is no player, so the empty table also stands for the rest of
  // this project time.
  stamp = now;
}

void TXFormationGroup::CalcEnemyGroupData(float maxDist) { CalcGroupData(enemies_, EnemyDataStamp, maxDist, true); }
void TXFormationGroup::CalcFriendGroupData(float maxDist) { CalcGroupData(friends_, FriendDataStamp, maxDist, false); }

// Walks the enemy table as it stands, so CalcEnemyGroupData must have filled it, and the distances
// are those measured then. With mine set the enemy has to stand in front of this group; otherwise
// this group has to stand in front of the enemy.
int32_t TXFormationGroup::NearestInFront(float dist, bool mine) {
  int32_t best = -1;
  for (int32_t i = 0; i < enemies_.Count(); ++i) {
    if (enemies_.Dist(i) > dist) continue;
    TXFormationGroup* enemy = Formation(enemies_.Group(i));
    if (!enemy || !(mine ? enemy->IsInFrontOf(this) : IsInFrontOf(enemy))) continue;
    if (best < 0 || enemies_.Dist(i) < enemies_.Dist(best)) best = i;
  }
  return best;
}

int32_t TXFormationGroup::GetNearestEnemyIndexInFront(float dist) { return NearestInFront(dist, false); }
int32_t TXFormationGroup::GetNearestEnemyIndexInMyFront(float dist) { return NearestInFront(dist, true); }

// ---------------------------------------------------------------------------
// Outlines and distances

TQuadCorners TXFormationGroup::GetBoxCorners() const {
  // The box is longer than the formation, by 1.1 row spacings ahead and one behind, but no wider.
  // With h 2 and MinY 3 it reaches 9.3 ahead of the centre and 9 behind. The corners go round the
  // box, as QuadSideCrosses needs.
  const TVec3f d = WideUnit(Direction), p = WideUnit(TurnPlus90(d)), m = WideUnit(TurnMinus90(d));
  const float h = HalfRows(grid_), w = HalfCols(grid_);
  const TVec3f front = Vec3fAdd(CentralPosition, Vec3fScale(d, (h + 1.1f) * minY_));
  const TVec3f back = Vec3fSub(CentralPosition, Vec3fScale(d, (h + 1) * minY_));
  return {Vec3fAdd(front, Vec3fScale(p, w * minX_)), Vec3fAdd(front, Vec3fScale(m, w * minX_)),
          Vec3fAdd(back, Vec3fScale(m, w * minX_)), Vec3fAdd(back, Vec3fScale(p, w * minX_))};
}

// The top left corner has to stay first: OutlineDistance takes index 0 as the corner for its
// inside test, and SideDistance relies on the order going round.
TQuadCorners TXFormationGroup::GetCurrentCorners() const {
  return {GetTopLeftCorner(), GetTopRightCorner(), GetBottomRightCorner(), GetBottomLeftCorner()};
}

TQuadCorners TXFormationGroup::GetTargetCorners() const {
  // Built from the ordered place and facing rather than the members' present centre, so neither
  // this nor GetTargetDistanceToGroup needs a centre refresh.
  const TVec3f d = WideUnit(FormationDirection), p = WideUnit(TurnPlus90(d)), m = WideUnit(TurnMinus90(d));
  const float h = HalfRows(grid_) * minY_, w = HalfCols(grid_) * minX_;
  const TVec3f front = Vec3fAdd(FormationPosition, Vec3fScale(d, h));
  const TVec3f back = Vec3fSub(FormationPosition, Vec3fScale(d, h));
  return {Vec3fAdd(front, Vec3fScale(p, w)), Vec3fAdd(front, Vec3fScale(m, w)), Vec3fAdd(back, Vec3fScale(m, w)),
          Vec3fAdd(back, Vec3fScale(p, w))};
}

float TXFormationGroup::GetFastDistanceToGroup(TXGroup* other) {
  if (!other) return TXGroupTable::NoDistance;
  FastCalcCentralPosition();
  other->FastCalcCentralPosition();
  // Measured from centre to centre, so the size of the formations does not count;
  // GetDistanceToGroup measures between the outlines.
  return SqrtGroundDistance(CentralPosition, other->CentralPosition);
}

float TXFormationGroup::GetDistanceToGroup(TXGroup* other) {
  TXFormationGroup* g = Formation(other);
  if (!g) return TXGroupTable::NoDistance;
  FastCalcCentralPosition();
  g->FastCalcCentralPosition();
  return OutlineDistance(GetCurrentCorners(), g->GetCurrentCorners());
}

float TXFormationGroup::GetTargetDistanceToGroup(TXGroup* other) const {
  const TXFormationGroup* g = Formation(other);
  return g ? OutlineDistance(GetTargetCorners(), g->GetTargetCorners()) : TXGroupTable::NoDistance;
}

float TXFormationGroup::GetCircleRadius() const {
  // Adds rings until the members find room. With 20 members and both spacings 2, n becomes 18; the
  // ring at k 2 holds 12 and the one at k 3 holds 18, so the total of 30 suffices and the radius
  // is 3 * 2 = 6. One or two members give k 1, a radius of one row spacing.
  int32_t n = CountGameObjects() - 1;
  if (n >= 1) --n;  // the centre's place
  int32_t k = 1, total = 0;
  while (total < n) {
    const float ring = minX_ > 0 ? 2 * kPiF * float(k + 1) * minY_ / minX_ : 0;
    // Converting a float beyond the int32_t range is undefined, so a ring that is not finite or
    // has 2e9 places or more counts as having none, and that ends the loop below.
    const int32_t places = std::isfinite(ring) && ring < 2e9f ? int32_t(ring) : 0;
    ++k;
    // A ring with no place (MinY 0, or MinX far above it) would never end
    // the loop.
    if (places <= 0) break;
    total += places;
  }
  return float(k) * minY_;
}

// ---------------------------------------------------------------------------
// Angles and quarters

float TXFormationGroup::GetAngleViaDirection() const { return DirectionAngle(FormationDirection); }
float TXFormationGroup::GetInvertAngleViaDirection() const {
  return DirectionAngle(Vec3fScale(FormationDirection, -1));
}
float TXFormationGroup::GetAngleViaCentralDirection() const { return DirectionAngle(Direction); }

float TXFormationGroup::GetAngleToGroup(TXGroup* other) {
  if (!other) return 0;
  FastCalcCentralPosition();
  other->FastCalcCentralPosition();
  return DirectionAngle(WideUnit(Flat(Vec3fSub(other->CentralPosition, CentralPosition))));
}

int32_t TXFormationGroup::GetRelativeQuarterOfPoint(float x, float z, float fov) const {
  // The cap keeps the front and back cones at 90 degrees or less, which leaves each side at least
  // as much.
  if (fov > 90) fov = 90;
  const float half = fov / 2;
  const TVec3f v = WideUnit(TVec3f{x - CentralPosition.x, 0, z - CentralPosition.z});
  const TVec3f d = WideUnit(Direction);
  if (!HasLength(v) || !HasLength(d)) return 2;
  const float c = Vec3fDot(d, v);
  double s, cosHalf, cosBack;
  DetSinCos(double(half) * kPiF / 180, s, cosHalf);
  DetSinCos(double(180 - half) * kPiF / 180, s, cosBack);
  // c is the cosine to the facing, so larger means more nearly ahead. With fov 60 the bounds are
  // 0.866 and -0.866: above the first is quarter 2, below the second is quarter 0, and what lies
  // between is a side. Facing (0, 0, -1), a point towards +x gives 3 and one towards -x gives 1.
  if (c > float(cosHalf)) return 2;
  if (float(cosBack) > c) return 0;
  // The y of d x v.
  return d.z * v.x - d.x * v.z < 0 ? 3 : 1;
}

int32_t TXFormationGroup::GetRelativeQuarter(TXGroup* other, float fov) const {
  if (!other) return 2;
  const TVec3f d = WideUnit(Direction), p = WideUnit(TurnPlus90(d)), m = WideUnit(TurnMinus90(d));
  const TVec3f to = Vec3fSub(other->CentralPosition, CentralPosition);
  if (!HasLength(Flat(to)) || !HasLength(d)) return 2;
  // The side cones start at the ends of the middle line, half the formation's width out, not at
  // the centre. A group has to stand beyond a flank to count as beside it, and fov is the opening
  // of these side cones, unlike in GetRelativeQuarterOfPoint. Whatever is in neither cone is in
  // front or behind by the sign of the cosine, exactly abreast being in front.
  const float w = HalfCols(grid_) * minX_;
  const TVec3f em = Vec3fAdd(CentralPosition, Vec3fScale(m, w));
  const TVec3f ep = Vec3fAdd(CentralPosition, Vec3fScale(p, w));
  if (HasLength(Vec3fSub(other->CentralPosition, em)) && IsWithinViewCone(em, m, other->CentralPosition, fov)) return 1;
  if (HasLength(Vec3fSub(other->CentralPosition, ep)) && IsWithinViewCone(ep, p, other->CentralPosition, fov)) return 3;
  return ClampedCosine(d, to) >= 0 ? 2 : 0;
}

// ---------------------------------------------------------------------------
// Proposals

void TXFormationGroup::GetComeToGroupPointNoTest(TXGroup* other, float maxDist, TVec3f& pos) {
  FastCalcCentralPosition();
  if (!other) {
    pos = CentralPosition;
    return;
  }
  other->FastCalcCentralPosition();
  const TVec3f u = WideUnit(Vec3fSub(CentralPosition, other->CentralPosition));
  // The point lies maxDist from the other group on this group's side, with no look at obstacles.
  // With the other at x 0, this group at x 100 and maxDist 30 it is x 30; from x 10 it is x 30 as
  // well, so a group that is too near is sent outwards.
  pos = HasLength(u) ? Vec3fAdd(other->CentralPosition, Vec3fScale(u, maxDist)) : CentralPosition;
}

void TXFormationGroup::GetComeToGroupPoint(TXGroup* other, float maxDist, TVec3f& pos) {
  FastCalcCentralPosition();
  if (!other) {
    pos = CentralPosition;
    return;
  }
  other->FastCalcCentralPosition();
  const TVec3f u = WideUnit(Vec3fSub(CentralPosition, other->CentralPosition));
  if (!HasLength(u)) {
    pos = CentralPosition;
    return;
  }
  // The probe starts at the other group and runs towards this one, so an obstacle brings the point
  // closer to the other group.
  ProbeAlong(other->CentralPosition, u, maxDist, 1, pos);
}

void TXFormationGroup::GetEvadePoint(TXGroup* other, float maxDist, TVec3f& pos) {
  FastCalcCentralPosition();
  // Set before the tests, so that a null group or two groups on one spot still leave a defined
  // point.
  pos = CentralPosition;
  if (!other) return;
  other->FastCalcCentralPosition();
  const TVec3f u = WideUnit(Vec3fSub(CentralPosition, other->CentralPosition));
  if (HasLength(u)) ProbeAlong(CentralPosition, u, maxDist, 1, pos);
}

void TXFormationGroup::ProbeFromCentre(const TVec3f& dir, float speed, float time, TVec3f& pos) {
  FastCalcCentralPosition();
  pos = CentralPosition;
  if (HasLength(dir)) ProbeAlong(CentralPosition, dir, speed * time, 1, pos);
}

void TXFormationGroup::GetRetreatVector(float enemyRadius, float retreatDistance, TVec3f& pos) {
  // The centres are taken as they stand and the enemies come from the table, so CalcEnemyGroupData
  // has to run first; it refreshes both.
  const TVec3f c = CentralPosition;
  pos = c;
  TVec3f sum{0, 0, 0};
  int32_t count = 0;
  for (int32_t i = 0; i < enemies_.Count(); ++i) {
    TXGroup* enemy = enemies_.Group(i);
    if (!enemy || enemies_.Dist(i) > enemyRadius || enemy->TagControl == GroupTagControlExcluded) continue;
    // Each enemy adds a vector of unit length, so a near one weighs no more than a far one.
    // Enemies towards +x and +z give (-1, 0, -1), a diagonal retreat, while two on opposite sides
    // cancel out and the point stays at the centre.
    Vec3fAddInPlace(sum, WideUnit(Vec3fSub(c, enemy->CentralPosition)));
    ++count;
  }
  // With no enemy in the radius the group backs off against its own facing.
  const TVec3f u = count > 0 ? WideUnit(Vec3fScale(sum, 1.0f / float(count))) : WideUnit(Vec3fScale(Direction, -1));
  if (!HasLength(u)) return;
  const TVec3f target = Vec3fAdd(c, Vec3fScale(u, retreatDistance));
  if (IsLineFree(c, target, 1)) {
    pos = target;
    return;
  }
  float farthest = -1;
  // The straight way comes first and only a strictly longer one replaces it, so it wins a tie.
  // farthest starts at -1 so that even a probe of length 0 is taken.
  for (const TVec3f& way : {u, Turned(u, 45), Turned(u, -45)}) {
    TVec3f end;
    ProbeAlong(c, way, retreatDistance, 1, end);
    if (const float d = SqrtGroundDistance(c, end); d > farthest) {
      farthest = d;
      pos = end;
    }
  }
}

bool TXFormationGroup::IsInFrontOf(TXGroup* other) {
  TXFormationGroup* o = Formation(other);
  if (!o) return false;
  const TVec3f d = WideUnit(Direction), p = WideUnit(TurnPlus90(d)), m = WideUnit(TurnMinus90(d));
  const float h = (HalfRows(grid_) + 1) * minY_, w = (HalfCols(grid_) + 1) * minX_;
  const TVec3f front = Vec3fAdd(CentralPosition, Vec3fScale(d, h));
  const TVec3f back = Vec3fSub(CentralPosition, Vec3fScale(d, h));
  const TVec3f a[4] = {Vec3fAdd(front, Vec3fScale(p, w)), Vec3fAdd(front, Vec3fScale(m, w)),
                       Vec3fAdd(back, Vec3fScale(p, w)), Vec3fAdd(back, Vec3fScale(m, w))};
  const TVec3f od = WideUnit(o->Direction), op = WideUnit(TurnPlus90(od)), om = WideUnit(TurnMinus90(od));
  const float oh = (HalfRows(o->grid_) + 1) * o->minY_, ow = (HalfCols(o->grid_) + 1) * o->minX_;
  const TVec3f oFront = Vec3fAdd(o->CentralPosition, Vec3fScale(od, oh));
  const TVec3f f1 = Vec3fAdd(oFront, Vec3fScale(op, ow)), f2 = Vec3fAdd(oFront, Vec3fScale(om, ow));
  // The y of (x - y) x od.
  auto side = [&od](const TVec3f& x, const TVec3f& y) {
    const TVec3f v = Vec3fSub(x, y);
    return v.z * od.x - v.x * od.z;
  };
  // side tells on which hand of a line along the other's facing a corner lies. If the four corners
  // are on the same hand of the lines through both f1 and f2, this box is wholly beside the strip
  // ahead of the other group. For a strip from x -5 to 5, a box from x 8 to 12 is beside it, and
  // one from 3 to 7 is not.
  const float ref = side(f1, a[0]);
  bool allOneSide = true;
  for (const TVec3f& ai : a)
    if (side(f1, ai) * ref < 0 || side(f2, ai) * ref < 0) allOneSide = false;
  if (allOneSide) return false;
  // The box overlaps the strip sideways, so now depth decides: one corner ahead of the other's
  // front line is enough.
  for (const TVec3f& ai : a)
    if (Vec3fDot(Vec3fSub(ai, f1), od) > 0) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Groups between

TXGroup* TXFormationGroup::BetweenByQuarter(const TXGroupTable& table, TXGroup* other) {
  TXFormationGroup* o = Formation(other);
  if (!o) return nullptr;
  const float d = GetFastDistanceToGroup(o);
  for (int32_t i = 0; i < table.Count(); ++i) {
    // Other itself stands at no distance from itself: it is not between.
    TXFormationGroup* g = Formation(table.Group(i));
    // Between means nearer to other than this group is, and in the quarter that other faces. The
    // first match in table order is returned, not the nearest. GetFastDistanceToGroup also
    // refreshes g's centre, which GetRelativeQuarter then reads.
    if (g && g != o && g->GetFastDistanceToGroup(o) < d && o->GetRelativeQuarter(g, RQFOV) == 2) return g;
  }
  return nullptr;
}

TXGroup* TXFormationGroup::BetweenOnLine(const TXGroupTable& table, const TVec3f& start, const TVec3f& end,
                                         const TXGroup* other) const {
  for (int32_t i = 0; i < table.Count(); ++i) {
    const TXFormationGroup* g = Formation(table.Group(i));
    if (g && g != other && QuadSideCrosses(g->GetBoxCorners(), start, end)) return table.Group(i);
  }
  return nullptr;
}

TXGroup* TXFormationGroup::BetweenInFOV(const TXGroupTable& table, TXGroup* other, float fov) {
  if (!other) return nullptr;
  FastCalcCentralPosition();
  other->FastCalcCentralPosition();
  const TVec3f c = CentralPosition;
  const float d0 = SqrtGroundDistance(c, other->CentralPosition);
  const TVec3f toOther = Flat(Vec3fSub(other->CentralPosition, c));
  const TVec3f v = Vec3fLength(toOther) > 1e-5f ? WideUnit(toOther) : TVec3f{0, 0, 1};
  for (int32_t i = 0; i < table.Count(); ++i) {
    TXFormationGroup* g = Formation(table.Group(i));
    // Only groups nearer than other can be between. If other is in the table its distance equals
    // d0, so the strict comparison leaves it out. The call also refreshes g's centre before the
    // corners are built on it.
    if (!g || !(GetFastDistanceToGroup(g) < d0)) continue;
    const TVec3f dg = g->Direction, sg = TurnPlus90(dg);
    // The full width over the used columns, halved when q1 is built: columns 2 to 6 with MinX 3
    // span 12, so the corners stand 6 to either side.
    const float w = float(g->grid_.UsedRightColIndex - g->grid_.UsedLeftColIndex) * g->minX_;
    const float h = float(g->grid_.UsedBottomRowIndex - g->grid_.UsedTopRowIndex) * g->minY_;
    const TVec3f q1 = Vec3fAdd(Vec3fAdd(g->CentralPosition, Vec3fScale(sg, w / 2)), Vec3fScale(dg, h / 2));
    const TVec3f q2 = Vec3fSub(q1, Vec3fScale(dg, h));
    const TVec3f q3 = Vec3fSub(q2, Vec3fScale(sg, w));
    const TVec3f q4 = Vec3fAdd(q3, Vec3fScale(dg, h));
    for (const TVec3f& q : {g->CentralPosition, q1, q2, q3, q4})
      if (HasLength(Vec3fSub(q, c)) && IsWithinViewCone(c, v, q, fov)) return g;
  }
  return nullptr;
}

TXGroup* TXFormationGroup::FindFriendGroupBetween(TXGroup* other) { return BetweenByQuarter(friends_, other); }
TXGroup* TXFormationGroup::FindEnemyGroupBetween(TXGroup* other) { return BetweenByQuarter(enemies_, other); }
TXGroup* TXFormationGroup::FindFriendGroupBetweenOnLine(TXGroup* other) {
  return other ? BetweenOnLine(friends_, CentralPosition, other->CentralPosition, other) : nullptr;
}
TXGroup* TXFormationGroup::FindEnemyGroupBetweenOnLine(TXGroup* other) {
  return other ? BetweenOnLine(enemies_, CentralPosition, other->CentralPosition, other) : nullptr;
}
TXGroup* TXFormationGroup::FindGroupOnSegment(const TVec3f& start, const TVec3f& end) const {
  // Enemies go first: a friendly group is returned only when no enemy box crosses the segment.
  if (TXGroup* g = BetweenOnLine(enemies_, start, end, nullptr)) return g;
  return BetweenOnLine(friends_, start, end, nullptr);
}
TXGroup* TXFormationGroup::FindFriendGroupBetweenInFOV(TXGroup* other, float fov) {
  return BetweenInFOV(friends_, other, fov);
}
TXGroup* TXFormationGroup::FindEnemyGroupBetweenInFOV(TXGroup* other, float fov) {
  return BetweenInFOV(enemies_, other, fov);
}

// ---------------------------------------------------------------------------
// Planned overlaps

namespace {

// A planned formation: a circle (radius > 0) or a rectangle.
struct TPlannedShape {
  TVec3f centre{0, 0, 0};
  float radius = 0;
  TQuadCorners quad{};
};

TPlannedShape PlannedShape(const TXFormationGroup& g, const TVec3f& pos, const TVec3f& dir) {
  TPlannedShape shape;
  // CircularBuilded is what the last Apply or ApplyExt settled on, so the shape follows the layout
  // actually used, not the mere wish for a circle.
  if (g.CircularBuilded) {
    shape.centre = pos;
    shape.radius = g.GetCircleRadius() * g.IntersectionKoef;
    return shape;
  }
  const float width = float(g.GameObjectsGrid().GridCols()) * g.MinX();
  const float depth = float(g.GameObjectsGrid().GridRows()) * g.MinY();
  const TVec3f s = TurnPlus90(dir);
  TQuadCorners& q = shape.quad;
  // pos is the middle of the front edge and the depth runs back from it. dir must have unit
  // length, since it is scaled as it comes.
  q[0] = Vec3fAdd(pos, Vec3fScale(s, width / 2));
  q[1] = Vec3fSub(q[0], Vec3fScale(dir, depth));
  q[2] = Vec3fSub(q[1], Vec3fScale(s, width));
  q[3] = Vec3fAdd(q[2], Vec3fScale(dir, depth));
  const TVec3f mid = Vec3fScale(Vec3fAdd(q[0], q[2]), 0.5f);
  // Scales the rectangle about its own middle. Facing (0, 0, -1) from z 0 with a depth of 6, the
  // middle is at z 3, and a factor of 0.5 leaves z 1.5 to 4.5.
  for (TVec3f& corner : q) corner = Vec3fAdd(mid, Vec3fScale(Vec3fSub(corner, mid), g.IntersectionKoef));
  return shape;
}

bool CircleMeetsQuad(const TPlannedShape& circle, const TQuadCorners& q) {
  // A circle deep inside a large rectangle is farther than its radius from all four sides, so the
  // centre has to be tested separately.
  if (PointInQuadXZ(q, circle.centre.x, circle.centre.z) == 1) return true;
  for (int k = 0; k < 4; ++k)
    if (DistanceToSegment(Flat(circle.centre), Flat(q[size_t(k)]), Flat(q[size_t((k + 1) % 4)])) < circle.radius)
      return true;
  return false;
}

}  // namespace

bool TXFormationGroup::WouldOverlap(const TVec3f& posA, const TVec3f& posB, const TVec3f& dirA, const TVec3f& dirB,
                                    TXGroup* other) {
  TXFormationGroup* b = Formation(other);
  if (!b) return false;
  FastCalcCentralPosition();
  b->FastCalcCentralPosition();
  const TPlannedShape sa = PlannedShape(*this, posA, dirA), sb = PlannedShape(*b, posB, dirB);
  const bool circleA = CircularBuilded, circleB = b->CircularBuilded;
  // Circles that just touch do not overlap: radii 5 and 7 at a distance of 12 give false. Two
  // rectangles, in contrast, overlap as soon as their distance falls below 1e-5.
  if (circleA && circleB) return SqrtGroundDistance(sa.centre, sb.centre) < sa.radius + sb.radius;
  if (circleA) return CircleMeetsQuad(sa, sb.quad);
  if (circleB) return CircleMeetsQuad(sb, sa.quad);
  return QuadDistance2D(sa.quad, sb.quad) < 1e-5f;
}

}  // namespace engine
