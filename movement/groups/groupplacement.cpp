// A group's placement orders: the formation laid out at FormationPosition
// facing FormationDirection, as rings round the centre, on the members'
// wall cells, in the grid's rectangle, or (ApplyExt) in rows squeezed
// between the obstacles around the place. At design time a member is put
// in place at once; in the game its slot becomes the last point of its
// track and it walks there.
//
// Random offsets come from the player's seeded generator, two draws per
// slot (across, then along), so every peer lays out the same places.
//
// Sections: member placement | Apply | ApplyExt | turns | track-node order
#include <cmath>

#include "movement/groups/formationmath_internal.h"
#include "movement/groups/group.h"
#include "objects/gameobject.h"
#include "objects/world/tracknodes.h"
#include "objects/world/world.h"
#include "project/players/players.h"
#include "project/roles/projectobjects.h"

namespace engine {

using namespace formation;

namespace {

TVec3f MemberPosition(TXGameObject* member) { return member->Position().GetAsAffine(); }

// ---------------------------------------------------------------------------
// Member placement

// At once: the member stands at x (only x and z with whole false) and its
// track holds that one point, standing.
void PlaceAtOnce(TXGameObject* member, const TVec3f& x, bool whole) {
  const TVec3f old = MemberPosition(member);
  const TVec3f p = whole ? x : TVec3f{x.x, old.y, x.z};
  member->Position().SetPoint(p.x, p.y, p.z);
  if (TXMovingTrackPoint* track = MemberTrack(member)) {
    track->ClearPoints();
    track->SetCurrentPointIndex(0);
    track->PathValue() = 0;
    track->SetMovementMode(TXMovementMode::mmNone);
    track->AddPoint({p.x, 0, p.z});
    track->UpdateTargetPosition();
  }
  member->VirtualAxesChanged = true;
}

// By track: x on the ground replaces the last point of the track; with
// restart a standing member starts again from its stored start index.
void PlaceByTrack(TXGameObject* member, const TVec3f& x, bool restart) {
  TXMovingTrackPoint* track = MemberTrack(member);
  if (!track) return;
  if (track->GetPointCount() > 0) track->DeletePoint(track->GetPointCount() - 1);
  track->AddPoint({x.x, 0, x.z});
  if (restart && track->GetMovementMode() == TXMovementMode::mmNone) track->SetCurrentPointIndex(track->PathValue());
  track->UpdateTargetPosition();
}

}  // namespace

float TXFormationGroup::NextRandom() {
  TXPlayer* player = GetPlayer();
  return player ? player->NextRandomValue() : 0.5f;
}

TVec3f TXFormationGroup::RandomOffsetXZ() {
  if (!randomOffset_) return {0, 0, 0};
  const float x = (NextRandom() - 0.5f) * 2 * offsetX_;
  const float z = (NextRandom() - 0.5f) * 2 * offsetY_;
  return {x, 0, z};
}

// ---------------------------------------------------------------------------
// Apply

int32_t TXFormationGroup::RingsFor(int32_t n) const { return RingCount(n, minY_, minX_); }

// More places on the outer ring than this is no ring a group could fill:
// a column spacing far below the row spacing (a recording's or a script's
// 1e-6 beside 1000 gives a billion places), whose test would draw a line
// to each place. Such spacings lay the rectangle.
constexpr int32_t kMostRingPlaces = 4096;

bool TXFormationGroup::RingLinesFree() {
  const int32_t k = RingsFor(CountGameObjects());
  if (k == 0) return false;
  const float radius = float(k) * minY_;
  const int32_t n = RingPlaces(k, minY_, minX_);
  if (n > kMostRingPlaces) return false;
  for (int32_t i = 0; i < n; ++i) {
    const TVec3f point = AddScaled(FormationPosition, Turn(FormationDirection, 2 * kPi * i / n), radius);
    if (!IsLineFree(FormationPosition, point, 0.5f)) return false;
  }
  return true;
}

void TXFormationGroup::LayRings(bool atOnce) {
  const std::vector<TXGameObject*> work = RingOrder(members_);
  if (work.empty()) return;
  const bool centre = PriorityOf(work.back()) >= kCentrePriority;
  int32_t last = int32_t(work.size()) - 1;
  if (last >= 1 && centre) --last;
  const int32_t rings = RingsFor(last);
  const TVec3f& p = FormationPosition;
  auto place = [&](TXGameObject* member, TVec3f x) {
    x = Add(x, RandomOffsetXZ());
    if (atOnce) {
      PlaceAtOnce(member, x, true);
    } else {
      x.y = 0;
      PlaceByTrack(member, x, false);
    }
  };
  for (int32_t r = 1; r <= rings && last >= 0; ++r) {
    const float radius = float(r) * minY_;
    const int32_t m = RingPlaces(r, minY_, minX_);
    for (int32_t i = 0; i < m && last >= 0; ++i)
      place(work[size_t(last--)], AddScaled(p, Turn(FormationDirection, 2 * kPi * i / m), radius));
  }
  if (centre) place(work.back(), p);
}

void TXFormationGroup::LayWallCells() {
  for (TXGameObject* member : members_) {
    TXMovingTrackPoint* track = MemberTrack(member);
    if (!track || !track->WantWallCell) continue;
    const TVec3f w = track->WantWallCell->GetPosition();
    if (DesignTime) {
      member->Position().SetPoint(w.x, w.y, w.z);
      track->ClearPoints();
      track->SetCurrentPointIndex(0);
      track->PathValue() = 0;
      track->SetMovementMode(TXMovementMode::mmNone);
      track->AddPoint(w);
    } else if (track->GetPointCount() > 0) {
      track->SetPoint(track->GetPointCount() - 1, w);
    } else {
      track->AddPoint(w);
    }
    track->UpdateTargetPosition();
    member->VirtualAxesChanged = true;
  }
  if (DesignTime) SetObjectsDirection(FormationDirection);
}

void TXFormationGroup::LayRectangle() {
  if (UseArrowAngle) FormationDirection = ArrowDirection(Angle);
  FormationDirection = Unit(FormationDirection);
  // The turn that brings (0, 0, -1) onto the facing.
  const TVec3f north{0, 0, -1};
  float a = AngleOfCosine(Cosine(north, FormationDirection));
  if (CrossY(north, FormationDirection) < 0) a = -a;
  double sa, ca;
  DetSinCos(double(a), sa, ca);
  const float s = float(sa), c = float(ca);
  const TXGameObjectsGrid& grid = grid_;
  const float cmid = float(grid.UsedLeftColIndex + grid.UsedRightColIndex) / 2;
  const TVec3f& p = FormationPosition;
  for (int32_t r = grid.UsedTopRowIndex; r <= grid.UsedBottomRowIndex; ++r)
    for (int32_t col = grid.UsedLeftColIndex; col <= grid.UsedRightColIndex; ++col) {
      TXGameObject* member = grid.GetObject(r, col);
      if (!member) continue;
      const TVec3f offset = RandomOffsetXZ();
      const float dx = (float(col) - cmid) * minX_ + offset.x;
      const float dz = float(r) * minY_ + offset.z;
      const TVec3f x{c * dx + s * dz + p.x, 0, c * dz - s * dx + p.z};
      if (DesignTime)
        PlaceAtOnce(member, x, false);
      else
        PlaceByTrack(member, x, true);
    }
  if (DesignTime) SetObjectsDirection(FormationDirection);
}

void TXFormationGroup::Apply() {
  if (IXRecordManager* records = RecordManager(); records && !records->AllowGroupApply(this)) return;
  CollectingCount = 0;
  if (StretchWallMode) {
    LayWallCells();
  } else {
    CircularBuilded = Circular && RingLinesFree();
    if (CircularBuilded)
      LayRings(DesignTime);
    else
      LayRectangle();
  }
  if (DesignTime && flagman_)
    if (const auto* leader = dynamic_cast<const TXMovingTrackPoint*>(flagman_->TrackPoint()))
      for (TXGameObject* member : members_) {
        const auto* track = dynamic_cast<const TXMovingTrackPoint*>(member->TrackPoint());
        if (member == flagman_ || !member->HasOwnTrackPoint() || !track || track->FlagmanIndex < 0) continue;
        const TVec3f f = leader->GetFollowPointAbsolute(track->FlagmanIndex);
        member->Position().SetPoint(f.x, f.y, f.z);
        member->PlaceOnGround(true);
      }
  CentralStamp = 0;
  FastCalcCentralPosition();
}

// ---------------------------------------------------------------------------
// ApplyExt

void TXFormationGroup::LayCorridor() {
  if (UseArrowAngle) FormationDirection = ArrowDirection(Angle);
  const TVec3f d = Unit(FormationDirection);
  const TVec3f plus = Unit(TurnPlus90(d)), minus = Unit(TurnMinus90(d));
  const TXGameObjectsGrid& grid = grid_;
  const int32_t left = grid.UsedLeftColIndex, right = grid.UsedRightColIndex;
  const int32_t top = grid.UsedTopRowIndex, bottom = grid.UsedBottomRowIndex;
  const int32_t rows = bottom - top + 1;
  if (rows <= 0) return;
  const float cmid = float(left + right) / 2;
  float depth = float(rows) * minY_;
  const TVec3f& p = FormationPosition;
  TVec3f q = p;
  // Room behind and ahead: rows that do not fit behind the place move
  // forward, or shrink into the free length between the obstacles.
  TVec3f back, front;
  ProbeAlong(p, Scale(d, -1), 2 * depth, 0.5f, back);
  ProbeAlong(p, d, 2 * depth, 0.5f, front);
  const float dBack = Length(Sub(p, back)), dFront = Length(Sub(p, front));
  if (dBack <= depth) {
    if (dFront + dBack > depth) {
      q = AddScaled(p, d, depth - dBack - 0.5f);
    } else {
      depth = dFront + dBack;
      q = front;
    }
    PosCorrected = true;
  }
  const float rowStep = depth / float(rows);
  const float half = cmid * minX_;
  for (int32_t r = top; r <= bottom; ++r) {
    const TVec3f rc = AddScaled(q, d, -(float(r) * rowStep));
    TVec3f ep, em;
    if (half > 0.5f) {
      ProbeAlong(rc, plus, half, 0.5f, ep);
      ProbeAlong(rc, minus, half, 0.5f, em);
    } else {
      ep = AddScaled(rc, plus, half);
      em = AddScaled(rc, minus, half);
    }
    for (int32_t col = left; col <= right; ++col) {
      TXGameObject* member = grid.GetObject(r, col);
      if (!member) continue;
      const float t = right == left ? 0.5f : float(right - col) / float(right - left);
      TVec3f x = Lerp(em, ep, t);
      x.y = 0;
      x = Add(x, RandomOffsetXZ());
      PlaceByTrack(member, x, false);
    }
  }
}

void TXFormationGroup::ApplyExt() {
  if (IXRecordManager* records = RecordManager(); records && !records->AllowGroupApplyExt(this)) return;
  CollectingCount = 0;
  PosCorrected = false;
  CircularBuilded = Circular && RingLinesFree();
  if (CircularBuilded)
    LayRings(false);
  else
    LayCorridor();
}

// ---------------------------------------------------------------------------
// Turns

void TXFormationGroup::SetObjectsDirection(const TVec3f& dir) {
  const TVec3f v{dir.x, 0, dir.z};
  // No ground length: no way to turn (and no angle that is a number).
  if (!(GroundLength(v) > 1e-6f) || !Finite(dir)) return;
  for (TXGameObject* member : members_) {
    if (DesignTime) {
      const TVec3f h = member->GetTransformedVirtualDirection();
      const float alpha = float(AngleOfCosine(Cosine(v, h)) / kDegToRad);
      member->VirtualTurn(CrossY(dir, h) > 0 ? alpha : -alpha);
    } else if (TXMovingTrackPoint* track = MemberTrack(member)) {
      track->RotatingTargetDirection = dir;
      track->SetTargetRotatingMode(TXTargetRotatingMode::trmToTargetDirectionVector);
    }
  }
  ObjectsDirection = dir;
}

void TXFormationGroup::TurnToGroup(TXGroup* other) {
  if (!other) return;
  FastCalcCentralPosition();
  other->FastCalcCentralPosition();
  const TVec3f to = Sub(other->CentralPosition, CentralPosition);
  if (!(GroundLength(to) > 1e-6f) || !Finite(to)) return;
  FormationDirection = Unit(to);
  ApplyExt();
}

// ---------------------------------------------------------------------------
// Track-node order

void TXFormationGroup::SetPositionTrackNodes(const TVec3f& target) {
  if (!Finite(target)) return;
  TXWorld* world = LineWorld();
  TXTrackNodeList* nodes = world ? world->TrackNodes().GetActiveList() : nullptr;
  FindPath = false;
  DirectPath = false;
  if (!nodes) return;
  FastCalcCentralPosition();
  RoutePoints = &nodes->TrackPoints;
  if (IsLineFree(CentralPosition, target, 0.5f)) {
    nodes->TrackPoints = {CentralPosition, target};
    DirectPath = true;
    if (DirectPathColPointCancel) MakeCollectingPoints = false;
  } else {
    PlanGroupPath(*nodes, CentralPosition, target);
  }
  if (!nodes->TrackPoints.empty()) {
    FindPath = true;
    SetPosition(target);
  }
  RoutePoints = nullptr;
}

}  // namespace engine
