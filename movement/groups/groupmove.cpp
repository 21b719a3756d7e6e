// A group's move order: the target limited to the map and moved out of
// obstacles, the start freed from a blocked cell, and the route: the one
// handed in, a straight line when it is free, else the A* path of the
// group's own interface.
//
// Sections: target and start | route | the order
#include <cmath>

#include "movement/collision/gridcollision.h"
#include "movement/groups/formationmath_internal.h"
#include "movement/groups/group.h"
#include "movement/path/path.h"
#include "objects/gameobject.h"
#include "objects/world.h"
#include "project/roles/projectobjects.h"

namespace engine {

using namespace formation;

namespace {

// Rings searched for a free cell round a blocked target or start.
constexpr int32_t kSnapRings = 10;

bool SamePoint(const TVec3f& a, const TVec3f& b) {
  return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

TXMovingTrackPoint* OwnTrack(TXGameObject* member) {
  return member->HasOwnTrackPoint() ? dynamic_cast<TXMovingTrackPoint*>(member->TrackPoint()) : nullptr;
}

// The group's path search on world (its interface's own TXPath).
TXPath* GroupPath(TXCollisionInterface& collision, TXWorld* world) {
  auto* grid = dynamic_cast<TXGridCollisionInterface*>(&collision);
  if (!grid || !world) return nullptr;
  grid->Path().World = world;
  return &grid->Path();
}

// The centre of the nearest free cell within the rings round p's cell; p
// itself when its cell is free; false (p kept) when none is found.
bool SnapPoint(TXPath& path, TXWorld& world, TVec3f& p) {
  const TXCellIndex cell = world.PositionToCell(p);
  int32_t col = -1, row = -1;
  path.SnapToFree(cell.Row, cell.Col, col, row, kSnapRings);
  if (col < 0) return false;
  if (col != cell.Col || row != cell.Row) {
    const TVec3f centre = world.CellCenter(row, col);
    p.x = centre.x;
    p.z = centre.z;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Target and start

void TXFormationGroup::ResetMemberTracks() {
  for (TXGameObject* member : members_)
    if (TXMovingTrackPoint* track = OwnTrack(member)) {
      track->ClearPoints();
      track->SetCurrentPointIndex(0);
      track->PathValue() = 0;
      track->SetExtPointEnabled(false);
    }
}

// ---------------------------------------------------------------------------
// Route

bool TXFormationGroup::FindRoute(const TVec3f& start, const TVec3f& target, std::vector<TVec3f>& route) {
  route.clear();
  if (RoutePoints) {
    route = *RoutePoints;
    return route.size() >= 2;
  }
  if (IsLineFree(start, target, 0.5f)) {
    route = {start, target};
    DirectPath = true;
    if (DirectPathColPointCancel) MakeCollectingPoints = false;
    return true;
  }
  TXWorld* world = LineWorld();
  TXPath* path = GroupPath(*collision_, world);
  if (!path) return false;
  TXCellIndex from = world->PositionToCell(start);
  const TXCellIndex to = world->PositionToCell(target);
  if (!collision_->IsCellFree(from.Col, from.Row)) {
    int32_t col = -1, row = -1;
    path->SnapToFree(from.Row, from.Col, col, row, kSnapRings);
    if (col < 0) return false;
    from = {col, row};
  }
  if (!collision_->IsCellFree(to.Col, to.Row)) return false;
  path->StartCol = from.Col, path->StartRow = from.Row;
  path->TargetCol = to.Col, path->TargetRow = to.Row;
  if (!path->Search()) return false;
  route = path->CornerPoints();
  return route.size() >= 2;
}

// ---------------------------------------------------------------------------
// The order

void TXFormationGroup::SetPosition(const TVec3f& targetIn) {
  // A target from a script or a received action that is not a point
  // changes nothing.
  if (!Finite(targetIn)) return;
  TVec3f target = targetIn;
  if (!RoutePoints) FindPath = DirectPath = false;
  SetCollectingIndex(1);
  SetAlignIndex(1);

  TXWorld* world = LineWorld();
  TXPath* path = GroupPath(*collision_, world);
  if (world) {
    // The map in units (two cells to the unit), its integer halves.
    const float halfWidth = float(world->Width() / 2 / 2), halfHeight = float(world->Height() / 2 / 2);
    target.x = std::clamp(target.x, -halfWidth, halfWidth);
    target.z = std::clamp(target.z, -halfHeight, halfHeight);
    if (path) SnapPoint(*path, *world, target);
  }

  if (DesignTime) {
    FormationPosition = target;
    if (UseArrowAngle) FormationDirection = ArrowDirection(Angle);
    FormationDirection = Unit(FormationDirection);
    Apply();
    FindPath = DirectPath = true;
    if (DirectPathColPointCancel) MakeCollectingPoints = false;
    CollectingCount = 0;
    return;
  }

  FastCalcCentralPosition();
  TVec3f start = AdditingMode ? FormationPosition : CentralPosition;
  if (!AdditingMode && world && path) {
    const TXCellIndex cell = world->PositionToCell(start);
    if (!collision_->IsCellFree(cell.Col, cell.Row)) SnapPoint(*path, *world, start);
  }

  IXRecordManager* records = RecordManager();
  if (SamePoint(start, target)) {
    if (records && !records->AllowGroupSetPosition(this, target, RoutePoints)) return;
    FormationPosition = target;
    if (!AdditingMode) ResetMemberTracks();
    ApplyExt();
    if (!AdditingMode)
      for (TXGameObject* member : members_)
        if (TXMovingTrackPoint* track = OwnTrack(member)) track->SetCurrentPointIndex(0);
    CollectingCount = 0;
    FindPath = DirectPath = true;
    if (DirectPathColPointCancel) MakeCollectingPoints = false;
    return;
  }

  std::vector<TVec3f> route;
  if (!FindRoute(start, target, route)) {
    FindPath = DirectPath = false;
    return;
  }
  FindPath = true;
}

}  // namespace engine
