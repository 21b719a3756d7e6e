// Sections: row logics | line | point | point dot | anti-cover |
// registration
#include "movement/stretch/formationlogics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/ground/groundgeometry.h"
#include "base/maths/detmath.h"
#include "base/maths/rotations.h"
#include "movement/collision/gridcollision.h"
#include "movement/groups/group.h"
#include "movement/stretch/logicmath_internal.h"
#include "movement/stretch/stretchlines.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"
#include "project/players/groups.h"
#include "project/players/players.h"

namespace engine {

using namespace logicmath;

namespace {

constexpr TVec3f kYAxis{0, 1, 0};
// The height above a place from which the wall test looks down.
constexpr float kWallRayHeight = 100;
// The point logic's search for a free place: rings, and rings in a row
// that reach no new cell before it gives up.
constexpr int32_t kFormationCellRings = 60;
constexpr int32_t kFormationCellStalls = 2;
// How near the row line of the group before it a group is drawn onto it.
constexpr float kRowSnapDistance = 0.4f;
// The half angle (degrees) of the front and rear quarters PlaceBeside
// reads a group's side from.
constexpr float kBesideQuarterFov = 30;

// The arrow angle of a facing: its heading minus 180 degrees; a facing of
// no length counts as +Z.
float ArrowAngle(const TVec3f& facing) {
  // The fallback is the value a +Z facing has. Traced through FacingOfArrow, -180 gives
  // (-sin(-180), 0, -cos(-180)) = (0, 0, 1), so a zero facing still turns back into a usable
  // direction.
  return GroundLength(facing) > 0 ? HeadingDegrees(Flat(facing)) - 180 : -180.0f;
}
// The facing of an arrow angle: (-sin A, 0, -cos A).
TVec3f FacingOfArrow(float angle) {
  // Adding 180 undoes the subtraction in ArrowAngle, so the two functions are inverses for a
  // ground facing, apart from its length, which is lost.
  TVec3f d;
  DirectionFromAngleDeg(d, angle + 180);
  return d;
}
// The direction along the front row of a facing (+90 degrees about Y).
TVec3f AlongFront(const TVec3f& facing) { return TurnMinus90(facing); }

// Gives null for a group of another kind, so callers have to test the result.
TXFormationGroup* FormationOf(TXGroup* group) { return dynamic_cast<TXFormationGroup*>(group); }

// The rectangle of a group's rows: front edge centred on front, across
// along `along`, depth towards `back`.
TQuadCorners GroupQuad(const TVec3f& front, const TVec3f& along, const TVec3f& back, float width, float depth) {
  // The corners run around the outline, front edge first and then back along the rear, not in
  // crossing pairs. With width 4 and depth 3 they lie at +2 and -2 along the front, then at -2 and
  // +2 shifted 3 towards back.
  const TVec3f a = AddScaled(front, along, width / 2), b = AddScaled(front, along, -width / 2);
  return {a, b, AddScaled(b, back, depth), AddScaled(a, back, depth)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Row logics

namespace {
using F = TXRowLogicShape::Flanks;
}  // namespace

// The list holds group priorities from the front row to the rear, and -1 ends it. Priority 1 is
// absent because those groups are the flanks, which Process places beside the rows after the rows
// stand. The attack shapes differ from the defence ones by swapping the first two rows.
TXFormationLogicClassicDefence::TXFormationLogicClassicDefence()
    : TXFormationLogicRows({{2, 0, 3, -1}, false, F::Both}) {}
TXFormationLogicClassicAttack::TXFormationLogicClassicAttack()
    : TXFormationLogicRows({{0, 2, 3, -1}, false, F::Both}) {}
// The deep shapes give priority 1 a row of its own, so F::Row makes Process skip the flank step.
// All four entries are used and no -1 is needed, since the row loop also stops at four. The true
// flag selects MaxWidth instead of NonFlankWidth.
TXFormationLogicDeepDefence::TXFormationLogicDeepDefence() : TXFormationLogicRows({{2, 0, 1, 3}, true, F::Row}) {}
TXFormationLogicDeepAttack::TXFormationLogicDeepAttack() : TXFormationLogicRows({{1, 0, 2, 3}, true, F::Row}) {}
TXFormationLogicRightFlankDefence::TXFormationLogicRightFlankDefence()
    : TXFormationLogicRows({{2, 0, 3, -1}, false, F::Right}) {}
TXFormationLogicRightFlankAttack::TXFormationLogicRightFlankAttack()
    : TXFormationLogicRows({{0, 2, 3, -1}, false, F::Right}) {}
TXFormationLogicLeftFlankDefence::TXFormationLogicLeftFlankDefence()
    : TXFormationLogicRows({{2, 0, 3, -1}, false, F::Left}) {}
TXFormationLogicLeftFlankAttack::TXFormationLogicLeftFlankAttack()
    : TXFormationLogicRows({{0, 2, 3, -1}, false, F::Left}) {}

void TXFormationLogicRows::Process(TXStretchGroupCollection& collection) {
  TXFormationLogicBase::Process(collection);
  // An invalid target leaves before this method marks the collection as completed or places a row.
  if (IsTargetInvalid()) return;
  collection.Completed = true;
  const TVec3f r = Side();
  const float width = shape_.MaxWidthRows ? MaxWidth : NonFlankWidth;

  // The rows front to rear; lines[i] is where row i stands.
  TVec3f lines[5] = {TargetPosition, TargetPosition, TargetPosition, TargetPosition, TargetPosition};
  // Each pass places one priority and derives the next front line from that row's rear, so rows
  // have to be placed in order. A four-row shape writes lines[4], which is why the array has five
  // entries.
  int32_t rows = 0;
  for (; rows < 4 && shape_.Rows[rows] >= 0; ++rows) {
    PlaceRowCentred(lines[rows], r, shape_.Rows[rows], width);
    lines[rows + 1] = RearLineOfPriority(lines[rows], shape_.Rows[rows]);
  }

  if (shape_.FlankPlacement != F::Row) {
    // The flanks stand beside the rows, measured from the row the first
    // two rows leave to them.
    const int32_t first = shape_.Rows[0], second = shape_.Rows[1];
    const bool firstEmpty = CountPriority(first) == 0, secondEmpty = CountPriority(second) == 0;
    // Picks the line the flanks align with. With both leading rows filled, or just the first one
    // empty, it is the second row's line; with the second empty it is the first row's line, the
    // target; with both empty it is the third row's line.
    const TVec3f q = firstEmpty && secondEmpty ? lines[2] : secondEmpty ? TargetPosition : lines[1];
    if (CountPriority(0) + CountPriority(2) + CountPriority(3) > 0) {
      // Looks for the outermost end on both sides over all non-flank priorities, since a rear row
      // can be wider than the front one. The distances start at -1 so that the first end measured
      // is accepted even when it lies on q itself.
      TVec3f minEnd = q, maxEnd = q;
      float minFar = -1, maxFar = -1;
      for (int32_t k : {0, 2, 3}) {
        TVec3f lo, hi;
        PriorityExtents(q, r, k, lo, hi);
        if (SqrtGroundDistance(q, lo) > minFar) minFar = SqrtGroundDistance(q, lo), minEnd = lo;
        if (SqrtGroundDistance(q, hi) > maxFar) maxFar = SqrtGroundDistance(q, hi), maxEnd = hi;
      }
      // The low end along r is where the right flank attaches and the high end is where the left
      // one does. Swapping minEnd and maxEnd would put the flanks on the wrong sides.
      if (shape_.FlankPlacement == F::Both)
        PlaceFlanks(minEnd, maxEnd, r);
      else if (shape_.FlankPlacement == F::Right)
        PlaceRightFlank(minEnd, r);
      else
        PlaceLeftFlank(maxEnd, r);
    } else {
      // With no other groups there is nothing to stand beside, so the flank groups form the
      // centred front row themselves and may use the full MaxWidth.
      PlaceRowCentred(TargetPosition, r, 1, MaxWidth);
    }
  }
  FinishAngles();
  collection.Completed = true;
}

// ---------------------------------------------------------------------------
// Line

void TXFormationLogicLine::Process(TXStretchGroupCollection& collection) {
  TXFormationLogicBase::Process(collection);
  if (IsTargetInvalid()) return;
  const TVec3f r = Side();
  // Nearest the target along the line first (a stable insertion sort),
  // then the flank groups behind all others, keeping their order.
  const int32_t n = Count();
  // TagFloat serves as the sort key here: the distance from the target measured along the line,
  // without sign. Groups left and right of the target therefore compete on equal terms, and
  // distance in depth does not count.
  for (int32_t i = 0; i < n; ++i) {
    TXFormationGroup* g = GroupAt(i);
    g->TagFloat = std::fabs(WideDot(Flat(Sub(g->StretchPosition, TargetPosition)), r));
  }
  // The strict comparison stops at equal keys, so groups equally far away keep their order.
  for (int32_t i = 1; i < n; ++i)
    for (int32_t j = i; j > 0 && GroupAt(j)->TagFloat < GroupAt(j - 1)->TagFloat; --j) Swap(j, j - 1);
  for (int32_t i = 1; i < n; ++i)
    for (int32_t j = i; j > 0 && GroupAt(j - 1)->Priority == 1 && GroupAt(j)->Priority != 1; --j) Swap(j, j - 1);

  collection.Completed = true;
  // Relies on the sort above having put the flank groups last, so indexes 0 to others - 1 are the
  // line itself. With five others, half is 2: groups 0 and 1 go out along -r, and 2 to 4 along r.
  // With one, the first range is 0 to -1, which is empty, and the group goes to the r side.
  const int32_t others = n - CountPriority(1), half = others / 2;
  PlaceRow(TargetPosition, Scale(r, -1), 0, half - 1, NonFlankWidth / 2);
  PlaceRow(TargetPosition, r, half, others - 1, NonFlankWidth / 2);
  if (others > 0) {
    // The ends of the line: the outermost front ends of every non-flank
    // group (the third row's too, which stands in the same line).
    TVec3f minEnd = TargetPosition, maxEnd = TargetPosition;
    float minFar = -1, maxFar = -1;
    for (int32_t k : {0, 2, 3}) {
      TVec3f lo, hi;
      PriorityExtents(TargetPosition, r, k, lo, hi);
      if (SqrtGroundDistance(TargetPosition, lo) > minFar) minFar = SqrtGroundDistance(TargetPosition, lo), minEnd = lo;
      if (SqrtGroundDistance(TargetPosition, hi) > maxFar) maxFar = SqrtGroundDistance(TargetPosition, hi), maxEnd = hi;
    }
    PlaceFlanks(minEnd, maxEnd, r);
  } else {
    PlaceRowCentred(TargetPosition, r, 1, MaxWidth);
  }
  FinishAngles();
}

// ---------------------------------------------------------------------------
// Point

bool TXFormationLogicPoint::IsScattered() {
  const int32_t n = Count();
  // A single group, or none, has no partner to be apart from, and the search below needs group 0
  // to exist.
  if (n < 2) return false;
  double s, c;
  // Comparing against the cosine avoids working out an angle for each pair. With MaxAngle 60 the
  // bound is about 0.5, so two unit directions 90 degrees apart, with a dot product of 0, count as
  // scattered.
  DetSinCos(double(MaxAngle) * kPiF / 180, s, c);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 1; j < n; ++j)
      if (WideDot(GroupAt(i)->FormationDirection, GroupAt(j)->FormationDirection) < float(c)) return true;
  // Gathered one by one, always the group nearest to those gathered.
  std::vector<bool> in(size_t(n), false);
  // Growth starts from group 0 and adds the closest outside group each round, as in building a
  // minimum spanning tree. This judges the links between neighbours and not the total extent: a
  // long chain passes as long as each link is within the limits.
  in[0] = true;
  for (int32_t gathered = 1; gathered < n; ++gathered) {
    int32_t best = -1;
    float nearest = 0;
    for (int32_t j = 0; j < n; ++j) {
      if (in[size_t(j)]) continue;
      for (int32_t i = 0; i < n; ++i) {
        if (!in[size_t(i)]) continue;
        const float d = GroupAt(i)->GetDistanceToGroup(GroupAt(j));
        if (best < 0 || d < nearest) best = j, nearest = d;
      }
    }
    // The link has to lie above MinDistance and at most at MaxDistance. One link outside that
    // range settles the answer for the whole selection.
    if (nearest > MaxDistance || nearest <= MinDistance) return true;
    in[size_t(best)] = true;
  }
  return false;
}

void TXFormationLogicPoint::ComputeDirection() { ComputeDirectionFrom(true); }

void TXFormationLogicPoint::RefillReserved() {
  // bounds_ is the box of cells that the Reserve calls have touched; the two comparisons skip the
  // refill while that box is empty. Mind the argument order: minimum row, minimum column, maximum
  // column, maximum row.
  if (World() && bounds_.MaxCol >= bounds_.MinCol && bounds_.MaxRow >= bounds_.MinRow)
    CollisionInterface().Path().RefillCosts(bounds_.MinRow, bounds_.MinCol, bounds_.MaxCol, bounds_.MaxRow);
}

void TXFormationLogicPoint::Reserve(TXFormationGroup& g) {
  // StretchDirection runs along the front and is itself the facing turned by 90 degrees. Turning
  // it once more the same way gives the reverse of the facing, which is the direction the rows
  // extend in.
  const TVec3f back = TurnMinus90(g.StretchDirection);
  CollisionInterface().Path().ReserveQuad(
      GroupQuad(g.StretchPosition, g.StretchDirection, back, g.GetStretchWidth(), g.GetStretchDepth()), bounds_);
}

void TXFormationLogicPoint::Process(TXStretchGroupCollection& collection) {
  for (int32_t i = 0; i < collection.GetCount(); ++i)
    if (TXFormationGroup* g = collection.GetGroup(i)) {
      g->PositionChanged = true;
      g->StretchAdditive = collection.AdditiveMode;
      g->StretchWallMode = false;
    }
  Collection = &collection;
  // Cleared first so that the early returns further down report failure without having to set it
  // themselves. The scattered case is the exception, as there the classic attack decides the
  // result.
  collection.Completed = false;

  if (IsScattered()) {
    // A selection that does not stand together: the classic attack lays it
    // out at the target.
    TXPlayer* player = collection.Player();
    // Prefers the player's own classic attack, which may carry the player's settings. Without a
    // player, or if the cast fails, a temporary one is made; own is declared outside the condition
    // so that the object lives until Process has returned.
    TXPlayers* players = player ? player->Players() : nullptr;
    auto* attack = players ? dynamic_cast<TXFormationLogicBase*>(&players->SLogicFrmClassicAttack()) : nullptr;
    std::unique_ptr<TXFormationLogicClassicAttack> own;
    if (!attack) attack = (own = std::make_unique<TXFormationLogicClassicAttack>()).get();
    // The logic object can belong to the player and outlive this call, so its UseDirection is put
    // back after being switched off for this one layout.
    const bool useDirection = attack->UseDirection;
    attack->TargetPosition = TargetPosition;
    attack->UseDirection = false;
    attack->Process(collection);
    attack->UseDirection = useDirection;
    Collection = &collection;
    return;
  }

  // Starts the run with a fresh box, so that later refills cover the cells reserved in this run.
  bounds_ = {};
  if (!BindWorld() || !OnMap(TargetPosition)) return;
  // Runs from the back so that a deletion does not shift the groups still to be visited. It has to
  // come before n is read, because n sizes the arrays and divides the means.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (GroupAt(i)->CountGameObjects() == 0) collection.DeleteGroup(i);
  const int32_t n = Count();
  if (n == 0) return;
  // The logic's interface stands for the groups for this run: it takes the
  // highest priority among theirs.
  TXGridCollisionInterface& ci = CollisionInterface();
  const int32_t ownPriority = ci.Priority;
  for (int32_t i = 0; i < n; ++i) ci.Priority = std::max(ci.Priority, GroupAt(i)->CollisionInterface().Priority);
  // Restoring in a destructor covers all the returns below, so the raised priority cannot outlast
  // the run.
  struct RestorePriority {
    TXGridCollisionInterface& ci;
    int32_t priority;
    ~RestorePriority() { ci.Priority = priority; }
  } restore{ci, ownPriority};

  const bool additive = collection.AdditiveMode;
  std::vector<TVec3f> starts(static_cast<size_t>(n));
  // Sums that become means below: s of the tracked target positions, f of the start positions, c
  // of the central positions. The facing is summed from unit vectors so that groups weigh the
  // same, and a group with no direction adds nothing.
  TVec3f s{0, 0, 0}, f{0, 0, 0}, c{0, 0, 0}, facing{0, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    TXFormationGroup* g = GroupAt(i);
    g->ResetStretch();
    g->StretchCols = g->GameObjectsGrid().GridCols();
    g->FastCalcCentralPosition();
    starts[size_t(i)] = g->StretchPosition = g->GetTrackTargetPosition(additive);
    s = Add(s, starts[size_t(i)]);
    f = Add(f, StartPosition(*g));
    c = Add(c, g->CentralPosition);
    facing = Add(facing, UnitOr(g->GetTrackTargetDirection(additive), 0, {0, 0, 0}));
  }
  s = Scale(s, 1.0f / float(n)), f = Scale(f, 1.0f / float(n)), c = Scale(c, 1.0f / float(n));
  // Facings that cancel each other out leave a sum near zero, for which +Z stands in.
  const TVec3f meanFacing = UnitOr(facing, 1e-6f, {0, 0, 1});
  const float j = ArrowAngle(meanFacing);

  TVec3f t = Flat(Sub(TargetPosition, f));
  // The target lies on the mean start, so the move has no direction to lay the groups out by. The
  // collection stays uncompleted.
  if (GroundLength(t) < 1e-6f) {
    Direction = {1, 0, 0};
    return;
  }
  // The spread is the largest distance from the mean start to a group's front centre or front
  // ends. It is compared with the length of the move below to decide how far the layout turns.
  float spread = 0;
  for (int32_t i = 0; i < n; ++i) {
    TXFormationGroup* g = GroupAt(i);
    const TVec3f half = Scale(g->StretchDirection, g->GetStretchWidth() / 2);
    for (const TVec3f& p : {g->StretchPosition, Add(g->StretchPosition, half), Sub(g->StretchPosition, half)})
      spread = std::max(spread, SqrtGroundDistance(f, p));
  }
  TVec3f centre = c, from = f;
  if (!SnapToFreeCell(TargetPosition) || !SnapToFreeCell(from) || !SnapToFreeCell(centre)) return;
  // Taken again because snapping to a free cell can move TargetPosition, so the earlier vector may
  // be out of date.
  t = Flat(Sub(TargetPosition, f));
  {
    TVec3f exit = centre, before = centre;
    const TVec3f u = UnitOr(Sub(TargetPosition, centre), 1e-6f, {1, 0, 0});
    // Gives up only when both tests fail: a probe that reports something on the straight way to
    // the target still passes if PathView accepts the route.
    if (ci.ProbeLoose(centre, u, exit, before, SqrtGroundDistance(centre, TargetPosition)) != 0 && !PathView(centre, t))
      return;
  }
  // Snapping can bring the target onto the mean start. This counts as a finished layout, with the
  // groups at the tracked positions stored in the loop above.
  if (GroundLength(t) < 1e-5f) {
    collection.Completed = true;
    return;
  }
  const TVec3f tn = UnitOr(t, 0, {1, 0, 0});
  // True when the move goes more than 90 degrees away from the mean facing. With arrow angles of 0
  // and 170 the difference is 170, so the layout counts as reversed; at exactly 90 it does not.
  const bool reversed = std::fabs(WrapDegrees(j - ArrowAngle(tn))) > 90;
  const float dist = SqrtGroundDistance(TargetPosition, f);

  // Every group at its place in the layout, turned with the new facing.
  TXPath& path = ci.Path();
  // From here TagFloat marks the state of a group: -1 has no place yet, 0 is placed and reserved.
  // The search for free places and the repeated reserving both read it.
  for (int32_t i = 0; i < n; ++i) GroupAt(i)->TagFloat = -1;
  TVec3f lastFacing = tn;
  for (int32_t i = 0; i < n; ++i) {
    TXFormationGroup* g = GroupAt(i);
    const TVec3f start = starts[size_t(i)];
    // With an offset the groups are shifted together and keep their own facings; the turning and
    // blending of the other branch do not apply.
    if (collection.UseOffset) {
      const TVec3f own = UnitOr(g->GetTrackTargetDirection(additive), 1e-6f, {0, 0, 1});
      g->StretchArrowAngle = ArrowAngle(own);
      g->StretchDirection = AlongFront(own);
      g->StretchPosition = Add(start, collection.Offset);
      lastFacing = own;
    } else {
      TVec3f o = Flat(Sub(start, s));
      TVec3f face = tn;
      // A move no longer than the spread turns the layout partly. With a distance of 3 and a
      // spread of 12, k is 0.25, so the facing is a quarter of the move's direction and three
      // quarters of the old one. The test on spread prevents a division by zero.
      if (!(dist > spread) && spread > 0) {
        const float k = dist / spread;
        // For a reversed move the old facing is flipped first, so the two blended directions are
        // at most 90 degrees apart and cannot cancel out.
        const TVec3f m = reversed ? Scale(meanFacing, -1) : meanFacing;
        face = UnitOr(Add(Scale(tn, k), Scale(m, 1 - k)), 1e-6f, tn);
      }
      const float a = ArrowAngle(face);
      g->StretchArrowAngle = a;
      g->StretchDirection = AlongFront(face);
      // Turns the group's offset from the mean by the difference between the old and new arrow
      // angles, so the groups keep their places relative to each other.
      Vec3fRotateAroundInPlace(o, kYAxis, (j - a) * kPiF / 180);
      // The amount of this second turn depends on the offset's own angle, so unlike the first it
      // differs from group to group and changes the arrangement. The offset's length stays the
      // same.
      if (reversed) Vec3fRotateAroundInPlace(o, kYAxis, -2 * (j - ArrowAngle(o)) * kPiF / 180);
      g->StretchPosition = Add(TargetPosition, Flat(o));
      lastFacing = face;
    }
    const TXCellIndex cell = World()->PositionToCell(g->StretchPosition);
    // Groups are handled in collection order, and a place that passes is reserved at once. A group
    // that fails keeps TagFloat at -1 and the facing it was given here, and goes on to the search
    // below.
    if (OnMap(g->StretchPosition) && CellFreeFor(*g, g->StretchPosition) &&
        !path.OverlapsStretchGroups(&collection, collection.Rect(i), g->StretchDirection, 0, cell.Col, cell.Row)) {
      g->TagFloat = 0;
      Reserve(*g);
    }
  }

  // The groups whose places were taken: the nearest free place from the
  // target that overlaps no placed group.
  const TXCellIndex targetCell = World()->PositionToCell(TargetPosition);
  for (int32_t i = 0; i < n; ++i) {
    TXFormationGroup* g = GroupAt(i);
    if (g->TagFloat == 0) continue;
    // A search leaves its waves in the costs: the reserved places are laid
    // again on clean costs before each one.
    RefillReserved();
    for (int32_t k = 0; k < n; ++k)
      if (GroupAt(k)->TagFloat == 0) Reserve(*GroupAt(k));
    int32_t col = -1, row = -1, wave = 1;
    path.FindFormationCell(targetCell.Row, targetCell.Col, bounds_, 0, collection.Rect(i), g->StretchDirection,
                           &collection, col, row, kFormationCellStalls, kFormationCellRings, wave);
    // One group without a place fails the whole layout. The reserved cells are refilled before
    // leaving, so they do not remain in the path costs.
    if (col < 0) {
      RefillReserved();
      return;
    }
    const TVec3f at = World()->CellCenter(row, col);
    // The cell supplies x and z only; the height is the target's.
    g->StretchPosition = {at.x, TargetPosition.y, at.z};
    g->TagFloat = 0;
    // Reserving also extends bounds_, so the refill before the next search covers this place too.
    Reserve(*g);
  }

  // A group that stands almost in the row of the one before it joins it.
  const TVec3f rowLine = AlongFront(lastFacing);
  for (int32_t i = 0; i + 1 < n; ++i) {
    TXFormationGroup* a = GroupAt(i);
    TXFormationGroup* b = GroupAt(i + 1);
    // The distance is measured to the line through the earlier group along the front. A group 0.3
    // off the line is drawn onto it, while one 0.4 off is left alone. A group moved here is the
    // reference for the next one.
    if (DistanceFromLine(b->StretchPosition, a->StretchPosition, rowLine) >= kRowSnapDistance) continue;
    // The foot of the perpendicular on the row line: the group keeps its distance along the row
    // and loses just its offset in depth.
    const TVec3f foot =
        AddScaled(a->StretchPosition, rowLine, WideDot(Flat(Sub(b->StretchPosition, a->StretchPosition)), rowLine));
    // The foot can lie in another cell, so it is tested first; if it is not free, the group stays
    // where it was.
    if (CellFreeFor(*b, foot)) b->StretchPosition = {foot.x, b->StretchPosition.y, foot.z};
  }

  collection.Completed = true;
  RefillReserved();
  for (int32_t i = 0; i < n; ++i) GroupAt(i)->StretchAdditive = collection.AdditiveMode;
}

// ---------------------------------------------------------------------------
// Point dot

void TXFormationLogicPointDot::Process(TXStretchGroupCollection& collection) {
  for (int32_t i = 0; i < collection.GetCount(); ++i)
    if (TXFormationGroup* g = collection.GetGroup(i)) {
      g->PositionChanged = true;
      g->StretchAdditive = collection.AdditiveMode;
      g->StretchWallMode = false;
    }
  Collection = &collection;
  collection.Completed = false;
  if (collection.GetCount() == 0) return;
  // Goes backwards because empty groups are deleted on the way. All remaining groups get the same
  // position, the target itself; they differ in facing alone.
  for (int32_t i = collection.GetCount() - 1; i >= 0; --i) {
    TXFormationGroup* g = collection.GetGroup(i);
    if (g->CountGameObjects() == 0) {
      collection.DeleteGroup(i);
      continue;
    }
    g->ResetStretch();
    g->StretchCols = g->GameObjectsGrid().GridCols();
    g->StretchPosition = TargetPosition;
    // Facing the way of the move; a group on the point keeps its facing.
    const TVec3f away = UnitOr(Sub(g->CentralPosition, TargetPosition), 1e-6f, Scale(g->FormationDirection, -1));
    const TVec3f facing = Scale(away, -1);
    g->StretchArrowAngle = ArrowAngle(facing);
    g->StretchDirection = AlongFront(facing);
  }
  collection.Completed = true;
}

// ---------------------------------------------------------------------------
// Anti-cover

TXFormationLogicAntiCover::TXFormationLogicAntiCover() : working_(std::make_unique<TXStretchGroupCollection>()) {}

// Destroying the unique_ptr deletes the working collection, which requires the complete type at
// this place.
TXFormationLogicAntiCover::~TXFormationLogicAntiCover() = default;

void TXFormationLogicAntiCover::SortWorking() {
  TXStretchGroupCollection& w = *working_;
  const int32_t n = w.GetCount();
  // Orders by latest movement first, then the partition moves corrected groups ahead without
  // disturbing that order. With times A 5, B 9, C 7 and A corrected, the sort gives B, C, A and
  // the partition A, B, C. The searches in Process take the first match, so this order decides who
  // is handled first.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 1; j < n; ++j)
      if (w.GetGroup(j)->LastMovementTime > w.GetGroup(i)->LastMovementTime)
        std::swap(w.Items[size_t(i)], w.Items[size_t(j)]);
  // The corrected ones to the front, in their order.
  std::stable_partition(w.Items.begin(), w.Items.end(),
                        [](const TXStretchGroupInfo& info) { return info.Group->PosCorrected; });
}

void TXFormationLogicAntiCover::ReserveGroupArea(TXFormationGroup& g) {
  if (!World()) return;
  // The depth direction comes from StretchArrowAngle and not from StretchDirection, so the angle
  // must be set before calling this.
  const TVec3f facing = FacingOfArrow(g.StretchArrowAngle);
  TXPath::TBounds bounds{xMin, yMin, xMax, yMax};
  CollisionInterface().Path().ReserveQuad(
      GroupQuad(g.StretchPosition, AlongFront(facing), Scale(facing, -1), g.GetStretchWidth(), g.GetStretchDepth()),
      bounds);
  // The box is kept in the x and y members, x for columns and y for rows, and grows over the calls
  // until Process refills it.
  xMin = bounds.MinCol, yMin = bounds.MinRow, xMax = bounds.MaxCol, yMax = bounds.MaxRow;
}

bool TXFormationLogicAntiCover::CanPlace(const TVec3f& position, const TVec3f& facing, TXFormationGroup& group,
                                         TXFormationGroup*& blocker) {
  // Filled in only when another group is the reason for the refusal. PlaceBeside depends on this:
  // null means that looking around a blocker makes no sense.
  blocker = nullptr;
  if (!OnMap(position) || !CellFree(position)) return false;
  TXStretchGroupCollection& w = *working_;
  for (int32_t i = 0; i < w.GetCount(); ++i) {
    TXFormationGroup* other = w.GetGroup(i);
    // Corrected groups and those with a Tag of 0 or more block a place. An uncorrected group still
    // at -1 does not, because its own position may yet change.
    if (other == &group || !(other->PosCorrected || other->Tag >= 0)) continue;
    if (group.WouldOverlap(position, other->StretchPosition, facing, FacingOfArrow(other->StretchArrowAngle), other)) {
      blocker = other;
      return false;
    }
  }
  TXPlayer* player = group.GetPlayer();
  TXPlayers* players = player ? player->Players() : nullptr;
  IXPlayersHost* host = players ? players->Host() : nullptr;
  // Without a host there are no objects or walls to ask about, so the tests made so far decide.
  if (!host) return true;
  TVec3f hit;
  const TVec3f above{position.x, position.y + kWallRayHeight, position.z};
  // The first object hit when looking straight down decides on its own, and the walls are then not
  // tested.
  if (TXGameObject* object = host->PickObjectOnRay(above, position, hit)) return !object->IsBVRayCastIntersectEnabled();
  // No way to the place through a wall (each lengthened by twice its
  // width at both ends).
  const TVec3f from = group.FormationPosition;
  for (const TXWallSegment& wall : host->WallSegments()) {
    const TVec3f along = UnitOr(Sub(wall.End, wall.Start), 1e-6f, {0, 0, 0});
    // With a width of 0.5 the wall grows by 1 at each end. A wall of no length has a zero
    // direction and stays a point.
    const TVec3f a = AddScaled(wall.Start, along, -2 * wall.Width), b = AddScaled(wall.End, along, 2 * wall.Width);
    float x, z;
    if (SegmentIntersect2D(x, z, from.x, from.z, position.x, position.z, a.x, a.z, b.x, b.z)) return false;
  }
  return true;
}

bool TXFormationLogicAntiCover::PlaceBeside(TXFormationGroup& group, TXFormationGroup& cover, const TVec3f& facing,
                                            int32_t depth) {
  // Measures a group as it is now: a circle counts as its diameter both ways, a grid as columns
  // and rows times their spacing.
  const auto size = [](const TXFormationGroup& g, float& width, float& deep) {
    if (g.CircularBuilded) {
      width = deep = 2 * g.GetCircleRadius();
    } else {
      width = float(g.GameObjectsGrid().GridCols()) * g.MinX();
      deep = float(g.GameObjectsGrid().GridRows()) * g.MinY();
    }
  };
  float gw, gd, cw, cd;
  size(group, gw, gd);
  size(cover, cw, cd);
  const TVec3f side = AlongFront(facing);
  // Side indexes match candidates: 0 behind, 1 and 3 at the two sides, 2 in front. A row of the
  // table starts with side q, then takes the opposite side, then the remaining two.
  static constexpr int32_t kOrder[4][4] = {{0, 2, 1, 3}, {1, 3, 2, 0}, {2, 0, 1, 3}, {3, 1, 2, 0}};
  // The clamp keeps the quarter a valid row of the table.
  const int32_t q = std::clamp(
      cover.GetRelativeQuarterOfPoint(group.CentralPosition.x, group.CentralPosition.z, kBesideQuarterFov), 0, 3);
  // Distance between the two centres: with spacing 1 and widths 10 and 6 it is 1 + 5 + 3 = 9.
  const float across = GroupSpacing + cw / 2 + gw / 2;
  // Positions are front centres, so the depth that counts differs by side. Behind, the group must
  // clear the cover's depth; in front, its own. With spacing 1, a cover 4 deep and a group 3 deep,
  // that is 5 back or 4 forward.
  const TVec3f candidates[4] = {
      AddScaled(cover.StretchPosition, facing, -(cd + GroupSpacing)),
      AddScaled(cover.StretchPosition, side, -across),
      AddScaled(cover.StretchPosition, facing, GroupSpacing + gd),
      AddScaled(cover.StretchPosition, side, across),
  };
  TXFormationGroup* blockers[4] = {};
  for (int32_t sideIndex : kOrder[q]) {
    const TVec3f& at = candidates[sideIndex];
    group.StretchPosition = at;
    if (!CanPlace(at, facing, group, blockers[sideIndex])) continue;
    group.StretchArrowAngle = ArrowAngle(facing);
    group.StretchDirection = side;
    ReserveGroupArea(group);
    group.TagFloat = 0;
    return true;
  }
  // Bounds the recursion to three levels. Four sides with up to four blockers each make at most 4
  // + 16 + 64 = 84 places tried.
  if (depth >= 2) return false;
  // The recursive calls overwrite StretchPosition, so the last place tried at this level is kept
  // and put back if they all fail.
  const TVec3f last = group.StretchPosition;
  // Goes around the groups that stood in the way, in the same order of preference, using each
  // blocker's own facing.
  for (int32_t sideIndex : kOrder[q]) {
    TXFormationGroup* blocker = blockers[sideIndex];
    if (blocker && blocker != &group &&
        PlaceBeside(group, *blocker, FacingOfArrow(blocker->StretchArrowAngle), depth + 1))
      return true;
  }
  group.StretchPosition = last;
  return false;
}

void TXFormationLogicAntiCover::Process(TXStretchGroupCollection& collection) {
  for (int32_t i = 0; i < collection.GetCount(); ++i)
    if (TXFormationGroup* g = collection.GetGroup(i)) {
      // Starts as unchanged; the main loop sets it for the groups it manages to move.
      g->PositionChanged = false;
      g->StretchWallMode = false;
    }
  Collection = &collection;
  collection.Completed = false;
  if (collection.GetCount() == 0) return;
  // An inverted box, so the first reserved cell sets all four limits. If nothing is reserved it
  // stays inverted, and the refill at the end is skipped.
  xMin = yMin = 0x7FFFFFFF;
  xMax = yMax = -0x7FFFFFFF;
  Wave = 1;
  if (!BindWorld()) return;

  TXStretchGroupCollection& w = *working_;
  w.Clear();
  bool allCorrected = true;
  for (int32_t i = 0; i < collection.GetCount(); ++i) {
    TXFormationGroup* g = collection.GetGroup(i);
    w.AddGroup(g);
    // Tag drives the main loop: -1 is not yet handled, 0 has its position settled but has not been
    // checked against the others, 1 is done or fixed.
    g->Tag = -1;
    allCorrected = allCorrected && g->PosCorrected;
  }
  // Nothing may be moved, so the method leaves with the collection not completed.
  if (allCorrected) return;
  SortWorking();

  const bool additive = collection.AdditiveMode;
  // Splits the working list: indexes below moving come from the collection, those from it on are
  // the fixed groups added next. Sorting has to be finished before this, or the two parts would
  // mix.
  const int32_t moving = w.GetCount();
  for (int32_t i = 0; i < moving; ++i) {
    TXFormationGroup* g = w.GetGroup(i);
    g->FastCalcCentralPosition();
    g->ResetStretch();
    g->StretchArrowAngle = ArrowAngle(g->FormationDirection);
    g->StretchPosition = g->CircularBuilded ? g->GetTrackTargetPosition(additive) : StartPosition(*g);
    g->StretchDirection = AlongFront(g->FormationDirection);
    g->StretchCols = g->GameObjectsGrid().GridCols();
  }
  // The player's other groups that stand still are fixed: they count
  // where they stand, and get their stretch fields back at the end.
  if (TXPlayer* player = collection.Player())
    for (int32_t i = 0; i < player->Groups().GetCount(); ++i) {
      TXFormationGroup* g = FormationOf(player->Groups().GetGroup(i));
      // Leaves out groups of other kinds, groups with moving objects and those already in the
      // list.
      if (!g || g->MovementGameObjects != 0 || w.IndexOfGroup(g) >= 0) continue;
      w.AddGroup(g);
      g->Tag = 1;
    }
  // Has to stand before the loop that overwrites the stretch fields of the fixed groups, because
  // the write-back at the end restores what is read here.
  w.ReadAllFromGroups();
  for (int32_t i = moving; i < w.GetCount(); ++i) {
    TXFormationGroup* g = w.GetGroup(i);
    g->FastCalcCentralPosition();
    g->StretchPosition = g->CircularBuilded ? g->CentralPosition : g->GetFirstRowCenter();
    g->StretchArrowAngle = ArrowAngle(g->CentralDirection());
  }

  // The first anchor: the first corrected group, else the one moved last.
  TXFormationGroup* anchor = nullptr;
  for (int32_t i = 0; i < moving && !anchor; ++i)
    if (w.GetGroup(i)->PosCorrected && w.GetGroup(i)->Tag == -1) anchor = w.GetGroup(i);
  if (!anchor)
    for (int32_t i = 0; i < moving; ++i)
      if (w.GetGroup(i)->Tag == -1 && (!anchor || w.GetGroup(i)->LastMovementTime > anchor->LastMovementTime))
        anchor = w.GetGroup(i);
  if (!anchor) return;
  TVec3f facing = UnitOr(anchor->FormationDirection, 1e-6f, {0, 0, 1});
  // Tag 0 makes the anchor the first group the main loop takes, so the others are arranged around
  // it and it keeps its place.
  anchor->Tag = 0;
  anchor->StretchArrowAngle = ArrowAngle(facing);
  anchor->StretchDirection = AlongFront(facing);
  ReserveGroupArea(*anchor);

  const auto first = [&](auto take) -> TXFormationGroup* {
    for (int32_t i = 0; i < w.GetCount(); ++i)
      if (take(*w.GetGroup(i))) return w.GetGroup(i);
    return nullptr;
  };
  // Each pass takes one group below 1 and raises it to 1: the loop ends.
  while (first([](TXFormationGroup& g) { return g.Tag < 1; })) {
    TXFormationGroup* taken = first([](TXFormationGroup& g) { return g.Tag == 0; });
    if (!taken) {
      // A corrected group starts a new arrangement and brings its own facing. An uncorrected one
      // taken below leaves the current facing as it is.
      taken = first([](TXFormationGroup& g) { return g.PosCorrected && g.Tag == -1; });
      if (taken) facing = UnitOr(taken->FormationDirection, 1e-6f, {0, 0, 1});
    }
    if (!taken) taken = first([](TXFormationGroup& g) { return !g.PosCorrected && g.Tag == -1; });
    if (!taken || taken->CountGameObjects() == 0) break;
    const TVec3f takenFacing = FacingOfArrow(taken->StretchArrowAngle);
    for (int32_t i = 0; i < w.GetCount(); ++i) {
      TXFormationGroup* g = w.GetGroup(i);
      // Corrected groups are not pushed aside, and neither are those whose position has been
      // settled already.
      if (g == taken || g->CountGameObjects() == 0 || g->Tag != -1 || g->PosCorrected) continue;
      if (!g->WouldOverlap(g->StretchPosition, taken->StretchPosition, FacingOfArrow(g->StretchArrowAngle), takenFacing,
                           taken))
        continue;
      if (PlaceBeside(*g, *taken, facing, 0)) g->PositionChanged = true;
      // Set whether or not a place was found. The group is then taken in its turn and checked
      // against the rest, and it is not moved a second time.
      g->Tag = 0;
    }
    taken->Tag = 1;
  }

  collection.Completed = true;
  // Restores the fixed groups alone; the groups of the collection keep their new positions.
  for (int32_t i = moving; i < w.GetCount(); ++i) w.Items[size_t(i)].WriteToGroup();
  // Here y is the row and x the column, in the argument order RefillCosts takes: minimum row,
  // minimum column, maximum column, maximum row.
  if (xMax >= xMin && yMax >= yMin) CollisionInterface().Path().RefillCosts(yMin, xMin, xMax, yMax);
}

// ---------------------------------------------------------------------------
// Registration

void RegisterFormationLogics() {
  // Builds a new logic for each request and hands its ownership to the caller. A kind without a
  // case gets null, so a new kind needs a case here before it can be created.
  SetFormationLogicFactory([](TXFormationLogicKind kind) -> std::unique_ptr<IXFormationLogic> {
    switch (kind) {
      case TXFormationLogicKind::flkClassicDefence:
        return std::make_unique<TXFormationLogicClassicDefence>();
      case TXFormationLogicKind::flkClassicAttack:
        return std::make_unique<TXFormationLogicClassicAttack>();
      case TXFormationLogicKind::flkDeepDefence:
        return std::make_unique<TXFormationLogicDeepDefence>();
      case TXFormationLogicKind::flkDeepAttack:
        return std::make_unique<TXFormationLogicDeepAttack>();
      case TXFormationLogicKind::flkRightFlankDefence:
        return std::make_unique<TXFormationLogicRightFlankDefence>();
      case TXFormationLogicKind::flkRightFlankAttack:
        return std::make_unique<TXFormationLogicRightFlankAttack>();
      case TXFormationLogicKind::flkLeftFlankDefence:
        return std::make_unique<TXFormationLogicLeftFlankDefence>();
      case TXFormationLogicKind::flkLeftFlankAttack:
        return std::make_unique<TXFormationLogicLeftFlankAttack>();
      case TXFormationLogicKind::flkAntiCover:
        return std::make_unique<TXFormationLogicAntiCover>();
      case TXFormationLogicKind::flkLine:
        return std::make_unique<TXFormationLogicLine>();
      case TXFormationLogicKind::flkPoint:
        return std::make_unique<TXFormationLogicPoint>();
      case TXFormationLogicKind::flkPointDot:
        return std::make_unique<TXFormationLogicPointDot>();
      case TXFormationLogicKind::flkStretchLines:
        return std::make_unique<TXStretchLogicLinesCollection>();
    }
    return nullptr;
  });
}

}  // namespace engine
