// A group's move order, first half: the target limited to the map and
// moved out of obstacles, the start freed from a blocked cell, the route
// (the one handed in, a straight line when it is free, else the A* path of
// the group's own interface), and the corridor of the formation's width
// along it as stations across the way, made from probes to both sides,
// narrowed to the formation, thinned where the lanes run free and widened
// where they can. The members' points follow (groupmovepoints.cpp).
//
// Sections: target and start | route | stations | the order
#include <algorithm>
#include <cmath>

#include "base/files/typedlists.h"
#include "base/ground/groundgeometry.h"
#include "base/ground/profilelines.h"
#include "movement/collision/gridcollision.h"
#include "movement/groups/formationmath_internal.h"
#include "movement/groups/group.h"
#include "movement/path/path.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"
#include "project/players/players.h"
#include "project/roles/projectobjects.h"

namespace engine {

using namespace formation;

namespace {

// Rings searched for a free cell round a blocked target or start.
constexpr int32_t kMoveSnapRings = 10;
// Samples along one side of a route segment at most: more than any map's
// width takes at the smallest step.
constexpr int32_t kMaxStationSteps = 1 << 16;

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
  path.SnapToFree(cell.Row, cell.Col, col, row, kMoveSnapRings);
  if (col < 0) return false;
  if (col != cell.Col || row != cell.Row) {
    const TVec3f centre = world.CellCenter(row, col);
    p.x = centre.x;
    p.z = centre.z;
  }
  return true;
}

// The ground distance from p to the infinite line through o along unit u.
float DistanceToLine(const TVec3f& p, const TVec3f& o, const TVec3f& u) {
  const float length = GroundLength(u);
  if (!(length > 0)) return GroundDistance(p, o);
  return std::fabs(CrossY(Sub(p, o), u)) / length;
}

// The keys of both turned lines in ascending order, equal keys once; the
// rest of the longer list follows when the shorter one runs out.
void MergeKeys(const TAffineVectorList& a, const TAffineVectorList& b, std::vector<float>& out) {
  out.clear();
  int32_t ia = 0, ib = 0;
  const int32_t na = a.Count(), nb = b.Count();
  while (ia < na && ib < nb) {
    const float xa = a[ia].x, xb = b[ib].x;
    if (xa < xb) {
      out.push_back(xa), ++ia;
    } else if (xb < xa) {
      out.push_back(xb), ++ib;
    } else {
      out.push_back(xa), ++ia, ++ib;
    }
  }
  for (; ia < na; ++ia) out.push_back(a[ia].x);
  for (; ib < nb; ++ib) out.push_back(b[ib].x);
}

}  // namespace

// ---------------------------------------------------------------------------
// Target and start

TXGameObject* TXFormationGroup::PickObjectOnSegment(const TVec3f& from, const TVec3f& to) const {
  const TXPlayer* player = GetPlayer();
  const TXPlayers* players = player ? player->Players() : nullptr;
  IXPlayersHost* host = players ? players->Host() : nullptr;
  return host ? host->PickObjectOnSegment(from, to) : nullptr;
}

void TXFormationGroup::ResetMemberTracks() {
  for (TXGameObject* member : members_)
    if (TXMovingTrackPoint* track = MemberTrack(member)) {
      track->ClearPoints();
      track->SetCurrentPointIndex(0);
      track->PathValue() = 0;
      track->SetExtPointEnabled(false);
    }
}

void TXFormationGroup::FreeStart(TXWorld& world, TXPath& path, TVec3f& start) {
  TXCellIndex cell = world.PositionToCell(start);
  if (collision_->IsCellFree(cell.Col, cell.Row)) return;
  TXGameObject* object = PickObjectOnSegment(Add(start, {0, 50, 0}), Sub(start, {0, 10, 0}));
  if (!object) {
    SnapPoint(path, world, start);
    return;
  }
  // Standing on an object: its place, else out of it along its negated up
  // vector (an upright one has no way along the ground and keeps its place).
  start = object->Position().GetAsAffine();
  cell = world.PositionToCell(start);
  if (collision_->IsCellFree(cell.Col, cell.Row)) return;
  if (auto* grid = dynamic_cast<TXGridCollisionInterface*>(collision_.get())) {
    const TVec3f down = Scale(object->Up().GetAsAffine(), -1);
    TVec3f exit = start, before = start;
    grid->ProbeThrough(start, down, exit, before, 100);
    start = exit;
  }
}

// ---------------------------------------------------------------------------
// Route

bool TXFormationGroup::FindRoute(const TVec3f& start, const TVec3f& target, std::vector<TVec3f>& route) {
  route.clear();
  if (RoutePoints) {
    // A handed route (a recording's, a peer's) keeps to the map as the
    // target does; one with a point that is not a number is no route.
    route = *RoutePoints;
    const TXWorld* world = LineWorld();
    for (TVec3f& p : route) {
      if (!Finite(p)) {
        route.clear();
        return false;
      }
      if (world) {
        const float halfWidth = float(world->Width() / 2 / 2), halfHeight = float(world->Height() / 2 / 2);
        p.x = std::clamp(p.x, -halfWidth, halfWidth);
        p.z = std::clamp(p.z, -halfHeight, halfHeight);
      }
    }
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
    path->SnapToFree(from.Row, from.Col, col, row, kMoveSnapRings);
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

void TXFormationGroup::ThinRoute(TXMoveOrder& order) {
  std::vector<TVec3f>& r = order.Route;
  for (size_t i = 0; i + 1 < r.size(); ++i)
    for (size_t j = i + 2; j < r.size();) {
      TVec3f reached;
      ProbeAlong(r[i], Sub(r[j], r[i]), Length(Sub(r[j], r[i])), order.Step, reached);
      const TVec3f miss = Sub(reached, r[j]);
      if (Dot(miss, miss) >= order.Step) break;
      r.erase(r.begin() + std::ptrdiff_t(j - 1));
    }
}

// ---------------------------------------------------------------------------
// Stations

void TXFormationGroup::BuildStations(TXMoveOrder& order) {
  const std::vector<TVec3f>& r = order.Route;
  const int32_t n = int32_t(r.size());
  const float hw = order.HalfWidth, step = order.Step;
  // The offset lines: each route point moved half the width to both sides
  // of its segment; where a side's cross lines meet, both take the crossing.
  std::vector<TVec3f> sideA(static_cast<size_t>(n)), sideB(static_cast<size_t>(n));
  TVec3f d{1, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    if (i < n - 1) d = Unit(TVec3f{r[size_t(i + 1)].x - r[size_t(i)].x, 0, r[size_t(i + 1)].z - r[size_t(i)].z});
    sideA[size_t(i)] = AddScaled(r[size_t(i)], Unit(TurnPlus90(d)), hw);
    sideB[size_t(i)] = AddScaled(r[size_t(i)], Unit(TurnMinus90(d)), hw);
  }
  for (std::vector<TVec3f>* side : {&sideA, &sideB})
    for (int32_t i = 0; i + 1 < n; ++i) {
      TVec3f& s0 = (*side)[size_t(i)];
      TVec3f& s1 = (*side)[size_t(i + 1)];
      float x = 0, z = 0;
      if (SegmentIntersect2D(x, z, s0.x, s0.z, r[size_t(i)].x, r[size_t(i)].z, s1.x, s1.z, r[size_t(i + 1)].x,
                             r[size_t(i + 1)].z))
        s0 = s1 = {x, 0, z};
    }

  TAffineVectorList samples[2], inner[2];
  std::vector<float> keys;
  for (int32_t i = 0; i + 1 < n; ++i) {
    const TVec3f& r0 = r[size_t(i)];
    const TVec3f& r1 = r[size_t(i + 1)];
    const float length = GroundDistance(r0, r1);
    d = Unit(Sub(r1, r0));
    const TVec3f normals[2] = {Unit(TurnPlus90(d)), Unit(TurnMinus90(d))};
    const std::vector<TVec3f>* sides[2] = {&sideA, &sideB};
    for (int32_t s = 0; s < 2; ++s) {
      const TVec3f& normal = normals[s];
      const TVec3f& p0 = (*sides[s])[size_t(i)];
      const TVec3f& p1 = (*sides[s])[size_t(i + 1)];
      const float v = DistanceToLine(p1, r0, normal);
      const TVec3f far = v > length ? r1 : AddScaled(r0, d, v);
      const float w0 = GroundDistance(r0, p0);
      const float w1 = NearlySame(p0, p1) ? w0 : DistanceToLine(far, p0, Unit(Sub(p1, p0)));
      // Counted in a float first: points far apart (or not numbers) must not
      // overflow the conversion; past kMaxStationSteps the samples thin out.
      const float span = GroundDistance(r0, far) / step;
      const int32_t steps = span >= 1 ? int32_t(std::min(span, float(kMaxStationSteps))) : 0;
      samples[s].Flush();
      TVec3f sample;
      if (steps < 1) {
        ProbeAlong(r0, normal, w0, step, sample);
        samples[s].AppendVector(sample);
      } else {
        for (int32_t k = 0; k <= steps; ++k) {
          const float t = float(k) / float(steps);
          ProbeAlong(Lerp(r0, far, t), normal, w0 + (w1 - w0) * t, step, sample);
          samples[s].AppendVector(sample);
        }
      }
      // The innermost chain of the samples, seen from the other side.
      ConvexChainToward(&samples[s], normals[1 - s], &inner[s]);
    }
    // Along the segment: each inner line from its first point, turned so
    // that the segment runs along +x; stations at the keys of both.
    float theta = AngleOfCosine(Cosine(d, {1, 0, 0}));
    if (d.z < 0) theta = -theta;
    TVec3f origin[2];
    for (int32_t s = 0; s < 2; ++s) {
      origin[s] = inner[s][0];
      inner[s].OffsetItems(Scale(origin[s], -1));
      RotateListY(&inner[s], &inner[s], theta);
    }
    MergeKeys(inner[0], inner[1], keys);
    for (float key : keys) {
      TVec3f pa, pb;
      ProfileWidthAt(&inner[0], &inner[1], pa, pb, key);
      pa = Add(Turn(pa, -theta), origin[0]);
      pb = Add(Turn(pb, -theta), origin[1]);
      pa.y = pb.y = 0;
      order.A.push_back(pa);
      order.B.push_back(pb);
      order.Segment.push_back(i);
    }
    order.LastDirection = d;
  }
}

void TXFormationGroup::GrowStation(TXMoveOrder& order, int32_t i, TVec3f ca, TVec3f cb) {
  const int32_t m = order.StationCount();
  TVec3f& a = order.A[size_t(i)];
  TVec3f& b = order.B[size_t(i)];
  // The sides grow along the ground: the station's heights stay as they
  // were.
  TVec3f ua{1, 0, 0}, ub{-1, 0, 0};
  if (GroundDistance(a, b) > 1e-5f) ua = Unit(Flat(Sub(a, b))), ub = Unit(Flat(Sub(b, a)));
  // Where this station's line meets a later one near it: a side does not
  // grow past it.
  TVec3f x;
  bool crossed = false;
  for (int32_t j = i + 1; j < m - 1 && !crossed; ++j)
    crossed =
        CrossLines(a, b, order.A[size_t(j)], order.B[size_t(j)], x) && GroundDistance(x, b) <= 4 * order.HalfWidth;
  bool growA = GroundLength(ua) > 0, growB = GroundLength(ub) > 0;
  const float step = order.Step;
  auto grow = [&](bool& growing, TVec3f& point, TVec3f& c, const TVec3f& u, const std::vector<TVec3f>& side) {
    if (crossed && Cosine(Sub(point, x), Sub(c, x)) < 0) growing = false;
    point = growing ? c : (crossed ? x : point);
    c = AddScaled(c, u, step);
    if (!growing) return;
    if (i < m - 1 && !IsLineFree(c, side[size_t(i + 1)], step))
      growing = false;
    else if (i >= 1 && !IsLineFree(c, side[size_t(i - 1)], step))
      growing = false;
  };
  const TXWorld* world = LineWorld();
  const int32_t turns = GrowthTurns(2 * order.HalfWidth - GroundDistance(ca, cb), step, world ? world->Width() : 0,
                                    world ? world->Height() : 0);
  for (int32_t turn = 0; turn < turns && GroundDistance(ca, cb) <= 2 * order.HalfWidth && (growA || growB); ++turn) {
    if (growA) grow(growA, a, ca, ua, order.A);
    if (growB) grow(growB, b, cb, ub, order.B);
  }
}

void TXFormationGroup::NarrowStations(TXMoveOrder& order) {
  const int32_t m = order.StationCount();
  for (int32_t i = 0; i + 1 < m; ++i) {
    const TVec3f& a = order.A[size_t(i)];
    const TVec3f& b = order.B[size_t(i)];
    const int32_t seg = order.Segment[size_t(i)];
    TVec3f c;
    if (!CrossLines(a, b, order.Route[size_t(seg)], order.Route[size_t(seg + 1)], c)) c = Lerp(a, b, 0.5f);
    c.y = 0;
    GrowStation(order, i, c, c);
  }
}

void TXFormationGroup::WidenStations(TXMoveOrder& order) {
  const int32_t m = order.StationCount();
  for (int32_t i = 0; i + 1 < m; ++i) {
    const TVec3f a = order.A[size_t(i)], b = order.B[size_t(i)];
    TVec3f ua{1, 0, 0}, ub{-1, 0, 0};
    if (GroundDistance(a, b) > 1e-5f) ua = Unit(Sub(a, b)), ub = Unit(Sub(b, a));
    GrowStation(order, i, AddScaled(a, ua, order.Step / 10), AddScaled(b, ub, order.Step / 10));
  }
}

void TXFormationGroup::ThinStations(TXMoveOrder& order) {
  const int32_t left = grid_.UsedLeftColIndex, right = grid_.UsedRightColIndex;
  auto lane = [&](int32_t i, int32_t c) {
    const float t = right == left ? 0.5f : float(c - left) / float(right - left);
    TVec3f p = Lerp(order.A[size_t(i)], order.B[size_t(i)], t);
    p.y = 0;
    return p;
  };
  for (int32_t i = 0; i + 1 < order.StationCount(); ++i)
    for (int32_t j = i + 2; j < order.StationCount();) {
      bool free = true;
      for (int32_t c = left; c <= right && free; ++c) free = IsLineFree(lane(i, c), lane(j, c), order.Step);
      if (!free) break;
      order.EraseStation(j - 1);
    }
}

// ---------------------------------------------------------------------------
// The order

namespace {
// Move orders that went past the record manager's gate: an order the gate
// answers false for ran from its recorded bytes at once (a recording in
// single play), when this count moved meanwhile, or waits (main thread).
int64_t gGroupMoveOrdersRun = 0;
}  // namespace

void TXFormationGroup::SetPosition(const TVec3f& targetIn) {
  // A target from a script or a received action that is not a point
  // changes nothing.
  if (!Finite(targetIn)) return;
  // An order that a recording leaves for the end of the frame (it runs
  // there from its recorded bytes, as on every other copy) leaves the group
  // as it was until then: what the order sets on its way to the record
  // would otherwise steer this copy's members alone for the rest of the
  // frame.
  const bool keptFindPath = FindPath, keptDirectPath = DirectPath;
  const int32_t keptCollecting = collectingIndex_, keptAlign = alignIndex_;
  TXGameObject* const keptMinAlign = UnitMinAlign;
  TXGameObject* const keptMaxAlign = UnitMaxAlign;
  const TVec3f keptCentre = CentralPosition, keptDirection = Direction;
  const double keptStamp = CentralStamp;
  const int64_t runsBefore = gGroupMoveOrdersRun;
  auto leftForLater = [&] {
    if (gGroupMoveOrdersRun != runsBefore) return;
    FindPath = keptFindPath;
    DirectPath = keptDirectPath;
    collectingIndex_ = keptCollecting;
    alignIndex_ = keptAlign;
    UnitMinAlign = keptMinAlign;
    UnitMaxAlign = keptMaxAlign;
    CentralPosition = keptCentre;
    Direction = keptDirection;
    CentralStamp = keptStamp;
  };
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
    RayCastCorrection();
    return;
  }

  FastCalcCentralPosition();
  moveOrder_ = TXMoveOrder{};
  TXMoveOrder& order = moveOrder_;
  order.Start = AdditingMode ? FormationPosition : CentralPosition;
  if (!AdditingMode && world && path) FreeStart(*world, *path, order.Start);

  IXRecordManager* records = RecordManager();
  if (NearlySame(order.Start, target)) {
    if (records && !records->AllowGroupSetPosition(this, target, RoutePoints)) return leftForLater();
    ++gGroupMoveOrdersRun;
    FormationPosition = target;
    if (!AdditingMode) ResetMemberTracks();
    ApplyExt();
    for (TXGameObject* member : members_)
      if (TXMovingTrackPoint* track = MemberTrack(member)) {
        if (!AdditingMode) track->SetCurrentPointIndex(0);
        if (track->GetPointCount() > 0) track->SetMovementMode(MovementMode);
      }
    CollectingCount = 0;
    FindPath = DirectPath = true;
    if (DirectPathColPointCancel) MakeCollectingPoints = false;
    RayCastCorrection();
    return;
  }

  if (!FindRoute(order.Start, target, order.Route)) {
    FindPath = DirectPath = false;
    RayCastCorrection();
    return;
  }
  if (records && !records->AllowGroupSetPosition(this, target, RoutePoints)) return leftForLater();
  ++gGroupMoveOrdersRun;
  CollectingCount = 0;
  if (!AdditingMode) ResetMemberTracks();
  FindPath = true;

  // The formation's measures.
  const TXGameObjectsGrid& grid = grid_;
  // A grid built without columns has an empty used range (right of left):
  // no width, rather than a negative one that turns the corridor inside out.
  order.ColCentre = std::max(0.0f, float(grid.UsedLeftColIndex + grid.UsedRightColIndex) / 2);
  order.RowCentre = std::max(0.0f, float(grid.UsedTopRowIndex + grid.UsedBottomRowIndex) / 2);
  order.Rows = grid.UsedBottomRowIndex - grid.UsedTopRowIndex + 1;
  order.Step = order.ColCentre * minX_ < 0.5f ? 0.1f : 0.5f;
  order.HalfWidth = order.ColCentre != 0 ? order.ColCentre * minX_ : 2 * order.Step;

  if (!RoutePoints) ThinRoute(order);
  BuildStations(order);
  NarrowStations(order);
  if (!RoutePoints) ThinStations(order);
  WidenStations(order);

  // Where and which way the formation ends.
  const std::vector<TVec3f>& r = order.Route;
  const size_t n = r.size();
  BaseReflect = FinalReflect = false;
  if (n >= 2) BaseReflect = Cosine(FormationDirection, Sub(r[1], order.Start)) < 0;
  FormationPosition = order.A.empty() ? target : Lerp(order.A.back(), order.B.back(), 0.5f);
  FormationDirection = UseArrowAngle ? ArrowDirection(Angle) : order.LastDirection;
  FormationDirection = Unit(FormationDirection);
  if (n >= 2 && Length(Sub(r[n - 1], r[n - 2])) > 0)
    FinalReflect = Cosine(FormationDirection, Sub(r[n - 1], r[n - 2])) < 0;
  if (BaseReflect && PermitWidthReflection) grid_.MirrorColumns();
  if (BaseReflect && PermitHeightReflection) grid_.MirrorRowsAndDefragment();

  LayMemberPoints(order);
  RayCastCorrection();
}

}  // namespace engine
