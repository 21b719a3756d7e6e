// Sections: TXStretchLogicLine (the run | tracing | placing | packing |
// spreading) | TXStretchLogicLinesCollection (the run | roles | walls)
#include "movement/stretch/stretchlines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/ground/groundgeometry.h"
#include "movement/collision/gridcollision.h"
#include "movement/groups/group.h"
#include "movement/stretch/formationlogics.h"
#include "movement/stretch/logicmath_internal.h"
#include "movement/stretch/stretchgroups.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"
#include "project/players/players.h"
#include "project/roles/projectobjects.h"

namespace engine {

namespace {

using namespace logicmath;

// The march TraceFree makes from a point.
constexpr float kTraceLength = 0.001f;
// A segment shorter than this has no direction.
constexpr float kShortest = 1e-6f;
// Passes of PackSegment: every pass that asks for another widens a group
// by a column, which the members bound; this only guards odd settings.
constexpr int32_t kMaxPackPasses = 100000;
// The wall placement: pieces nearer than this to the drag, and at least
// this parallel to it (absolute cosine).
constexpr float kWallSearchDistance = 2.0f;
// This is the cosine of about 30.7 degrees; a piece turned further than that from the drag is
// passed over.
constexpr float kWallParallelCosine = 0.86f;

// Without a world TraceFree takes a place as free, and DistributeSegment leaves the group where
// packing put it.
TXWorld* WorldOf(const TXFormationGroup& group) {
  const TXPlayer* player = group.GetPlayer();
  return player ? player->World() : nullptr;
}

// An object without a moving track point gives nullptr; PlaceOnWall still uses up a cell for it,
// but has nowhere to store the proposal.
TXMovingTrackPoint* MovingTrackOrNull(const TXGameObject* object) {
  return object ? dynamic_cast<TXMovingTrackPoint*>(object->TrackPoint()) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXStretchLogicLine: the run

TXFormationGroup* TXStretchLogicLine::At(int32_t i) const { return Collection->GetGroup(i); }

int32_t TXStretchLogicLine::Count() const { return Collection ? Collection->GetCount() : 0; }

// Measures only along the line: distance to the side does not count, and a point exactly level
// with To is not beyond it.
bool TXStretchLogicLine::BeyondTo(const TVec3f& p) const { return WideDot(Flat(Sub(p, LineTo)), LineDir) > 0; }

// The distance from From, along BackDir, to the rearmost rear edge of the first count groups,
// spacing included and never below 0. Groups on the line with depths 4 and 6 and a spacing of 1
// give 7. PlaceOnLine starts a new line there, and Process reports it as LineDepth.
float TXStretchLogicLine::RearDepth(int32_t count) const {
  float deepest = 0;
  for (int32_t j = 0; j < count; ++j) {
    const TXFormationGroup* g = At(j);
    const TVec3f rear = AddScaled(g->StretchPosition, BackDir, g->GetStretchDepth() + GroupSpacing);
    deepest = std::max(deepest, WideDot(Flat(Sub(rear, LineFrom)), BackDir));
  }
  return deepest;
}

// Lays one line: the groups are sorted along it, placed one after another from From, and split
// into segments wherever a group has to move to a new line behind. Each segment is then packed and
// spread. Completed becomes true only at the end, so every early return leaves it false.
void TXStretchLogicLine::Process(TXStretchGroupCollection& collection) {
  for (int32_t i = 0; i < collection.GetCount(); ++i) collection.GetGroup(i)->PositionChanged = true;
  Collection = &collection;
  collection.Completed = false;
  LineDepth = 0;
  // Last to first, so that a deletion does not shift the indexes still to be visited.
  for (int32_t i = collection.GetCount() - 1; i >= 0; --i)
    if (collection.GetGroup(i)->CountGameObjects() == 0) collection.DeleteGroup(i);
  if (collection.GetCount() == 0) return;

  // The frame of the line.
  const TVec3f d = Flat(Sub(LineTo, LineFrom));
  LineLength = GroundLength(d);
  // A drag without length gets the direction +z and a length of 1. LineTo moves with it, because
  // packing and spreading measure against LineTo and the division below needs a length above 0.
  if (LineLength < kShortest) {
    LineDir = {0, 0, 1};
    LineLength = 1;
    LineTo = AddScaled(LineFrom, LineDir, 1);
  } else {
    LineDir = Scale(d, 1 / LineLength);
  }
  BackDir = TurnMinus90(LineDir);
  LineAngle = HeadingDegrees(BackDir);

  // Along the line by the groups' centres; with a style only groups of one
  // priority trade places, so the role order the lines gave stays.
  const bool keepRoles = Style && !dynamic_cast<TXFormationLogicPoint*>(Style);
  for (int32_t i = 0; i < Count(); ++i) {
    TXFormationGroup* g = At(i);
    g->FastCalcCentralPosition();
    // TagFloat serves as the sort key here: the distance of the group's centre from From along the
    // line, negative for a centre behind From.
    g->TagFloat = WideDot(Flat(Sub(g->CentralPosition, LineFrom)), LineDir);
  }
  // With roles kept, the sequence of priorities stays and only equals trade places. Priorities 0,
  // 1, 0 at distances 9, 5, 2 become distances 2, 5, 9, still with priorities 0, 1, 0.
  for (int32_t i = 0; i < Count(); ++i)
    for (int32_t j = i + 1; j < Count(); ++j)
      if (At(j)->TagFloat < At(i)->TagFloat && (!keepRoles || At(j)->Priority == At(i)->Priority))
        collection.Exchange(i, j);

  int32_t first = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    TXFormationGroup* g = At(i);
    g->ResetStretch();
    g->StretchDirection = LineDir;
    bool transferred = false;
    // One group without a place ends the whole run; the groups before it keep the stretch fields
    // already written.
    if (!PlaceOnLine(i, transferred)) return;
    if (transferred) {
      // Group i already stands on its new line, so the segment before it ends at i - 1. The depth
      // that set the new line was measured before this packing.
      FinishSegment(first, i - 1);
      first = i;
    }
  }
  FinishSegment(first, Count() - 1);

  // Measured after packing and spreading, since added columns change the depth of a group.
  LineDepth = RearDepth(Count());
  for (int32_t i = 0; i < Count(); ++i) {
    At(i)->StretchArrowAngle = LineAngle;
    At(i)->StretchAdditive = collection.AdditiveMode;
  }
  collection.Completed = true;
}

// Repeats PackSegment while it asks for another pass. Both pkDone and pkOverflow end the loop, and
// what packing left free is then shared out. An empty range does nothing.
void TXStretchLogicLine::FinishSegment(int32_t first, int32_t last) {
  if (first > last) return;
  for (int32_t pass = 0; pass < kMaxPackPasses; ++pass)
    if (PackSegment(first, last) != pkAgain) break;
  DistributeSegment(first, last);
}

// ---------------------------------------------------------------------------
// Tracing

TXStretchLogicLine::TTrace TXStretchLogicLine::TraceFree(TXFormationGroup& group, const TVec3f& position,
                                                         const TVec3f& dir, float length, TVec3f& result) const {
  // Without a world or a grid collision interface the position stands as it is, and only the
  // restricting rectangle below can still change it.
  result = position;
  TTrace status = trFree;
  TXWorld* world = WorldOf(group);
  auto* ci = dynamic_cast<TXGridCollisionInterface*>(&group.CollisionInterface());
  if (world && ci) {
    ci->SetWorld(world);
    TVec3f start = position;
    // Every restart passes a failing cell; the world's cells bound them.
    const int64_t cap = 4 * (int64_t(world->Width()) + int64_t(world->Height()) + 2);
    for (int64_t guard = 0; guard < cap; ++guard) {
      TVec3f exit = start, before = start;
      const int32_t probe = ci->ProbeLoose(start, dir, exit, before, length);
      // A start that passes is the result. After an earlier push the status stays trPushed, so
      // callers can tell a moved place from the wanted one.
      if (probe == 0) {
        result = start;
        break;
      }
      if (probe == 2) {
        status = trPushed;
        start = AddScaled(exit, dir, kRestartStep);
        continue;
      }
      result = exit;  // the last exit before the world's edge
      status = trBorder;
      break;
    }
  }
  result.y = position.y;
  if (Collection && Collection->RestrictMode) {
    const TVec3f lt = Collection->RestrictLTPoint, rb = Collection->RestrictRBPoint;
    // std::clamp needs its upper bound not below its lower, hence the max. With LT.x 10 and RB.x 4
    // every x becomes 10. A place the rectangle moves counts as trBorder, even if the probes found
    // it free.
    const float x = std::clamp(result.x, lt.x, std::max(lt.x, rb.x));
    const float z = std::clamp(result.z, lt.z, std::max(lt.z, rb.z));
    if (x != result.x || z != result.z) status = trBorder;
    result.x = x, result.z = z;
  }
  return status;
}

// ---------------------------------------------------------------------------
// Placing

bool TXStretchLogicLine::PlaceOnLine(int32_t i, bool& transferred) {
  transferred = false;
  TXFormationGroup& g = *At(i);
  // A stretch position is the middle of the front edge, so half widths separate it from its
  // neighbours. With widths 4 and 6 and a spacing of 1, the first group stands 2 from From and the
  // second at 2 + 2 + 1 + 3 = 8.
  const float half = g.GetStretchWidth() / 2;
  TVec3f wanted;
  if (i == 0) {
    wanted = AddScaled(LineFrom, LineDir, half);
  } else {
    const TXFormationGroup& prev = *At(i - 1);
    wanted = AddScaled(prev.StretchPosition, LineDir, prev.GetStretchWidth() / 2 + GroupSpacing + half);
  }
  TVec3f place;
  TTrace status = TraceFree(g, wanted, LineDir, kTraceLength, place);
  // Stopped at the border without getting ahead of From, the group has no room on this line, and
  // the run fails.
  if (status == trBorder && WideDot(Flat(Sub(place, LineFrom)), LineDir) < kShortest) return false;
  // A group pushed further than TransferDist, or stopped at the border, starts a new line. The
  // first group has nobody to stand behind and keeps the place it was pushed to.
  if ((status == trBorder || SqrtGroundDistance(wanted, place) > TransferDist) && i > 0) {
    // A new line behind the groups placed so far, from the axis through
    // From.
    const TVec3f start = AddScaled(LineFrom, BackDir, RearDepth(i));
    wanted = AddScaled(start, LineDir, half);
    status = TraceFree(g, wanted, LineDir, kTraceLength, place);
    // The new line gets a single try: the border or a long push there fails the run instead of
    // opening yet another line.
    if (status == trBorder || SqrtGroundDistance(wanted, place) > TransferDist) return false;
    transferred = true;
  }
  g.StretchPosition = place;
  return true;
}

// ---------------------------------------------------------------------------
// Packing

TXStretchLogicLine::TPack TXStretchLogicLine::PackSegment(int32_t first, int32_t last) {
  return PackFrom(first, first, last);
}

// One packing pass, by recursion from the near end. Each group closes up to the one before it,
// takes at most one more column, and lets the groups after it do the same. If one of them would
// pass To, the overflow travels back and each group restores its columns and position, so a pass
// takes effect as a whole or not at all.
TXStretchLogicLine::TPack TXStretchLogicLine::PackFrom(int32_t i, int32_t first, int32_t last) {
  if (i > last) return pkDone;
  TXFormationGroup& g = *At(i);
  // 1. Right behind the group before, pushed past blocked cells.
  TVec3f place = g.StretchPosition;
  if (i > first) {
    const TXFormationGroup& prev = *At(i - 1);
    place =
        AddScaled(prev.StretchPosition, LineDir, prev.GetStretchWidth() / 2 + GroupSpacing + g.GetStretchWidth() / 2);
  }
  TraceFree(g, place, LineDir, kTraceLength, place);
  // Nothing of this group has been written yet, so returning here leaves only the groups before it
  // to restore themselves.
  if (BeyondTo(AddScaled(place, LineDir, g.GetStretchWidth() / 2))) return pkOverflow;

  // 2. One more column when there is room for it.
  const TVec3f remembered = g.StretchPosition;
  const int32_t rememberedCols = g.StretchCols;
  bool widened = false;
  if (g.CanWidenStretch()) {
    // Half a column further on keeps the near edge in place. A group of width 4 with a MinX of 2
    // moves its middle by 1 and its far edge by 2.
    TVec3f candidate = AddScaled(place, LineDir, g.MinX() / 2), pushed;
    const TTrace status = TraceFree(g, candidate, LineDir, kTraceLength, pushed);
    // The segment's first group widens only in place; a later one where
    // the push put it.
    if (status == trFree || i > first) {
      const TVec3f at = status == trFree ? candidate : pushed;
      // The far edge is tested with the extra column counted in. Too little room ends the whole
      // pass, and the segment keeps the layout of the pass before.
      if (BeyondTo(AddScaled(at, LineDir, g.GetStretchWidth(1) / 2))) return pkOverflow;
      ++g.StretchCols;
      place = at;
      widened = true;
    }
  }

  // 3. The rest of the pass.
  g.StretchPosition = place;
  // The next group measures from this group's position and width, so both must be written before
  // the recursion.
  const TPack rest = PackFrom(i + 1, first, last);

  // 4. An overflow behind undoes this group's step.
  if (rest == pkOverflow) {
    g.StretchCols = rememberedCols;
    g.StretchPosition = remembered;
    return pkOverflow;
  }
  if (rest == pkAgain) return pkAgain;
  // Another pass is worth making only while some group can still grow. A first group that stayed
  // as it was adds no request of its own; requests from the groups behind it have already been
  // returned above.
  if (i == first && !widened) return pkDone;
  return g.CanWidenStretch() ? pkAgain : pkDone;
}

// ---------------------------------------------------------------------------
// Spreading

void TXStretchLogicLine::DistributeSegment(int32_t first, int32_t last) {
  // Each group in turn shares out the free ground ahead of it among itself and the groups it can
  // reach. The groups behind it may move, and the next round starts from their new places.
  for (int32_t r = first; r <= last; ++r) {
    TXFormationGroup& gr = *At(r);
    // A group already level with a point past To has no stretch ahead to share.
    if (WideDot(Flat(Sub(LineTo, gr.StretchPosition)), Flat(Sub(LineTo, LineFrom))) < 0) continue;
    auto* ci = dynamic_cast<TXGridCollisionInterface*>(&gr.CollisionInterface());
    TXWorld* world = WorldOf(gr);
    if (!ci || !world) continue;
    ci->SetWorld(world);

    // 1. The free stretch ahead of r: up to the first group the ground
    // towards is blocked, else to the point level with To.
    const TVec3f from = gr.StretchPosition;
    int32_t end = last;
    // To is projected onto the line through the group, because the group may stand on a line
    // behind the drag or off it after a push.
    TVec3f stretchEnd = AddScaled(from, LineDir, WideDot(Flat(Sub(LineTo, from)), LineDir));
    bool cut = false;
    for (int32_t j = r + 1; j <= last && !cut; ++j) {
      TVec3f exit = from, before = from;
      const float length = SqrtGroundDistance(from, At(j)->StretchPosition);
      const int32_t probe = ci->ProbeLoose(from, LineDir, exit, before, length);
      if (probe != 0) {
        stretchEnd = probe == 2 ? before : exit;
        // The first group that cannot be reached closes the run. As j starts at r + 1, the run
        // always holds at least r itself.
        end = j - 1;
        cut = true;
      }
    }
    if (!cut) {
      TVec3f exit = from, before = from;
      const int32_t probe = ci->ProbeLoose(from, LineDir, exit, before, SqrtGroundDistance(from, stretchEnd));
      if (probe != 0) stretchEnd = probe == 2 ? before : exit;
    }
    if (Collection->RestrictMode) {
      const TVec3f lt = Collection->RestrictLTPoint, rb = Collection->RestrictRBPoint;
      stretchEnd.x = std::clamp(stretchEnd.x, lt.x, std::max(lt.x, rb.x));
      stretchEnd.z = std::clamp(stretchEnd.z, lt.z, std::max(lt.z, rb.z));
    }

    // 2. The room left: measured from r's near end, so that r's own width
    // counts once.
    const int32_t n = end - r + 1;
    auto used = [&] {
      float widths = 0;
      for (int32_t k = r; k <= end; ++k) widths += At(k)->GetStretchWidth();
      // n groups have n - 1 spacings between them. Three groups of width 4 with a spacing of 1 use
      // 14.
      return widths + GroupSpacing * float(n - 1);
    };
    const TVec3f nearEnd = AddScaled(from, LineDir, -gr.GetStretchWidth() / 2);
    // If the stretch ends 20 from the near end and 14 are used, 6 are spare. With nothing spare
    // the packed places stay.
    float spare = WideDot(Flat(Sub(stretchEnd, nearEnd)), LineDir) - used();
    if (!(spare > 0)) continue;

    // 3. Columns while they fit, then the rest spread between the groups;
    // r keeps its near end.
    for (bool widenedOne = true; widenedOne;) {
      widenedOne = false;
      for (int32_t k = r; k <= end; ++k) {
        TXFormationGroup& g = *At(k);
        // Each round offers every group one column, so the room is shared evenly instead of going
        // to the first group. With 7 spare and a MinX of 2, three groups take one column each and
        // leave 1. The tolerance accepts a column that misses only by rounding.
        if (spare + 1e-6f >= g.MinX() && g.CanWidenStretch()) {
          ++g.StretchCols;
          spare -= g.MinX();
          widenedOne = true;
        }
      }
    }
    // Worked out again from the near end, so new columns extend the group towards To and not back
    // over the group before it.
    gr.StretchPosition = AddScaled(nearEnd, LineDir, gr.GetStretchWidth() / 2);
    gr.StretchPosition.y = from.y;
    // The tolerance above can leave spare slightly below 0, hence the max. A rest of 1 among three
    // groups adds 0.5 to each of the two spacings; a lone group gets no gap.
    const float gap = n > 1 ? std::max(spare, 0.0f) / float(n - 1) : 0;
    for (int32_t k = r + 1; k <= end; ++k) {
      const TXFormationGroup& prev = *At(k - 1);
      TXFormationGroup& g = *At(k);
      // The new place is derived from the group before, so the group's own height is kept aside
      // and put back.
      const float y = g.StretchPosition.y;
      g.StretchPosition = AddScaled(prev.StretchPosition, LineDir,
                                    prev.GetStretchWidth() / 2 + g.GetStretchWidth() / 2 + gap + GroupSpacing);
      g.StretchPosition.y = y;
    }
  }
}

// ---------------------------------------------------------------------------
// TXStretchLogicLinesCollection: the run

TXStretchLogicLinesCollection::TXStretchLogicLinesCollection() : line_(std::make_unique<TXStretchLogicLine>()) {}

TXStretchLogicLinesCollection::~TXStretchLogicLinesCollection() = default;

// Both copies must agree: this one decides the roles and the number of lines, the line's decides
// whether its sort may mix priorities.
void TXStretchLogicLinesCollection::SetStyle(TXFormationLogicBase* logic) {
  style_ = logic;
  line_->Style = logic;
}

void TXStretchLogicLinesCollection::LayGroups(IXStretchGroups& groups) {
  if (auto* collection = dynamic_cast<TXStretchGroupCollection*>(&groups)) Process(*collection);
}

// Collections are only ever added. A smaller count keeps the surplus ones for later runs, but
// GetLineCollection no longer returns them.
void TXStretchLogicLinesCollection::EnsureLines(int32_t count) {
  count = std::clamp(count, 0, TXStretchGroupCollection::MaxRows);
  while (int32_t(lineCollections_.size()) < count)
    lineCollections_.push_back(std::make_unique<TXStretchGroupCollection>(nullptr));
  linesCount_ = count;
}

TXStretchGroupCollection* TXStretchLogicLinesCollection::GetLineCollection(int32_t index) const {
  return index >= 0 && index < linesCount_ ? lineCollections_[size_t(index)].get() : nullptr;
}

// Deals the groups out to lines, evenly at first and then by role if the style has roles, and lays
// the lines one behind the other. In wall mode the whole collection goes to PlaceOnWall instead.
// Completed is true only when every line that holds groups was laid.
void TXStretchLogicLinesCollection::Process(TXStretchGroupCollection& collection) {
  line_->Assign(*this);
  collection.Completed = false;

  const bool pointLike =
      dynamic_cast<TXFormationLogicPoint*>(style_) || dynamic_cast<TXFormationLogicPointDot*>(style_);
  if (style_ && !pointLike) {
    const bool deep =
        dynamic_cast<TXFormationLogicDeepDefence*>(style_) || dynamic_cast<TXFormationLogicDeepAttack*>(style_);
    // Four lines for the deep styles, one for each priority, and three for the others. Without a
    // style, or with a point style, the caller's row count stands.
    collection.SetRowsCount(deep ? 4 : 3);
  }
  EnsureLines(collection.GetRowsCount());
  for (int32_t i = 0; i < linesCount_; ++i) lineCollections_[size_t(i)]->Clear();

  // The even split: the first lines take one group more.
  for (int32_t i = collection.GetCount() - 1; i >= 0; --i)
    if (collection.GetGroup(i)->CountGameObjects() == 0) collection.DeleteGroup(i);
  const int32_t groups = collection.GetCount(), lines = std::max(linesCount_, 1);
  const int32_t a = groups / lines, r = groups % lines;
  for (int32_t i = groups - 1; i >= 0; --i) {
    TXFormationGroup* g = collection.GetGroup(i);
    g->StretchWallMode = false;
    g->StretchLine = i < r * (a + 1) ? i / (a + 1) : r + (i - r * (a + 1)) / a;
  }
  auto sortByLine = [&collection] {
    for (int32_t i = 0; i < collection.GetCount(); ++i)
      for (int32_t j = i + 1; j < collection.GetCount(); ++j)
        if (collection.GetGroup(j)->StretchLine < collection.GetGroup(i)->StretchLine) collection.Exchange(i, j);
  };
  sortByLine();

  if (style_ && !dynamic_cast<TXFormationLogicPoint*>(style_)) AssignLinesByRole(collection);

  for (int32_t i = collection.GetCount() - 1; i >= 0; --i) {
    TXFormationGroup* g = collection.GetGroup(i);
    // A line index the roles left outside the lines goes to the nearest.
    g->StretchLine = std::clamp(g->StretchLine, 0, linesCount_ - 1);
    lineCollections_[size_t(g->StretchLine)]->AddGroup(g);
  }

  if (WallMode) {
    PlaceOnWall(collection);
    return;
  }

  TVec3f start = LineFrom;
  TVec3f d = Sub(LineTo, LineFrom);
  // Without the height difference every line is offset by the same ground vector, so all run
  // parallel and equally long.
  d.y = 0;
  for (int32_t i = 0; i < linesCount_; ++i) {
    TXStretchGroupCollection& lineGroups = *lineCollections_[size_t(i)];
    // An empty line takes no depth; the next one with groups moves up into its place.
    if (lineGroups.GetCount() == 0) continue;
    lineGroups.AdditiveMode = collection.AdditiveMode;
    lineGroups.RestrictMode = collection.RestrictMode;
    lineGroups.RestrictLTPoint = collection.RestrictLTPoint;
    lineGroups.RestrictRBPoint = collection.RestrictRBPoint;
    line_->LineFrom = start;
    line_->LineTo = Add(start, d);
    line_->Process(lineGroups);
    // A line that fails ends the order with Completed false, though the lines before it have
    // already written their places.
    if (!lineGroups.Completed) return;
    start = AddScaled(start, line_->BackDir, line_->LineDepth);
  }
  collection.Completed = true;
}

// ---------------------------------------------------------------------------
// Roles

void TXStretchLogicLinesCollection::AssignLinesByRole(TXStretchGroupCollection& collection) {
  const int32_t n = collection.GetCount();
  // The line of each priority; then the groups sorted by line (an exchange
  // sort, as the even split's).
  auto remap = [&](const int32_t(&lineOfPriority)[4]) {
    for (int32_t i = 0; i < n; ++i) {
      TXFormationGroup* g = collection.GetGroup(i);
      // A group with a priority outside 0 to 3 keeps its line from the even split.
      if (g->Priority >= 0 && g->Priority <= 3) g->StretchLine = lineOfPriority[g->Priority];
    }
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = i + 1; j < n; ++j)
        if (collection.GetGroup(j)->StretchLine < collection.GetGroup(i)->StretchLine) collection.Exchange(i, j);
  };
  if (dynamic_cast<TXFormationLogicDeepDefence*>(style_)) {
    // Indexed by priority: from front to rear the lines hold priorities 2, 0, 1 and 3.
    remap({1, 2, 0, 3});
    return;
  }
  if (dynamic_cast<TXFormationLogicDeepAttack*>(style_)) {
    // From front to rear the lines hold priorities 1, 0, 2 and 3.
    remap({1, 0, 2, 3});
    return;
  }
  enum class Flank { None, Both, Right, Left } flank = Flank::None;
  bool defence = false;
  if (dynamic_cast<TXFormationLogicClassicDefence*>(style_)) flank = Flank::Both, defence = true;
  if (dynamic_cast<TXFormationLogicClassicAttack*>(style_)) flank = Flank::Both;
  if (dynamic_cast<TXFormationLogicRightFlankDefence*>(style_)) flank = Flank::Right, defence = true;
  if (dynamic_cast<TXFormationLogicRightFlankAttack*>(style_)) flank = Flank::Right;
  if (dynamic_cast<TXFormationLogicLeftFlankDefence*>(style_)) flank = Flank::Left, defence = true;
  if (dynamic_cast<TXFormationLogicLeftFlankAttack*>(style_)) flank = Flank::Left;
  if (flank == Flank::None) return;  // line, point dot, anti-cover: the even split

  // The front line takes priority 2 (defence) or 0 (attack); the other of
  // the two and the flank groups the second line; priority 3 the third.
  static constexpr int32_t kDefence[4] = {1, 1, 0, 2}, kAttack[4] = {0, 1, 1, 2};
  remap(defence ? kDefence : kAttack);

  // The flank groups gathered at the ends of the second line's range (from
  // its first group to the collection's last): the front of the range
  // ends at the To end of the line (the lines' groups go in reversed).
  int32_t begin = 0;
  while (begin < n && collection.GetGroup(begin)->StretchLine < 1) ++begin;
  // With nobody on the second line there are no flank groups to arrange.
  if (begin >= n || collection.GetGroup(begin)->StretchLine != 1) return;
  std::vector<TXStretchGroupInfo> flanks, others;
  for (int32_t i = begin; i < n; ++i)
    (collection.GetGroup(i)->Priority == 1 ? flanks : others).push_back(collection.Items[size_t(i)]);
  // Three flank groups on both sides give 2 in front and 1 behind, so two others between them make
  // F F o o F. The right flank puts all of them in front, the left flank none. Groups of the third
  // line may lie in the range too; StretchLine, not the place in the range, decides their line.
  const size_t front = flank == Flank::Both ? (flanks.size() + 1) / 2 : flank == Flank::Right ? flanks.size() : 0;
  std::vector<TXStretchGroupInfo> range(flanks.begin(), flanks.begin() + std::ptrdiff_t(front));
  range.insert(range.end(), others.begin(), others.end());
  range.insert(range.end(), flanks.begin() + std::ptrdiff_t(front), flanks.end());
  std::copy(range.begin(), range.end(), collection.Items.begin() + begin);
  // The records were written directly, past Exchange, so the flag has to be reset by hand.
  collection.Completed = false;
}

// ---------------------------------------------------------------------------
// Walls

IXStretchWallSource* TXStretchLogicLinesCollection::Walls(const TXStretchGroupCollection& collection) const {
  // A source set on the collection goes before the host's. Without a player of its own, the
  // collection borrows that of its first group.
  if (WallSource) return WallSource;
  const TXPlayer* player = collection.Player();
  if (!player && collection.GetCount() > 0) player = collection.GetGroup(0)->GetPlayer();
  const TXPlayers* players = player ? player->Players() : nullptr;
  IXPlayersHost* host = players ? players->Host() : nullptr;
  return host ? dynamic_cast<IXStretchWallSource*>(host->WallConstructor()) : nullptr;
}

IXStretchWall* TXStretchLogicLinesCollection::FindWall(const TXStretchGroupCollection& collection) const {
  IXStretchWallSource* walls = Walls(collection);
  if (!walls) return nullptr;
  const TVec3f d = Flat(Sub(LineTo, LineFrom));
  // A drag no longer than 0.001 has no direction to compare with the pieces, so the wall is that
  // of the wall object, if there is one.
  if (WideDot(d, d) <= 1e-6f) {
    TXGameObject* object = WallObject();
    return object ? walls->WallOfObject(object->GetCustomName()) : nullptr;
  }

  const float length = GroundLength(d);
  const TVec3f dir = Scale(d, 1 / length);
  IXStretchWall* between = nullptr;
  IXStretchWall* nearEnd = nullptr;
  // Starting at the search limit means that only pieces nearer than 2 can win; on equal distances
  // the first one found stays.
  float betweenDistance = kWallSearchDistance, endDistance = kWallSearchDistance;
  for (const TXStretchWallPiece& piece : walls->WallPieces()) {
    if (piece.Excluded || !piece.Wall) continue;
    if (std::fabs(WideCosine(Flat(piece.Direction), dir)) < kWallParallelCosine) continue;
    const TVec3f offset = Flat(Sub(piece.Position, LineFrom));
    const float t = WideDot(offset, dir);
    // The piece must lie level with the drag. For a drag from (0, 0) to (10, 0), a piece at (4, 1)
    // has t = 4 and a distance of 1.
    if (t >= 0 && t <= length) {
      const float distance = DistanceFromLine(piece.Position, LineFrom, dir);
      if (distance < betweenDistance) betweenDistance = distance, between = piece.Wall;
    }
    const float toEnd =
        std::min(SqrtGroundDistance(piece.Position, LineFrom), SqrtGroundDistance(piece.Position, LineTo));
    if (toEnd < endDistance) endDistance = toEnd, nearEnd = piece.Wall;
  }
  // A wall alongside the drag wins even if another has a piece nearer to one of the ends.
  return between ? between : nearEnd;
}

// Gives every object of the order a wall cell: first free cells between the ends of the drag, then
// free cells outwards from there, and last any cell, held or not. A group's place is the middle of
// the rectangle around its cells.
void TXStretchLogicLinesCollection::PlaceOnWall(TXStretchGroupCollection& collection) {
  if (collection.GetCount() == 0) return;
  collection.SetRowsCount(1);
  IXStretchWall* wall = FindWall(collection);
  if (!wall || wall->WallLayerCount() < 1 || wall->WallCellCount() < 1) return;
  const int32_t cells = wall->WallCellCount(), layers = wall->WallLayerCount();
  int32_t i1 = wall->NearestWallCell(LineFrom), i2 = wall->NearestWallCell(LineTo);
  // The drag may run against the wall's numbering; the passes below need i1 not above i2 and both
  // within the wall.
  if (i1 > i2) std::swap(i1, i2);
  i1 = std::clamp(i1, 0, cells - 1), i2 = std::clamp(i2, 0, cells - 1);

  // The game objects in collection order, each group's in its own order.
  struct Taker {
    int32_t group;
    TXGameObject* object;
  };
  // Objects of one group stand together in this list, and give relies on that to see where a group
  // ends.
  std::vector<Taker> takers;
  for (int32_t i = 0; i < collection.GetCount(); ++i)
    for (TXGameObject* object : collection.GetGroup(i)->GameObjects()) takers.push_back({i, object});
  if (takers.empty()) return;

  size_t next = 0;
  float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
  bool rectStarted = false;
  // One cell to the next game object; the group's place is the centre of
  // its cells once its last object has one.
  auto give = [&](IXWallCell* cell) {
    const Taker& taker = takers[next];
    if (TXMovingTrackPoint* track = MovingTrackOrNull(taker.object)) track->ProposedWallCell = cell;
    const TVec3f p = cell->GetPosition();
    if (!rectStarted) minX = maxX = p.x, minZ = maxZ = p.z;
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
    rectStarted = true;
    ++next;
    // taker still refers to the object just served, so a change of group or the end of the list
    // closes the rectangle. Cells from x 2 to 6 at z 3 put the group at (4, 0, 3).
    if (next == takers.size() || takers[next].group != taker.group) {
      collection.GetGroup(taker.group)->StretchPosition = {(minX + maxX) / 2, 0, (minZ + maxZ) / 2};
      rectStarted = false;
    }
  };
  // A cell held by an object of a group outside the order is passed over.
  auto offer = [&](int32_t index, int32_t layer, bool any) {
    if (next >= takers.size()) return;
    IXWallCell* cell = wall->WallCell(index, layer);
    if (!cell) return;
    if (!any) {
      // A cell held by an object of the order itself may be given away, since its holder is being
      // given a new cell as well.
      if (TXGameObject* occupant = cell->GetOccupant()) {
        auto* group = dynamic_cast<TXGroup*>(occupant->Group);
        if (!group || collection.IndexOfGroup(group) < 0) return;
      }
    }
    give(cell);
  };
  // The first layer is filled along the whole drag before the second is touched.
  for (int32_t layer = 0; layer < layers; ++layer)
    for (int32_t index = i1; index <= i2; ++index) offer(index, layer, false);
  // One cell on each side per step. With 10 cells and a drag over 3 to 5 the order is 2, 6, 1, 7,
  // 0, 8, 9, each through all its layers. Once every object is served, offer does nothing.
  for (int32_t below = i1 - 1, above = i2 + 1; below >= 0 || above < cells; --below, ++above) {
    if (below >= 0)
      for (int32_t layer = 0; layer < layers; ++layer) offer(below, layer, false);
    if (above < cells)
      for (int32_t layer = 0; layer < layers; ++layer) offer(above, layer, false);
  }
  // Then every cell again, held or not, until every object has one.
  while (next < takers.size()) {
    // Each round may hand out the same cells again, so several objects can share one. A round that
    // serves nobody would repeat for ever and ends the run uncompleted.
    const size_t before = next;
    for (int32_t layer = 0; layer < layers; ++layer)
      for (int32_t index = 0; index < cells; ++index) offer(index, layer, true);
    if (next == before) return;  // a wall without a single cell
  }

  const float angle = HeadingDegrees(wall->WallDirection()) - 180;
  // Wall mode is set only once every object has a cell; Process had cleared it, so a failed search
  // leaves the groups out of it.
  for (int32_t i = 0; i < collection.GetCount(); ++i) {
    TXFormationGroup* g = collection.GetGroup(i);
    g->StretchWallMode = true;
    g->StretchArrowAngle = angle;
  }
  collection.Completed = true;
}

}  // namespace engine
