// A group's move order, second half: every member's track points from the
// stations along the route. Each member walks its own lane across the
// corridor, gathers with the others in formation blocks (collecting
// points, tagged with the block's number) where the corridor is wide
// enough, and ends in the formation at FormationPosition: on rings, on its
// wall cell or in rows that keep clear of obstacles behind and beside the
// place. The tracks are then trimmed at both ends, members that face away
// from their way get a side point, and a member whose straight way to its
// next point is blocked walks the track-node graph instead.
//
// Random offsets come from the player's seeded generator in a fixed order,
// so every peer lays the same points.
//
// Sections: members along the stations | end of the tracks | trimming and
// start | ray-cast correction
#include <cmath>

#include "base/ground/groundgeometry.h"
#include "movement/groups/formationmath_internal.h"
#include "movement/groups/group.h"
#include "objects/gameobject.h"
#include "objects/world/gamelinks.h"
#include "objects/world/tracknodes.h"
#include "objects/world/world.h"
#include "project/players/players.h"

namespace engine {

using namespace formation;

namespace {

// The pair moved toward each other until it is at most the formation's
// width apart (a little less: 95 % of the excess).
void Narrow(TVec3f& p, TVec3f& q, float halfWidth) {
  const float d = GroundDistance(p, q);
  if (!(d > 2 * halfWidth)) return;
  const float e = (d - 2 * halfWidth) * 0.5f * 0.95f;
  p = AddScaled(p, Unit(Sub(q, p)), e);
  q = AddScaled(q, Unit(Sub(p, q)), e);
}

TVec3f Mid(const TVec3f& a, const TVec3f& b) { return Lerp(a, b, 0.5f); }

}  // namespace

float TXFormationGroup::LaneT(int32_t col) const {
  const int32_t left = grid_.UsedLeftColIndex, right = grid_.UsedRightColIndex;
  return right == left ? 0.5f : float(col - left) / float(right - left);
}

TVec3f TXFormationGroup::LanePoint(const TVec3f& p, const TVec3f& q, int32_t col) const {
  TVec3f x = Lerp(p, q, LaneT(col));
  x.y = 0;
  return x;
}

// ---------------------------------------------------------------------------
// Members along the stations

bool TXFormationGroup::CollectingBlock(const TXMoveOrder& order, int32_t k, int32_t block) {
  const TVec3f &a0 = order.A[size_t(k)], &b0 = order.B[size_t(k)];
  const TVec3f &a1 = order.A[size_t(k + 1)], &b1 = order.B[size_t(k + 1)];
  const TVec3f m0 = Mid(a0, b0), m1 = Mid(a1, b1);
  TVec3f dir;
  if (!NearlySame(m0, m1))
    dir = Unit(Sub(m1, m0));
  else if (NearlySame(a1, a0))
    dir = TurnPlus90(Unit(Sub(b0, a0)));
  else
    dir = Unit(Sub(a1, a0));
  const TVec3f na = Unit(TurnPlus90(dir)), nb = Unit(TurnMinus90(dir));
  const TVec3f ahead = Sub(m1, m0);
  // Where the block may start and where it must end on the centre line.
  TVec3f front = m0;
  if (!CrossLines(m0, m1, a0, Add(a0, nb), front) || Cosine(ahead, Sub(front, m0)) < 0)
    if (!CrossLines(m0, m1, b0, Add(b0, na), front) || Cosine(ahead, Sub(front, m0)) < 0) front = m0;
  TVec3f back = m1;
  if (!CrossLines(m0, m1, a1, Add(a1, nb), back) || Cosine(ahead, Sub(m1, back)) < 0)
    if (!CrossLines(m0, m1, b1, Add(b1, na), back) || Cosine(ahead, Sub(m1, back)) < 0) back = m1;
  if (k == 0) {
    // The first block starts ahead of the group's own footprint.
    const float along = (order.RowCentre + 1.1f) * minY_, behind = (order.RowCentre + 1) * minY_;
    const float side = order.ColCentre * minX_;
    const TVec3f& s = order.Start;
    const TVec3f corners[4] = {
        AddScaled(AddScaled(s, dir, along), na, side), AddScaled(AddScaled(s, dir, along), nb, side),
        AddScaled(AddScaled(s, dir, -behind), nb, side), AddScaled(AddScaled(s, dir, -behind), na, side)};
    const TVec3f across = Sub(na, nb);
    float best = -1;
    for (const TVec3f& corner : corners) {
      TVec3f projected;
      if (!CrossLines(m0, m1, corner, Add(corner, across), projected)) continue;
      const float distance = GroundDistance(projected, m1);
      if (best < 0 || distance < best) best = distance, front = projected;
    }
  }
  if (!(Cosine(dir, Sub(back, front)) > 0) || !(GroundDistance(front, back) > float(order.Rows) * minY_)) return false;
  const TXGameObjectsGrid& grid = grid_;
  const int32_t top = grid.UsedTopRowIndex, bottom = grid.UsedBottomRowIndex;
  for (int32_t r = bottom; r >= top; --r) {
    const TVec3f centre = AddScaled(front, dir, float(bottom - r) * minY_);
    TVec3f pa, pb;
    if (!CrossLines(centre, Add(centre, Sub(na, nb)), a0, a1, pa)) pa = AddScaled(centre, na, order.HalfWidth);
    if (!CrossLines(centre, Add(centre, Sub(na, nb)), b0, b1, pb)) pb = AddScaled(centre, nb, order.HalfWidth);
    Narrow(pa, pb, order.HalfWidth);
    for (int32_t c = grid.UsedLeftColIndex; c <= grid.UsedRightColIndex; ++c) {
      TXGameObject* member = grid.GetObject(r, c);
      TXMovingTrackPoint* track = member ? MemberTrack(member) : nullptr;
      if (!track) continue;
      TVec3f x = LanePoint(pa, pb, c);
      if (randomOffset_ && r == bottom) {
        x.x += NextRandom() * dir.x * 0.5f * offsetX_;
        x.z += NextRandom() * dir.z * 0.5f * offsetY_;
      } else {
        x = Add(x, RandomOffsetXZ());
      }
      track->AddPoint(x, block);
    }
  }
  return true;
}

void TXFormationGroup::LayMemberPoints(TXMoveOrder& order) {
  const int32_t m = order.StationCount();
  int32_t block = 0;
  const float wide = StretchFactor * 2 * order.HalfWidth;
  for (int32_t k = 0; k < m; ++k) {
    TVec3f pa = order.A[size_t(k)], pb = order.B[size_t(k)];
    Narrow(pa, pb, order.HalfWidth);
    const TXGameObjectsGrid& grid = grid_;
    for (int32_t r = grid.UsedBottomRowIndex; r >= grid.UsedTopRowIndex; --r)
      for (int32_t c = grid.UsedLeftColIndex; c <= grid.UsedRightColIndex; ++c)
        if (TXGameObject* member = grid.GetObject(r, c))
          if (TXMovingTrackPoint* track = MemberTrack(member)) track->AddPoint(LanePoint(pa, pb, c));
    if (MakeCollectingPoints && k < m - 1 && GroundDistance(order.A[size_t(k)], order.B[size_t(k)]) > wide &&
        GroundDistance(order.A[size_t(k + 1)], order.B[size_t(k + 1)]) > wide && CollectingBlock(order, k, block + 1))
      ++block;
  }
  if (FinalReflect && PermitWidthReflection) grid_.MirrorColumns();
  if (FinalReflect && PermitHeightReflection) grid_.MirrorRowsAndDefragment();
  CircularBuilded = Circular && CountGameObjects() >= 3;
  PosCorrected = false;

  if (StretchWallMode)
    LayEndOnWalls();
  else if (!(CircularBuilded && LayEndOnRings()))
    LayEndInRows(order);

  // The members walk their new points in the group's mode.
  for (TXGameObject* member : members_)
    if (TXMovingTrackPoint* track = MemberTrack(member); track && track->GetPointCount() > 0)
      track->SetMovementMode(MovementMode);
  TrimTracks(order);
}

// ---------------------------------------------------------------------------
// End of the tracks

void TXFormationGroup::LayEndOnWalls() {
  for (TXGameObject* member : members_) {
    TXMovingTrackPoint* track = MemberTrack(member);
    if (track && track->GetPointCount() > 0 && track->WantWallCell)
      track->SetPoint(track->GetPointCount() - 1, track->WantWallCell->GetPosition());
  }
}

bool TXFormationGroup::LayEndOnRings() {
  const std::vector<TXGameObject*> work = RingOrder(members_);
  WorkList = work;
  const int32_t n = int32_t(work.size());
  int32_t last = n - 1;
  if (n >= 2 && PriorityOf(work.back()) >= kCentrePriority) last = n - 2;
  const int32_t rings = last >= 1 ? RingCount(last, minY_, minX_) : (RingPlaces(1, minY_, minX_) > 0 ? 1 : 0);
  // Spacings that give no ring: the rows instead.
  if (rings == 0) {
    CircularBuilded = false;
    return false;
  }
  auto add = [&](TXGameObject* member, TVec3f x) {
    x.y = 0;
    x = Add(x, RandomOffsetXZ());
    if (TXMovingTrackPoint* track = MemberTrack(member)) track->AddPoint(x);
  };
  int32_t index = last - 1;
  for (int32_t q = 1; q <= rings && index >= 1; ++q) {
    const float radius = float(q) * minY_;
    const int32_t places = RingPlaces(q, minY_, minX_);
    for (int32_t u = 0; u < places && index >= 1; ++u)
      add(work[size_t(index--)], AddScaled(FormationPosition, Turn(FormationDirection, 2 * kPi * u / places), radius));
  }
  if (n > 0 && PriorityOf(work.back()) >= kCentrePriority) add(work.back(), FormationPosition);
  return true;
}

void TXFormationGroup::LayEndInRows(const TXMoveOrder& order) {
  const TXGameObjectsGrid& grid = grid_;
  const int32_t top = grid.UsedTopRowIndex, bottom = grid.UsedBottomRowIndex;
  const TVec3f& fd = FormationDirection;
  const float step = order.Step, hw = order.HalfWidth;
  // Rows that do not fit behind the place move forward.
  TVec3f base = FormationPosition, back;
  ProbeAlong(FormationPosition, Scale(fd, -1), float(order.Rows) * minY_, step, back);
  const float room = GroundDistance(back, FormationPosition);
  if (room < float(bottom - top) * minY_) {
    ProbeAlong(FormationPosition, fd, float(order.Rows) * minY_ - room, step, base);
    PosCorrected = true;
  }
  // The rows grow on the ground: a facing nearly straight up (a recorded
  // (0, 1, 1e-21)) left the sides' steps 1e-22 long, and a row never grew
  // to its width.
  const TVec3f na = Unit(Flat(TurnPlus90(fd))), nb = Unit(Flat(TurnMinus90(fd)));
  const TVec3f lastA = order.A.empty() ? AddScaled(FormationPosition, na, hw) : order.A.back();
  const TVec3f lastB = order.B.empty() ? AddScaled(FormationPosition, nb, hw) : order.B.back();
  TVec3f pa = lastA, pb = lastB;
  Narrow(pa, pb, hw);
  const float tolerance = 2 * std::max(minX_, minY_);
  const TXWorld* world = LineWorld();
  const int32_t turns = GrowthTurns(2 * hw, step, world ? world->Width() : 0, world ? world->Height() : 0);
  for (int32_t r = top; r <= bottom; ++r) {
    // Each row grows from its centre to both sides while the sides still
    // see the last station's.
    const TVec3f centre = AddScaled(base, fd, -(float(r - top) * minY_));
    TVec3f ca = centre, cb = centre;
    bool growA = GroundLength(na) > 0, growB = GroundLength(nb) > 0;
    for (int32_t turn = 0; turn < turns && GroundDistance(ca, cb) < 2 * hw && (growA || growB); ++turn) {
      if (growA) {
        ca = AddScaled(ca, na, step);
        growA = IsLineFree(ca, lastA, step);
        if (growA && GroundDistance(ca, cb) <= 2 * hw) pa = ca;
      }
      if (growB) {
        cb = AddScaled(cb, nb, step);
        growB = IsLineFree(cb, lastB, step);
        if (growB && GroundDistance(ca, cb) <= 2 * hw) pb = cb;
      }
    }
    if (std::fabs(2 * hw - GroundDistance(pa, pb)) <= tolerance) {
      if (GroundDistance(Mid(pa, pb), centre) > tolerance) PosCorrected = true;
    } else {
      PosCorrected = true;
    }
    for (int32_t c = grid.UsedLeftColIndex; c <= grid.UsedRightColIndex; ++c) {
      TXGameObject* member = grid.GetObject(r, c);
      TXMovingTrackPoint* track = member ? MemberTrack(member) : nullptr;
      if (track) track->AddPoint(Add(LanePoint(pa, pb, c), RandomOffsetXZ()));
    }
  }
}

// ---------------------------------------------------------------------------
// Trimming and start

void TXFormationGroup::TrimTracks(const TXMoveOrder& order) {
  const float step = order.Step;
  if (SmoothPointsEnd)
    for (TXGameObject* member : members_) {
      TXMovingTrackPoint* track = MemberTrack(member);
      // Never a collecting point: the group waits for its members there.
      while (track && track->GetPointCount() >= 3) {
        const int32_t n = track->GetPointCount();
        if (!(track->GetPointTag(n - 2) < 1 && IsLineFree(track->GetPoint(n - 1), track->GetPoint(n - 3), step))) break;
        track->DeletePoint(n - 2);
      }
    }
  for (TXGameObject* member : members_) {
    TXMovingTrackPoint* track = MemberTrack(member);
    if (!track) continue;
    const int32_t n = track->GetPointCount();
    if (SmoothPointsStart && n >= 2) {
      const TVec3f position = member->Position().GetAsAffine();
      int32_t i = 0;
      while (i < n - 1 && track->GetPointTag(i) == 0 && IsLineFree(position, track->GetPoint(i + 1), step)) ++i;
      track->SetCurrentPointIndex(i);
      track->PathValue() = i;
    } else if (n == 1) {
      track->SetCurrentPointIndex(0);
      track->PathValue() = 0;
    }
    track->UpdateTargetPosition();
  }

  const TXGameObjectsGrid& grid = grid_;
  auto eachSlot = [&](auto&& visit) {
    for (int32_t r = grid.UsedTopRowIndex; r <= grid.UsedBottomRowIndex; ++r)
      for (int32_t c = grid.UsedLeftColIndex; c <= grid.UsedRightColIndex; ++c)
        if (TXGameObject* member = grid.GetObject(r, c))
          if (TXMovingTrackPoint* track = MemberTrack(member)) visit(member, track);
  };
  if (NearestPoint)
    eachSlot([&](TXGameObject* member, TXMovingTrackPoint* track) {
      const TVec3f p = member->Position().GetAsAffine();
      auto distance = [&](int32_t i) {
        const TVec3f q = track->GetPoint(i);
        return (q.x - p.x) * (q.x - p.x) + (q.z - p.z) * (q.z - p.z);
      };
      const int32_t n = track->GetPointCount();
      const int32_t current = track->CurrentPointIndex;
      if (current >= 0 && current < n)
        for (int32_t i = current + 1; i < n; ++i)
          if (distance(i) < distance(track->CurrentPointIndex)) {
            track->SetCurrentPointIndex(i);
            track->PathValue() = i;
          }
      if (!ExtPointsBuild) track->StartPresetMovement();
    });
  if (ExtPointsBuild) {
    float dist = float(order.Rows) * ExtPointsMinDist;
    const int32_t top = grid.UsedTopRowIndex, bottom = grid.UsedBottomRowIndex;
    const int32_t left = grid.UsedLeftColIndex, right = grid.UsedRightColIndex;
    for (int32_t i = 0; i <= bottom - top; ++i) {
      const int32_t r = FinalReflect ? top + i : bottom - i;
      for (int32_t j = 0; j <= right - left; ++j) {
        const int32_t c = FinalReflect ? left + j : right - j;
        TXGameObject* member = grid.GetObject(r, c);
        TXMovingTrackPoint* track = member ? MemberTrack(member) : nullptr;
        if (!track) continue;
        TVec3f heading = member->GetTrackDirection();
        heading.y = 0;
        const TVec3f facing = member->GetTransformedVirtualDirection();
        if (AngleOfCosine(Cosine(heading, facing)) > ExtPointsAngle) {
          const float e = NextRandom() * ExtPointsMaxDist - ExtPointsMaxDist * 0.5f + dist;
          if (e >= ExtPointsMinDist * 0.5f) {
            track->SetExtPointEnabled(true);
            track->SetExtPoint(AddScaled(member->Position().GetAsAffine(), facing, e));
          }
        }
        track->StartPresetMovement();
      }
      dist -= ExtPointsMinDist;
    }
  } else if (!NearestPoint) {
    for (TXGameObject* member : members_)
      if (TXMovingTrackPoint* track = MemberTrack(member)) track->StartPresetMovement();
  }
}

// ---------------------------------------------------------------------------
// Ray-cast correction

void TXFormationGroup::RayCastCorrection() {
  if (BVRayCastIntersected < 1) return;
  TXWorld* world = LineWorld();
  TXTrackNodeList* nodes = world ? world->TrackNodes().GetActiveList() : nullptr;
  for (TXGameObject* member : members_) {
    TXMovingTrackPoint* track = MemberTrack(member);
    if (!track || track->GetPointCount() == 0) continue;
    const int32_t index =
        track->CurrentPointIndex < 0 ? 0 : std::min(track->CurrentPointIndex, track->GetPointCount() - 1);
    TVec3f p = track->GetPoint(index);
    const TVec3f position = member->Position().GetAsAffine();
    TVec3f hit;
    if (TestLine(position, p, hit) != 2) continue;
    // A member raised on an object, or a point on one, routes by layers.
    const bool raised = std::fabs(TerrainHeight(position) - position.y) >= 1;
    p.y = TerrainHeight(p);
    const bool onObject = PickObjectOnSegment(Add(p, {0, 50, 0}), Sub(p, {0, 10, 0})) != nullptr;
    if (nodes && nodes->FindRoute(position, p, onObject ? 1 : 0, raised ? 1 : 0, true)) {
      for (int32_t i = track->CurrentPointIndex - 1; i >= 0; --i) track->DeletePoint(i);
      for (size_t i = 0; i < nodes->TrackPoints.size(); ++i) track->InsertPoint(int32_t(i), nodes->TrackPoints[i]);
    }
    track->SetCurrentPointIndex(0);
    track->UpdateTargetPosition();
  }
}

float TXFormationGroup::TerrainHeight(const TVec3f& p) const {
  const TXPlayer* player = GetPlayer();
  const TXPlayers* players = player ? player->Players() : nullptr;
  IXPlayersHost* host = players ? players->Host() : nullptr;
  IXGameGround* ground = host ? host->Ground() : nullptr;
  return ground ? ground->GetGroundHeight(p.x, -p.z) : 0.0f;
}

}  // namespace engine
