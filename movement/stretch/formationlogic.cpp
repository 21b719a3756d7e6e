// Sections: TXStretchLogicBase | set-up and the base run | the facing |
// ordering | placement
#include "movement/stretch/formationlogic.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/ground/groundgeometry.h"
#include "base/maths/vectorgeometry.h"
#include "content/properties/collisionmask.h"
#include "movement/collision/gridcollision.h"
#include "movement/groups/group.h"
#include "movement/path/path.h"
#include "movement/stretch/logicmath_internal.h"
#include "movement/stretch/stretchgroups.h"
#include "objects/world/world.h"
#include "project/players/players.h"

namespace engine {

namespace {

using namespace logicmath;

// World cells per unit along each axis: the grid's cells are half a unit.
constexpr int32_t kCellsPerUnit = 2;
// The rings the target's snap searches: 7 units.
constexpr int32_t kTargetSnapRings = 7 * kCellsPerUnit;
// Rows one group may start in one PlaceRow call before it is given up to
// the target: a guard for settings (no row shift limit, no spacing, rows
// without depth) under which nothing else ends the shifting.
constexpr int32_t kMaxRowsPerGroup = 4096;
// cos 85 degrees (a literal: the same bits on every peer): below it, in
// absolute value, two groups stand side by side.
constexpr float kSideBySideCosine = 0.0871557427f;

}  // namespace

// ---------------------------------------------------------------------------
// TXStretchLogicBase

void TXStretchLogicBase::Assign(const TXStretchLogicBase& source) {
  // Field by field, because the copy operations are deleted: a setting added to the class reaches
  // another logic only when it gets its own line here. Target, widths and collection belong to a
  // run and stay behind.
  GroupSpacing = source.GroupSpacing;
  SearchDistance = source.SearchDistance;
  MaxRowShift = source.MaxRowShift;
  Direction = source.Direction;
  UseDirection = source.UseDirection;
  UseMaxRowShift = source.UseMaxRowShift;
}

// ---------------------------------------------------------------------------
// Set-up and the base run

TXFormationLogicBase::TXFormationLogicBase()
    : mask_(std::make_unique<TXCollisionMask>(1, 1)), collision_(std::make_unique<TXGridCollisionInterface>()) {
  mask_->SetCell(0, 0, 1);
  // The interface gets the bare pointer, so the mask has to outlive it; the member order in the
  // class sees to that.
  collision_->SetMask(mask_.get());
  collision_->Options.Include(TXCollisionOption::coTest);
  collision_->Priority = 90;
  collision_->TestTypeOption = TXCollisionTestTypeOption::cttoPriority;
  collision_->TestPriorityOption = TXCollisionTestPriorityOption::ctpoGreater;
}

// Defined here, where both owned classes are complete: the header only declares them, and
// unique_ptr cannot delete an incomplete type.
TXFormationLogicBase::~TXFormationLogicBase() = default;

void TXFormationLogicBase::LayGroups(IXStretchGroups& groups) {
  // Process is virtual, so a concrete logic's whole run starts from here. Groups of another
  // collection class are passed over without any change.
  if (auto* collection = dynamic_cast<TXStretchGroupCollection*>(&groups)) Process(*collection);
}

TXFormationGroup* TXFormationLogicBase::GroupAt(int32_t index) const {
  return Collection ? Collection->GetGroup(index) : nullptr;
}

int32_t TXFormationLogicBase::Count() const { return Collection ? Collection->GetCount() : 0; }

void TXFormationLogicBase::Swap(int32_t a, int32_t b) {
  // Indices name places, not groups: an index kept across a swap refers to another group
  // afterwards. Collection must be set and both indices valid, as nothing is checked here.
  std::swap(Collection->Items[size_t(a)], Collection->Items[size_t(b)]);
}

bool TXFormationLogicBase::BindWorld() {
  TXPlayer* player = Collection ? Collection->Player() : nullptr;
  TXWorld* world = player ? player->World() : nullptr;
  if (!world) return false;
  // Refilling walks the whole path grid, so it is done only for a new world or when the world has
  // flagged its costs as stale. Clearing the flag lets the next run skip the work.
  if (collision_->World != world || world->PathResetPending) {
    collision_->SetWorld(world);
    collision_->Path().RefillCosts(0, 0, world->AStarWidth(), world->AStarHeight());
    world->PathResetPending = false;
  }
  world_ = world;
  return true;
}

void TXFormationLogicBase::Process(TXStretchGroupCollection& collection) {
  for (int32_t i = 0; i < collection.GetCount(); ++i)
    if (TXFormationGroup* g = collection.GetGroup(i)) {
      // These flags are written before the world is looked up, so they change even when the run
      // then ends for want of one.
      g->StretchAdditive = collection.AdditiveMode;
      g->StretchWallMode = false;
      g->PositionChanged = true;
    }
  Collection = &collection;
  // Nothing in the base run sets this to true, and the placement operations only ever put it back
  // to false.
  collection.Completed = false;
  if (!BindWorld()) return;
  // Runs before priorities are corrected below, which does no harm: a priority out of range counts
  // with the non-flank groups here, and so does the 0 it is turned into.
  SplitMaxWidth();
  if (collection.GetCount() == 0) return;

  // Backwards, so that deleting a group does not shift the ones still to be visited.
  for (int32_t i = collection.GetCount() - 1; i >= 0; --i) {
    TXFormationGroup* g = collection.GetGroup(i);
    // The ordering loop below visits only 0 to 3; a group with priority 7, say, would otherwise
    // never be ordered.
    if (g->Priority < 0 || g->Priority > 3) g->Priority = 0;
    if (g->CountGameObjects() == 0) collection.DeleteGroup(i);
  }
  for (int32_t i = 0; i < Count(); ++i) {
    TXFormationGroup* g = GroupAt(i);
    g->ResetStretch();
    g->StretchCols = g->GameObjectsGrid().GridCols();
  }
  // The result is not looked at: when no free cell is near, the target stays clamped into the map
  // on its blocked cell, and IsTargetInvalid reports it.
  SnapToFreeCell(TargetPosition);
  if (UseDirection) {
    // ComputeDirection sets the start positions itself; with a fixed Direction they have to be
    // filled in here.
    for (int32_t i = 0; i < Count(); ++i) GroupAt(i)->StretchPosition = StartPosition(*GroupAt(i));
  } else {
    ComputeDirection();
  }
  // Has to come before the ordering: FirstOfPriority and CountPriority describe one unbroken index
  // range only once equal priorities are neighbours.
  SortByPriority();
  const TVec3f r = Side();
  // The ranges do not overlap and OrderRange moves groups only inside its own, so the sequence of
  // the priorities does not affect the result.
  for (int32_t k : {0, 2, 1, 3}) {
    const int32_t first = FirstOfPriority(k), n = CountPriority(k);
    // A lone group has nothing to be ordered against and keeps the StretchLine it had after
    // ResetStretch.
    if (n >= 2) OrderRange(first, first + n - 1, r);
  }
  // The heading of R from +X is the heading of Direction.
  const float angle = HeadingDegrees(Direction) - 180;
  for (int32_t i = 0; i < Count(); ++i) GroupAt(i)->StretchArrowAngle = angle;
}

void TXFormationLogicBase::SortByPriority() {
  // A gnome sort: stable, swapping only when the next priority is smaller.
  int32_t i = 0;
  // Priorities 2, 0, 1 become 0, 2, 1 by the first swap; at i = 1 the second swap gives 0, 1, 2
  // and steps back to compare 0 with 1 before the walk runs to the end.
  while (i + 1 < Count()) {
    if (GroupAt(i + 1)->Priority < GroupAt(i)->Priority) {
      Swap(i, i + 1);
      if (i > 0) --i;
    } else {
      ++i;
    }
  }
}

TVec3f TXFormationLogicBase::Side() const { return TurnPlus90(Direction); }

TVec3f TXFormationLogicBase::StartPosition(TXFormationGroup& group) const {
  // Without a collection the start counts as not additive, so this can be called before any run.
  const bool additive = Collection && Collection->AdditiveMode;
  return group.GetTrackFrontCenter(additive);
}

void TXFormationLogicBase::SplitMaxWidth() {
  // Both shares start at 0, which PlaceRow reads as unlimited; they stay so when MaxWidth sets no
  // limit or the groups have no area.
  FlankWidth = NonFlankWidth = 0;
  if (MaxWidth <= 0) return;
  double flank = 0, other = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const TXFormationGroup* g = GroupAt(i);
    const TXGameObjectsGrid& grid = g->GameObjectsGrid();
    // A group weighs in with its grid's ground area, columns by rows times the spacing on each
    // axis, so large groups claim a larger part of the width.
    const double area = double(grid.GridCols()) * g->MinX() * g->MinY() * grid.GridRows();
    (g->Priority == 1 ? flank : other) += area;
  }
  // Groups without area leave both shares at 0 rather than a non-number.
  if (!(flank + other > 0)) return;
  // With MaxWidth 40, a flank area of 100 and 300 for the others, the flanks get 10 and the rest
  // 30.
  FlankWidth = float(MaxWidth * flank / (flank + other));
  NonFlankWidth = float(MaxWidth * other / (flank + other));
}

bool TXFormationLogicBase::OnMap(const TVec3f& p) const {
  if (!world_) return false;
  // Width counts cells of half a unit and the map is centred on the origin: 400 cells are 200
  // units, so x may run from -100 to 100, both edges included.
  const float halfX = float(world_->Width()) / (2.0f * kCellsPerUnit);
  const float halfZ = float(world_->Height()) / (2.0f * kCellsPerUnit);
  return p.x >= -halfX && p.x <= halfX && p.z >= -halfZ && p.z <= halfZ;
}

bool TXFormationLogicBase::CellFree(const TVec3f& p) const {
  if (!world_) return false;
  const TXCellIndex cell = world_->PositionToCell(p);
  return collision_->IsPlaceFree(cell.Col, cell.Row);
}

bool TXFormationLogicBase::CellFreeFor(TXFormationGroup& group, const TVec3f& p) const {
  if (!world_) return false;
  TXCollisionInterface& ci = group.CollisionInterface();
  // The group's own interface may still be bound to another world or to none, so it is bound
  // before each test.
  ci.SetWorld(world_);
  const TXCellIndex cell = world_->PositionToCell(p);
  return ci.IsPlaceFree(cell.Col, cell.Row);
}

bool TXFormationLogicBase::SnapToFreeCell(TVec3f& point) {
  if (!world_) return false;
  const float halfCell = 1.0f / (2 * kCellsPerUnit);
  // Half a cell less than the map's half extent, so a clamped point lands at the centre of the
  // outermost cell and not on the edge: 99.75 for 400 cells. A world of one cell gives 0, which
  // still keeps the clamp's bounds in order.
  const float halfX = float(world_->Width()) / (2.0f * kCellsPerUnit) - halfCell;
  const float halfZ = float(world_->Height()) / (2.0f * kCellsPerUnit) - halfCell;
  point.x = std::clamp(point.x, -halfX, halfX);
  point.z = std::clamp(point.z, -halfZ, halfZ);
  const TXCellIndex cell = world_->PositionToCell(point);
  int32_t col, row;
  collision_->Path().SnapToFree(cell.Row, cell.Col, col, row, kTargetSnapRings);
  // A negative column means no free cell within the rings. The point has already been clamped by
  // then and keeps that change.
  if (col < 0) return false;
  // A point whose own cell is free keeps its exact place; only a point moved to another cell goes
  // to that cell's centre. Column 210 of 400 gives 105 - 100 + 0.25 = 5.25.
  if (col != cell.Col || row != cell.Row) {
    const float c = float(kCellsPerUnit);
    point.x = float(col) / c - float(world_->Width() / 2) / c + 1 / (2 * c);
    point.z = float(row) / c - float(world_->Height() / 2) / c + 1 / (2 * c);
  }
  return true;
}

bool TXFormationLogicBase::IsTargetInvalid() const {
  return Count() == 0 || !OnMap(TargetPosition) || !CellFree(TargetPosition);
}

// ---------------------------------------------------------------------------
// The facing

bool TXFormationLogicBase::PathView(const TVec3f& c, TVec3f& d) {
  // Relies on the caller for a world and at least one group, both checked at the start of
  // ComputeDirectionFrom. d is written only on success, so after false the caller still has its
  // straight direction.
  TXPath& path = collision_->Path();
  const TXCellIndex a = world_->PositionToCell(c), b = world_->PositionToCell(TargetPosition);
  if (!collision_->IsPlaceFree(a.Col, a.Row) || !collision_->IsPlaceFree(b.Col, b.Row)) return false;
  path.StartCol = a.Col, path.StartRow = a.Row;
  path.TargetCol = b.Col, path.TargetRow = b.Row;
  if (!path.Search()) return false;
  const std::vector<TVec3f> points = path.CornerPoints();
  if (points.size() < 2) return false;
  // Back from the point before the end while the first group sees the end
  // straight from there.
  const TVec3f& end = points.back();
  TXFormationGroup* first = GroupAt(0);
  TVec3f from = points[points.size() - 2];
  // The walk starts at the point before the end and stops at the first one without a clear line.
  // With corners A, B, C, D, where D is seen from C and B but not from A, d becomes D - B.
  for (size_t i = points.size() - 1; i-- > 0;) {
    TVec3f hit;
    if (first->TestLine(points[i], end, hit) != 0) break;
    from = points[i];
  }
  d = Flat(Sub(end, from));
  return true;
}

void TXFormationLogicBase::ComputeDirection() { ComputeDirectionFrom(false); }

void TXFormationLogicBase::ComputeDirectionFrom(bool queuedStarts) {
  // Direction and the groups' start places stay as they are when this returns early.
  if (!world_ || Count() == 0 || !OnMap(TargetPosition)) return;
  const bool additive = Collection->AdditiveMode;
  const int32_t n = Count();
  double headings = 0;
  TVec3f starts{0, 0, 0}, facings{0, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    TXFormationGroup* g = GroupAt(i);
    // The base run has done this already, but the direction can also be computed on its own, and
    // the spread measured below depends on the groups' freshly set columns.
    g->ResetStretch();
    g->StretchCols = g->GameObjectsGrid().GridCols();
    headings += HeadingDegrees(g->FormationDirection);
    g->StretchPosition = queuedStarts ? g->GetTrackTargetPosition(additive) : StartPosition(*g);
    starts = Add(starts, g->StretchPosition);
    facings = Add(facings, queuedStarts ? g->FormationDirection : g->CentralDirection());
  }
  const float meanHeading = float(headings / n);
  // Facings that cancel out leave a zero vector, which adds nothing to the blend at the end, so
  // the way to the target then decides alone.
  const TVec3f mean = UnitOr(facings, 1e-6f, {0, 0, 0});
  const TVec3f c = Scale(starts, 1.0f / float(n));
  TVec3f d = Flat(Sub(TargetPosition, c));
  // A target right on the centre gives no way to face, so +X stands in and the later steps have a
  // usable length.
  if (GroundLength(d) < 1e-6f) d = {1, 0, 0};
  const TVec3f u = UnitOr(Sub(TargetPosition, c), 1e-6f, {1, 0, 0});
  float spread = 0;
  for (int32_t i = 0; i < n; ++i) {
    TXFormationGroup* g = GroupAt(i);
    const TVec3f half = Scale(g->StretchDirection, g->GetStretchWidth() / 2);
    // The front row's centre and both of its ends count, so one wide group has a spread of its own
    // even when it stands exactly at c.
    for (const TVec3f& p : {g->StretchPosition, Add(g->StretchPosition, half), Sub(g->StretchPosition, half)})
      spread = std::max(spread, SqrtGroundDistance(c, p));
  }

  // Copies, because SnapToFreeCell changes its argument and TargetPosition must not move while
  // only the facing is being worked out.
  TVec3f target = TargetPosition, centre = c;
  if (!SnapToFreeCell(target) || !SnapToFreeCell(centre)) {
    Direction = UnitOr(d, 1e-6f, {1, 0, 0});
    return;
  }
  TVec3f exit = centre, before = centre;
  // 0 means the straight way is free and d remains the direct line. Otherwise the facing follows
  // the last clear leg of a path round the obstacle, or the direct line when there is no path.
  if (collision_->ProbeLoose(centre, u, exit, before, SqrtGroundDistance(centre, target)) != 0) {
    if (!PathView(centre, d)) {
      Direction = UnitOr(d, 1e-6f, {1, 0, 0});
      return;
    }
  }
  // PathView may have replaced d, so its length has to be tested again before it is turned into a
  // unit vector.
  if (GroundLength(d) < 1e-5f) {
    Direction = {1, 0, 0};
    return;
  }
  const float dist = SqrtGroundDistance(TargetPosition, c);
  const TVec3f dn = UnitOr(d, 0, {1, 0, 0});
  // Beyond the spread only the way counts. The second test keeps a spread of 0 out of the division
  // below.
  if (dist > spread || !(spread > 0)) {
    Direction = dn;
    return;
  }
  // Groups facing more than 90 degrees off the way are blended with their facing turned round: a
  // mean 170 degrees off counts as 10 degrees off, so the blend does not pull the formation away
  // from its target.
  const bool reversed = std::fabs(WrapDegrees(meanHeading - HeadingDegrees(dn))) > 90;
  const TVec3f m = reversed ? Scale(mean, -1) : mean;
  // At most 1 here. A distance of 3 with a spread of 12 gives 0.25: a quarter of the way's
  // direction and three quarters of the mean facing. Should the two cancel out, the way alone is
  // taken.
  const float t = dist / spread;
  // A target inside the formation's own spread turns it mostly by the
  // groups' mean facing, a far one by the way towards it.
  Direction = UnitOr(Add(Scale(dn, t), Scale(m, 1 - t)), 1e-6f, dn);
}

// ---------------------------------------------------------------------------
// Ordering

int32_t TXFormationLogicBase::CountPriority(int32_t k) const {
  int32_t n = 0;
  for (int32_t i = 0; i < Count(); ++i) n += GroupAt(i)->Priority == k ? 1 : 0;
  return n;
}

int32_t TXFormationLogicBase::FirstOfPriority(int32_t k) const {
  // Gives the start of a whole range only on sorted groups; before SortByPriority groups of other
  // priorities may lie in between.
  for (int32_t i = 0; i < Count(); ++i)
    if (GroupAt(i)->Priority == k) return i;
  return -1;
}

void TXFormationLogicBase::OrderRange(int32_t first, int32_t last, const TVec3f& r) {
  if (!Collection || first < 0 || last >= Count() || last - first < 1) return;
  TVec3f sum{0, 0, 0};
  for (int32_t i = first; i <= last; ++i) {
    GroupAt(i)->StretchLine = -1;
    sum = Add(sum, GroupAt(i)->FormationDirection);
  }
  const TVec3f a = UnitOr(sum, 1e-6f, {1, 0, 0});
  const TVec3f s = TurnMinus90(a);
  // The middle group of an odd count goes to the first half: 0 to 4 splits into 0..2 and 3..4.
  // PlaceRowCentred and PlaceFlanks compute the same split as halfLast, and the three must agree
  // or lines would be torn apart.
  const int32_t mid = (first + last) / 2;
  auto half = [mid](int32_t i) { return i <= mid ? 0 : 1; };
  // Keys go into TagFloat; an exchange sort over the pairs `same` allows.
  auto keys = [&](const TVec3f& axis) {
    // Measuring from the target shifts all keys by the same amount and so leaves the order alone;
    // only the axis matters.
    for (int32_t i = first; i <= last; ++i)
      GroupAt(i)->TagFloat = WideDot(Flat(Sub(GroupAt(i)->FormationPosition, TargetPosition)), axis);
  };
  auto sort = [&](bool descending, auto same) {
    for (int32_t i = first; i <= last; ++i)
      for (int32_t j = i + 1; j <= last; ++j) {
        // The condition goes by place while the key travels with its group, so both are read
        // afresh for every pair after earlier swaps.
        if (!same(i, j)) continue;
        const float ki = GroupAt(i)->TagFloat, kj = GroupAt(j)->TagFloat;
        if (descending ? kj > ki : kj < ki) Swap(i, j);
      }
  };
  // Across the formation, then front to back within each half.
  keys(s);
  // This pass settles which half each group belongs to; the later sorts exchange groups only
  // inside a half.
  sort(true, [](int32_t, int32_t) { return true; });
  keys(a);
  sort(true, [&](int32_t i, int32_t j) { return half(i) == half(j); });
  // Line indices: a group beside its predecessor shares its line.
  for (int32_t i = first; i <= last; ++i) {
    TXFormationGroup* g = GroupAt(i);
    // Each half counts its lines from 0, since the halves are laid separately.
    if (i == first || i == mid + 1) {
      g->StretchLine = 0;
      continue;
    }
    const TXFormationGroup* p = GroupAt(i - 1);
    const float cosine = WideCosine(Flat(Sub(g->FormationPosition, p->FormationPosition)), Flat(g->FormationDirection));
    // Compares the step from the predecessor with the group's facing. A group 10 units to the side
    // and 0.5 behind has a cosine of about 0.05 and shares the line; 1 unit behind gives about 0.1
    // and opens the next one.
    g->StretchLine = std::fabs(cosine) < kSideBySideCosine ? p->StretchLine : p->StretchLine + 1;
  }
  // Along each line.
  keys(r);
  // Ascending along r. Swaps stay inside one line, so the lines remain unbroken runs, which
  // ReverseRuns depends on.
  sort(false,
       [&](int32_t i, int32_t j) { return half(i) == half(j) && GroupAt(i)->StretchLine == GroupAt(j)->StretchLine; });
  // The first half has to lie towards -r, where PlaceRowCentred lays it. If s points the same way
  // as r, the first sort put it on the wrong side, and three reversals exchange the halves while
  // keeping the order within each: A B C D becomes D C B A, then D C A B, then C D A B.
  if (WideDot(s, r) > 0) {
    auto reverse = [&](int32_t from, int32_t to) {
      for (; from < to; ++from, --to) Swap(from, to);
    };
    reverse(first, last);
    reverse(mid + 1, last);
    reverse(first, mid);
  }
}

void TXFormationLogicBase::ReverseRuns(int32_t first, int32_t last) {
  if (!Collection) return;
  first = std::max(first, 0);
  last = std::min(last, Count() - 1);
  for (int32_t from = first; from <= last;) {
    int32_t to = from;
    while (to + 1 <= last && GroupAt(to + 1)->StretchLine == GroupAt(from)->StretchLine) ++to;
    for (int32_t a = from, b = to; a < b; ++a, --b) Swap(a, b);
    from = to + 1;
  }
}

// ---------------------------------------------------------------------------
// Placement

bool TXFormationLogicBase::FindFreeAlong(TXFormationGroup& group, const TVec3f& from, const TVec3f& v, float distance,
                                         TVec3f& n) const {
  // Set first, so the caller has a defined point on every way out, also without a world or a grid
  // interface.
  n = from;
  if (!world_) return false;
  auto* ci = dynamic_cast<TXGridCollisionInterface*>(&group.CollisionInterface());
  if (!ci) return false;
  ci->SetWorld(world_);
  TVec3f start = from;
  bool found = false;
  // Every restart passes a failing cell; the world's cells bound them.
  const int64_t cap = 4 * (int64_t(world_->Width()) + int64_t(world_->Height()) + 2);
  for (int64_t guard = 0; guard < cap; ++guard) {
    TVec3f exit = start, before = start;
    // Every restart asks for the full distance again, so the run found may begin much farther from
    // the first point than that distance. On success n is where the free run begins, not where it
    // ends.
    const int32_t result = ci->ProbeLoose(start, v, exit, before, distance);
    if (result == 0) {
      n = start;
      found = true;
      break;
    }
    if (result == 2) {
      start = AddScaled(exit, v, kRestartStep);
      continue;
    }
    n = exit;  // the world's edge
    break;
  }
  if (Collection && Collection->RestrictMode) {
    // The upper bound is raised to the lower one if the rectangle's corners are the wrong way
    // round, since std::clamp requires ordered bounds.
    n.x = std::clamp(n.x, Collection->RestrictLTPoint.x,
                     std::max(Collection->RestrictLTPoint.x, Collection->RestrictRBPoint.x));
    n.z = std::clamp(n.z, Collection->RestrictLTPoint.z,
                     std::max(Collection->RestrictLTPoint.z, Collection->RestrictRBPoint.z));
  }
  return found;
}

bool TXFormationLogicBase::PlaceSingle(TXFormationGroup& group, const TVec3f& p, const TVec3f& r) {
  if (CellFree(p)) {
    group.StretchPosition = p;
    return true;
  }
  // The run searched for is as long as the group's front row, so the width must already follow
  // from its columns.
  const float width = group.GetStretchWidth();
  TVec3f right, left;
  if (FindFreeAlong(group, p, r, width, right)) {
    group.StretchPosition = right;
    return true;
  }
  if (!FindFreeAlong(group, p, Scale(r, -1), width, left)) return false;
  group.StretchPosition = SqrtGroundDistance(p, right) <= SqrtGroundDistance(p, left) ? right : left;
  return true;
}

TVec3f TXFormationLogicBase::RearLineOfPriority(const TVec3f& p, int32_t k) const {
  const TVec3f back = Scale(Direction, -1);
  bool any = false;
  float farthest = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const TXFormationGroup* g = GroupAt(i);
    if (g->Priority != k) continue;
    // Reads the groups' current places, so the priority-k row has to be laid first; before that
    // these are only the start places.
    const TVec3f rear = AddScaled(g->StretchPosition, Direction, -g->GetStretchDepth());
    const float t = WideDot(Flat(Sub(rear, p)), back);
    // Compared by size but kept with its sign. With rears 6 and 5 units behind p and a spacing of
    // 0.5, the result lies 6.5 behind p.
    if (!any || std::fabs(t) > std::fabs(farthest)) farthest = t;
    any = true;
  }
  if (!any) return p;
  return AddScaled(AddScaled(p, back, farthest), Direction, -GroupSpacing);
}

void TXFormationLogicBase::PriorityExtents(const TVec3f& p, const TVec3f& r, int32_t k, TVec3f& minEnd,
                                           TVec3f& maxEnd) const {
  minEnd = maxEnd = p;
  bool any = false;
  float lo = 0, hi = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const TXFormationGroup* g = GroupAt(i);
    if (g->Priority != k) continue;
    const float w = g->GetStretchWidth() / 2;
    for (const TVec3f& end : {AddScaled(g->StretchPosition, r, -w), AddScaled(g->StretchPosition, r, w)}) {
      const float t = WideDot(Flat(Sub(end, p)), r);
      // The first end sets both limits, so p itself never counts as an end: a row reaching from 3
      // to 9 gives 3 and 9, not 0 and 9.
      lo = any ? std::min(lo, t) : t;
      hi = any ? std::max(hi, t) : t;
      any = true;
    }
  }
  if (!any) return;
  minEnd = AddScaled(p, r, lo);
  maxEnd = AddScaled(p, r, hi);
}

void TXFormationLogicBase::PlaceRow(const TVec3f& p, const TVec3f& v, int32_t first, int32_t last, float width) {
  if (!Collection || !world_) return;
  first = std::max(first, 0);
  last = std::min(last, Count() - 1);
  const float gs = GroupSpacing;
  // origin is where the current row starts, cursor where the next group's place begins, and
  // rowDepth the deepest group in the row so far, which tells how far back the next row must
  // stand.
  TVec3f cursor = p, origin = p;
  float rowDepth = 0;
  // The origin of the first new row since the last placement.
  bool shiftBaseSet = false;
  TVec3f shiftBase = p;

  for (int32_t index = first; index <= last; ++index) {
    TXFormationGroup& g = *GroupAt(index);
    const float w = g.GetStretchWidth(), d = g.GetStretchDepth();
    // Half the gap goes before each group. With spacing 0.5, a first group 10 wide is centred at
    // 5.25 and moves the cursor to 10.5; a second, 8 wide, is centred at 14.75, leaving 0.5
    // between them.
    TVec3f candidate = AddScaled(cursor, v, w / 2 + gs / 2);
    int32_t rows = 0;
    // A new row: set back by the row's depth; a group pushed back farther
    // than MaxRowShift goes to the target. True when it was given up so.
    auto newRow = [&]() {
      // After a row 6 deep this is 6.5 back. rowDepth is then 0, so further tries by a blocked
      // group go back by one spacing at a time.
      origin = AddScaled(origin, Direction, -(rowDepth + gs));
      candidate = AddScaled(origin, v, w / 2 + gs / 2);
      cursor = AddScaled(origin, v, gs / 2);
      rowDepth = 0;
      bool givenUp = ++rows >= kMaxRowsPerGroup;
      // The first new row after a placement is only the base; the rows after it are measured from
      // there. Giving up does not clear the base, so the next group goes on measuring from the
      // same row until one is placed.
      if (!shiftBaseSet) {
        shiftBase = origin;
        shiftBaseSet = true;
      } else if (UseMaxRowShift && SqrtGroundDistance(shiftBase, origin) > MaxRowShift) {
        givenUp = true;
      }
      if (givenUp) g.StretchPosition = TargetPosition;
      return givenUp;
    };
    auto place = [&](const TVec3f& at, const TVec3f& next) {
      g.StretchPosition = at;
      cursor = next;
      rowDepth = std::max(rowDepth, d);
      shiftBaseSet = false;
    };

    for (bool placed = false; !placed;) {
      // Remembers a group given up by the row limit. Its new row is still tried, and only if that
      // fails too does it stay at the target. With a width of 20 and the cursor at 10.5, a group
      // 10 wide needs 20.5 and starts a new row.
      bool givenUp = false;
      // a. The row limit.
      if (width > 0 && index != first && SqrtGroundDistance(origin, cursor) + w > width) givenUp = newRow();
      // b. The candidate's own cell.
      if (CellFreeFor(g, candidate)) {
        place(candidate, AddScaled(cursor, v, w + gs));
        break;
      }
      // c. A free run beyond it.
      TVec3f n;
      const bool found = FindFreeAlong(g, candidate, v, SearchDistance, n);
      if (OnMap(n)) {
        // The free run must also begin near the row's start, under 5 units from it with the
        // default settings; otherwise going back a row is preferred to stretching this one.
        if (found && SqrtGroundDistance(n, origin) < SearchDistance - gs) {
          TVec3f exit = n, before = n;
          auto* ci = dynamic_cast<TXGridCollisionInterface*>(&g.CollisionInterface());
          const int32_t ahead = ci ? ci->ProbeLoose(n, v, exit, before, w / 2) : 1;
          if (ahead == 0)
            n = AddScaled(n, v, w / 2);
          else if (ahead == 2)
            n = exit;
          place(n, AddScaled(n, v, w / 2 + gs));
          break;
        }
        // newRow stands first so that the row moves back even for a group already given up.
        placed = newRow() || givenUp;
        continue;
      }
      // d. Off the map.
      if (index != first) {
        // Only this row has run off the map; the next starts again at its origin, where there may
        // still be room.
        placed = newRow() || givenUp;
        continue;
      }
      // For each priority, the other priorities whose rows are looked at; -1 fills a pair without
      // a partner. The rear found here only decides whether to go on, and the new row still starts
      // from origin.
      static constexpr int32_t kOthers[4][2] = {{2, 1}, {0, 2}, {0, 1}, {-1, -1}};
      const int32_t k = std::clamp(g.Priority, 0, 3);
      bool have = false;
      TVec3f rear = TargetPosition;
      float farthest = -1;
      for (int32_t other : kOthers[k]) {
        if (other < 0 || CountPriority(other) == 0) continue;
        const TVec3f q = RearLineOfPriority(TargetPosition, other);
        const float dist = DistanceFromLine(q, TargetPosition, v);
        if (dist > farthest) farthest = dist, rear = q, have = true;
      }
      if (!have || farthest <= 1e-6f) rear = RearLineOfPriority(TargetPosition, k);
      if (DistanceFromLine(rear, TargetPosition, v) <= 1e-6f || !OnMap(rear)) {
        // Neither another row nor the group's own reaches back from the target's line to a point
        // on the map, so the call ends. This group and those after it keep the positions they had.
        Collection->Completed = false;
        return;
      }
      placed = newRow() || givenUp;
    }
  }
}

void TXFormationLogicBase::PlaceRowCentred(const TVec3f& p, const TVec3f& r, int32_t k, float width) {
  const int32_t first = FirstOfPriority(k), n = CountPriority(k);
  if (!OnMap(TargetPosition) || n == 0) return;
  if (n == 1) {
    PlaceSingle(*GroupAt(first), p, r);
    return;
  }
  // Five groups from index 0 give halfLast 2 and last 4. At least two groups are left here, so the
  // second half is never empty.
  const int32_t halfLast = first + n / 2 + n % 2 - 1, last = first + n - 1;
  const TVec3f minusR = Scale(r, -1);
  const auto opening = [&](int32_t index, const TVec3f& v) {
    return AddScaled(p, v, GroupAt(index)->GetStretchWidth() / 2 + GroupSpacing / 2);
  };
  // If even the half's first place would be off the map, the row is abandoned before anything is
  // moved.
  if (!OnMap(opening(first, minusR))) {
    Collection->Completed = false;
    return;
  }
  ReverseRuns(first, halfLast);
  // Half of an unlimited width of 0 is still 0, so both halves stay unlimited.
  PlaceRow(p, minusR, first, halfLast, width / 2);
  if (!OnMap(opening(halfLast + 1, r))) {
    // The first half keeps the places it has just been given.
    Collection->Completed = false;
    return;
  }
  PlaceRow(p, r, halfLast + 1, last, width / 2);
}

void TXFormationLogicBase::PlaceFlanks(const TVec3f& minEnd, const TVec3f& maxEnd, const TVec3f& r) {
  const int32_t first = FirstOfPriority(1), n = CountPriority(1);
  if (n == 0) return;
  const int32_t halfLast = first + n / 2 + n % 2 - 1, last = first + n - 1;
  ReverseRuns(first, halfLast);
  PlaceRow(minEnd, Scale(r, -1), first, halfLast, FlankWidth / 2);
  // A single flank group has gone to the minEnd side, which leaves the second half empty.
  if (halfLast < last) PlaceRow(maxEnd, r, halfLast + 1, last, FlankWidth / 2);
}

void TXFormationLogicBase::PlaceRightFlank(const TVec3f& end, const TVec3f& r) {
  const int32_t first = FirstOfPriority(1), n = CountPriority(1);
  if (n == 0) return;
  // The row grows towards -r from end, so each line has to begin with its group farthest along +r.
  ReverseRuns(first, first + n - 1);
  PlaceRow(end, Scale(r, -1), first, first + n - 1, FlankWidth);
}

void TXFormationLogicBase::PlaceLeftFlank(const TVec3f& end, const TVec3f& r) {
  const int32_t first = FirstOfPriority(1), n = CountPriority(1);
  if (n == 0) return;
  // No reversal: OrderRange already has each line ascending along r, the way this row grows.
  PlaceRow(end, r, first, first + n - 1, FlankWidth);
}

void TXFormationLogicBase::FinishAngles() {
  // Taken from Direction as it is now, so a facing changed since the base run reaches the groups
  // too.
  const float angle = HeadingDegrees(Direction) - 180;
  const TVec3f along = TurnMinus90(Direction);
  for (int32_t i = 0; i < Count(); ++i) {
    TXFormationGroup* g = GroupAt(i);
    g->StretchArrowAngle = angle;
    g->StretchDirection = along;
  }
}

}  // namespace engine
