/*
 * Runs a group of game objects as one formation: it holds the member list, merges the members'
 * commands, measures the group's centre and corners, and runs its state machine. Joining and
 * leaving pass through AddGameObject and RemoveGameObject, which keep the grid, the flagman, the
 * align units and the running counts in step with the list. Tracks report arrivals and mode
 * changes, and the counters turn them into group events that run states. A stretch proposal is
 * reset, widened, then applied to the grid's columns or stored as a track position. Time,
 * recording and the sector space are reached through the player's host, and a group without one
 * still works, at time 0 and with no gate.
 */
#include "movement/groups/group.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/files/persistent.h"
#include "base/generalhelpers.h"
#include "base/maths/vectorgeometry.h"
#include "content/properties/collisionmask.h"
#include "movement/groups/formationmath_internal.h"
#include "objects/gameobject.h"
#include "objects/world/collisioninterface.h"
#include "project/players/players.h"
#include "project/players/scenarios.h"
#include "project/roles/projectobjects.h"
#include "script/statemachine.h"
#include "terrain/space/spacepartition.h"

namespace engine {

using namespace formation;

namespace {

// Gives nullptr for no object, for an object without a track of its own and for a track of another
// kind, so callers need only test the result.
TXMovingTrackPoint* MovingTrack(const TXGameObject* object) {
  return object && object->HasOwnTrackPoint() ? dynamic_cast<TXMovingTrackPoint*>(object->TrackPoint()) : nullptr;
}

// An object without a moving track counts as standing. Joining and leaving both use this test, so
// that MovementGameObjects gains and loses a member by the same rule.
bool Moving(const TXGameObject* object) {
  const TXMovingTrackPoint* track = MovingTrack(object);
  return track && track->MovementMode != TXMovementMode::mmNone;
}

// Guards the summed headings below: members facing opposite ways cancel out, and a sum this short
// has no direction worth scaling to unit length.
bool NearlyZero(const TVec3f& v) { return std::fabs(v.x) < 1e-5f && std::fabs(v.y) < 1e-5f && std::fabs(v.z) < 1e-5f; }

TVec3f Heading(TXGameObject* object) { return object->GetTrackDirection(); }

// Follows group, player, players and host, and stops with nullptr at the first missing link.
IXPlayersHost* HostOf(const TXGroup* group) {
  const TXPlayer* player = group->GetPlayer();
  const TXPlayers* players = player ? player->Players() : nullptr;
  return players ? players->Host() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation

TXFormationGroup::TXFormationGroup()
    : machine_(std::make_unique<TXStateMachine>()),
      grid_(this),
      mask_(std::make_unique<TXCollisionMask>(1, 1)),
      collision_(NewCollisionInterface()) {
  Name = "Group";
  Interval = 100;
  mask_->SetCell(0, 0, 1);
  // The collision interface gets a bare pointer while mask_ keeps the ownership, which is why the
  // destructor drops collision_ before mask_.
  collision_->Mask = mask_.get();
  collision_->Options.Include(TXCollisionOption::coTest);
  collision_->Priority = 90;
  collision_->TestTypeOption = TXCollisionTestTypeOption::cttoPriority;
  collision_->TestPriorityOption = TXCollisionTestPriorityOption::ctpoGreater;
  machine_->OwnerObject = this;
}

TXFormationGroup::~TXFormationGroup() {
  // The player's countdown is held for this very group, so it has to be cancelled while the group
  // still exists.
  CancelDelayedState();
  ClearActions();
  // Done while the members are still listed, since SetPicked passes the flag on to each of them.
  if (Picked()) SetPicked(false);
  // Members that go with the group run no collecting state.
  MakeCollectingPoints = false;
  while (!members_.empty()) RemoveGameObject(members_.front());
  grid_.Clear();
  collision_.reset();
  mask_.reset();
}

// Both fields at -1 mean that nothing is pending; DelayExecuteState looks for a time above 0.
void TXFormationGroup::CancelDelayedState() {
  if (TXPlayer* player = GetPlayer()) player->CancelGroupCountdown(this);
  DirectDelayExecuteTime = -1;
  DirectDelayExecuteState = -1;
}

// The members are moved, not copied: AddGameObject takes each one out of the source, so the source
// ends up empty and its loop stops. Assigning a group to itself has to return first, or
// ClearGameObjects would throw its own members out.
void TXFormationGroup::Assign(TXFormationGroup* source) {
  if (!source || source == this) return;
  Name = source->Name;
  ClearGameObjects();
  while (!source->members_.empty()) AddGameObject(source->members_.front());
  SetStateMachine(source->GetStateMachine());
  Priority = source->Priority;
  Interval = source->Interval;
  DeltaTime = source->DeltaTime;
  Enabled = source->Enabled;
  StateTargetObject = source->StateTargetObject;
  StateTargetPosition = source->StateTargetPosition;
  TagControl = source->TagControl;
  // The spacings and offsets go through their setters, so that a real difference marks the
  // formation as changed.
  SetMinX(source->minX_);
  SetMinY(source->minY_);
  ReservedValue1 = source->ReservedValue1;
  ReservedValue2 = source->ReservedValue2;
  Angle = source->Angle;
  SetOffsetX(source->offsetX_);
  SetOffsetY(source->offsetY_);
  MovementMode = source->MovementMode;
  SmoothPointsStart = source->SmoothPointsStart;
  SmoothPointsEnd = source->SmoothPointsEnd;
  MakeCollectingPoints = source->MakeCollectingPoints;
  UseArrowAngle = source->UseArrowAngle;
  StretchFactor = source->StretchFactor;
  CollectingPointsMinAngle = source->CollectingPointsMinAngle;
  SetPicked(source->Picked());
  cmds_.Assign(&source->cmds_);
  ExtPointsBuild = source->ExtPointsBuild;
  ExtPointsMinDist = source->ExtPointsMinDist;
  ExtPointsMaxDist = source->ExtPointsMaxDist;
  ExtPointsAngle = source->ExtPointsAngle;
  visible_ = source->visible_;
  DirectDelayExecuteTime = source->DirectDelayExecuteTime;
  DirectDelayExecuteState = source->DirectDelayExecuteState;
}

// ---------------------------------------------------------------------------
// Settings

namespace {

// The spacings are bounded either way, far beyond any formation's: the
// moves and layouts step across a row or a ring in half cells, and a
// spacing of 1e6 from a file, a recording or a script held them for
// minutes (of 1e30, for ever: a step no longer moved the point). A NaN is
// no spacing at all (every comparison with it fails): the spacing stays as
// it was.
float BoundedSpacing(float value, float current) {
  if (std::isnan(value)) return current;
  // The bound is the same on both sides, so a negative spacing keeps its sign.
  return std::clamp(value, -TXFormationGroup::WidestSpacing, TXFormationGroup::WidestSpacing);
}

}  // namespace

// The value is bounded before it is compared. An oversized spacing set twice therefore marks a
// change only once, and a NaN comes back as the current value and marks none.
void TXFormationGroup::SetMinX(float value) {
  value = BoundedSpacing(value, minX_);
  if (value != minX_) FormationChanged = true;
  minX_ = value;
}

void TXFormationGroup::SetMinY(float value) {
  value = BoundedSpacing(value, minY_);
  if (value != minY_) FormationChanged = true;
  minY_ = value;
}

void TXFormationGroup::SetOffsetX(float value) {
  if (value != offsetX_) FormationChanged = true;
  offsetX_ = value;
}

void TXFormationGroup::SetOffsetY(float value) {
  if (value != offsetY_) FormationChanged = true;
  offsetY_ = value;
}

void TXFormationGroup::SetRandomOffset(bool value) {
  if (value != randomOffset_) FormationChanged = true;
  randomOffset_ = value;
}

// The nearest and farthest units belong to one align index. A new index drops both, so that
// NoteAlignDistance starts its comparison afresh.
void TXFormationGroup::SetAlignIndex(int32_t value) {
  if (value != alignIndex_) UnitMinAlign = UnitMaxAlign = nullptr;
  alignIndex_ = value;
}

// nullptr clears the flagman and counts as success. An object that is not a member is refused, and
// the previous flagman stays.
bool TXFormationGroup::SetFlagman(TXGameObject* object) {
  if (object && IndexOfGameObject(object) < 0) return false;
  flagman_ = object;
  return true;
}

// Members are reached only when the group's value changes, so repeating the same value leaves a
// member that was shown or hidden on its own as it is.
void TXFormationGroup::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  for (TXGameObject* member : members_) member->SetVisible(value);
}

void TXFormationGroup::SetPicked(bool value) {
  if (value == Picked()) return;
  TXGroup::SetPicked(value);
  for (TXGameObject* member : members_) member->Picked = value;
}

// ---------------------------------------------------------------------------
// Members

void TXFormationGroup::AddGameObject(TXGameObject* object) {
  if (!object) return;
  // The formation group is tested first because it is a TXGroup too, and only its own removal also
  // rebuilds the old group's commands. An object already in this group leaves and rejoins, so it
  // moves to the end of the list and is never listed twice.
  if (auto* old = dynamic_cast<TXFormationGroup*>(object->Group))
    old->RemoveGameObjectAndCmds(object);
  else if (auto* other = dynamic_cast<TXGroup*>(object->Group))
    other->RemoveGameObject(object);
  members_.push_back(object);
  object->Group = this;
  // A member may join in mid-march. MovementModeChanged sees only later changes, so its present
  // state has to be counted here.
  if (Moving(object)) ++MovementGameObjects;
  // The newcomer counts as arrived, so nobody waits for it: with 2 of 5 members collected, joining
  // makes it 3 of 6, and still 3 are to come.
  ++CollectingCount;
  BVRayCastIntersected += object->BVRayCastCount;
  RebuildCmds();
}

// Leaves the merged commands as they are; RemoveGameObjectAndCmds is the variant that rebuilds
// them. An object that is not a member changes nothing.
void TXFormationGroup::RemoveGameObject(TXGameObject* object) {
  const int32_t index = IndexOfGameObject(object);
  if (index < 0) return;
  if (flagman_ == object) flagman_ = nullptr;
  if (UnitMinAlign == object) UnitMinAlign = nullptr;
  if (UnitMaxAlign == object) UnitMaxAlign = nullptr;
  // The host is told while the object is still listed and its Group still points here.
  if (IXPlayersHost* host = HostOf(this)) host->GroupMemberLeaves(object);
  // The slot is emptied before the tag is forgotten, because grid look-ups and slot changes can
  // write a tag again, and such a tag would outlive the membership.
  grid_.RemoveObject(object);
  grid_.ForgetTag(object);
  members_.erase(members_.begin() + index);
  object->Group = nullptr;
  BVRayCastIntersected -= object->BVRayCastCount;
  // When the last moving member leaves, the group counts as having stopped now, just as when that
  // member halts by itself.
  if (MovementGameObjects > 0 && Moving(object)) {
    if (--MovementGameObjects == 0) LastMovementTime = float(NewTime());
  }
  // Has to follow the erase, because the collected count is compared with the number of members
  // that remain.
  CheckCollectingOnLeave(object);
}

// Membership is tested first, so that a stranger does not cause a needless rebuild of the
// commands.
void TXFormationGroup::RemoveGameObjectAndCmds(TXGameObject* object) {
  if (IndexOfGameObject(object) < 0) return;
  RemoveGameObject(object);
  RebuildCmds();
}

void TXFormationGroup::ClearGameObjects() {
  while (!members_.empty()) RemoveGameObjectAndCmds(members_.front());
  grid_.Clear();
}

int32_t TXFormationGroup::IndexOfGameObject(const TXGameObject* object) const {
  const auto found = std::find(members_.begin(), members_.end(), object);
  return found == members_.end() ? -1 : int32_t(found - members_.begin());
}

TXGameObject* TXFormationGroup::GetGameObject(int32_t index) const {
  return index >= 0 && index < CountGameObjects() ? members_[size_t(index)] : nullptr;
}

bool TXFormationGroup::GameObjectExists(const std::string& baseName) const {
  return std::any_of(members_.begin(), members_.end(),
                     [&](const TXGameObject* m) { return SameText(m->GetBaseName(), baseName); });
}

// The comparison is strict, so of two members equally far away the one earlier in the list wins.
// The result is nullptr for no object or an empty group.
TXGameObject* TXFormationGroup::GetNearestGameObject(TKRTBaseSceneObject* object) const {
  if (!object) return nullptr;
  TXGameObject* nearest = nullptr;
  float best = 3.4e38f;
  for (TXGameObject* member : members_)
    if (const float d = member->DistanceTo(object); d < best) best = d, nearest = member;
  return nearest;
}

// Starts from an empty list each time, so that commands only a departed member offered fall away.
// Members without a commands property, or with a disabled one, add nothing.
void TXFormationGroup::RebuildCmds() {
  cmds_.Clear();
  for (TXGameObject* member : members_) {
    const TXProperties* properties = member->Properties();
    const TXCmdsProperty* cmds = properties ? properties->CmdsProperty() : nullptr;
    if (cmds && cmds->Enabled) cmds_.MergeCmds(&cmds->Cmds);
  }
}

// The point is the middle of the area: x 50 with width 20 searches from 40 to 60. The old result
// is cleared first, so without a sector space the list is left empty. Whole sectors are taken, so
// objects a little outside the area can be listed.
void TXFormationGroup::GetNearestObjectsInArea(float x, float z, float width, float height) {
  nearest_.Clear();
  IXPlayersHost* host = HostOf(this);
  TXSpacePartition* space = host ? host->SpacePartition() : nullptr;
  if (!space) return;
  std::vector<TXGameObject*> found;
  GetGameObjectsInSectors(*space, x - width / 2, z - height / 2, x + width / 2, z + height / 2, found);
  for (TXGameObject* object : found) nearest_.Add(object, object->ScriptId.Handle());
}

// Collects the game objects of every sector the rectangle touches, without testing their exact
// positions. The corners may come in any order. Sectors and their children are walked from last to
// first, which sets the order of the result.
void GetGameObjectsInSectors(const TXSpacePartition& space, float x1, float z1, float x2, float z2,
                             std::vector<TXGameObject*>& out) {
  out.clear();
  const int32_t c1 = space.SectorIndexX(std::fmin(x1, x2)), c2 = space.SectorIndexX(std::fmax(x1, x2));
  const int32_t r1 = space.SectorIndexY(std::fmin(z1, z2)), r2 = space.SectorIndexY(std::fmax(z1, z2));
  // The tests against 0 end the walk at the map's first sector when the lower bound lies below it.
  for (int32_t row = r2; row >= r1 && row >= 0; --row)
    for (int32_t column = c2; column >= c1 && column >= 0; --column) {
      const TXSpaceSector* sector = space.GetSector(column, row);
      // A missing sector starts at -1 and so runs no turn.
      for (int32_t i = sector ? sector->Count() - 1 : -1; i >= 0; --i) {
        auto* object = dynamic_cast<TXGameObject*>(sector->Child(i)->Child());
        // An object met in several sectors is listed once, at the place where it was first met.
        if (object && std::find(out.begin(), out.end(), object) == out.end()) out.push_back(object);
      }
    }
}

// Has to be called before the track takes the new mode, because the old mode is read from the
// track itself; afterwards both would be equal and nothing would be counted. A change from one
// moving mode to another leaves the count alone.
void TXFormationGroup::MovementModeChanged(TXGameObject* member, TXMovementMode mode) {
  const TXMovingTrackPoint* track = MovingTrack(member);
  const TXMovementMode old = track ? track->MovementMode : TXMovementMode::mmNone;
  if (old != TXMovementMode::mmNone && mode == TXMovementMode::mmNone) {
    if (MovementGameObjects > 0 && --MovementGameObjects == 0) LastMovementTime = float(NewTime());
  } else if (old == TXMovementMode::mmNone && mode != TXMovementMode::mmNone) {
    ++MovementGameObjects;
  }
}

void TXFormationGroup::MemberReachedCollectingPoint(TXGameObject* member, int32_t tag) {
  (void)member;
  if (!MakeCollectingPoints) return;
  // With 4 members the first three arrivals bring the count to 1, 2 and 3 and return; the fourth
  // goes on and releases the group.
  if (++CollectingCount < CountGameObjects()) return;
  SetCollectingIndex(collectingIndex_ + 1);
  // Aligning starts again at the new collecting index, and the units noted for the old stretch no
  // longer apply.
  alignIndex_ = collectingIndex_;
  UnitMinAlign = UnitMaxAlign = nullptr;
  // Everyone moves on from the first point of that tag on their track.
  for (TXGameObject* m : std::vector<TXGameObject*>(members_))
    if (TXMovingTrackPoint* track = MovingTrack(m))
      if (const int32_t index = track->FindPointByTag(tag); index >= 0) track->AdvanceFromPointIndex(index);
  // Comes last, so that the state it runs finds every track already advanced.
  CollectingPointReached();
}

void TXFormationGroup::MemberReachedAlignPoint(TXGameObject* member, int32_t index) {
  (void)member;
  // A report for an align point other than the current one is ignored, so a late or early member
  // does not disturb the count.
  if (index != alignIndex_) return;
  if (++AlignCount < CountGameObjects()) return;
  alignIndex_ += 1;
  AlignCount = 0;
  UnitMinAlign = UnitMaxAlign = nullptr;
}

// Keeps the units with the least and the greatest distance to the align point. The first member
// noted becomes both, and on a tie the unit already held stays.
void TXFormationGroup::NoteAlignDistance(TXGameObject* member) {
  const TXMovingTrackPoint* track = MovingTrack(member);
  if (!track) return;
  // The distance is read from the unit's track at each comparison, not remembered, so it is up to
  // date. A held unit that has lost its moving track counts as 0.
  const auto distance = [](const TXGameObject* unit) {
    const TXMovingTrackPoint* t = MovingTrack(unit);
    return t ? t->MoveDistanceToAlign : 0.0f;
  };
  if (!UnitMinAlign || distance(UnitMinAlign) > track->MoveDistanceToAlign) UnitMinAlign = member;
  if (!UnitMaxAlign || distance(UnitMaxAlign) < track->MoveDistanceToAlign) UnitMaxAlign = member;
}

namespace {
// The collecting tag of the point the member has just passed (0 when it
// stands at none).
int32_t CollectingTagAt(const TXGameObject* member) {
  const TXMovingTrackPoint* track = MovingTrack(member);
  if (!track) return 0;
  // The current index names the point ahead, so the one passed lies just before it: index 3 gives
  // point 2, and index 0 gives -1, which is no point.
  const int32_t passed = track->CurrentPointIndex - 1;
  return passed >= 0 && passed < track->GetPointCount() ? std::max(track->GetPointTag(passed), 0) : 0;
}
}  // namespace

// Expects the member to be out of the list already. Only a member whose last passed point carries
// a collecting tag takes an arrival off the count.
void TXFormationGroup::CheckCollectingOnLeave(TXGameObject* member) {
  if (!MakeCollectingPoints || CollectingTagAt(member) == 0 || CollectingCount <= 0) return;
  if (--CollectingCount >= CountGameObjects()) CollectingPointReached();
}

void TXFormationGroup::CollectingPointReached() {
  // Cleared before the state runs, so that arrivals the state itself brings about are counted from
  // 0.
  CollectingCount = 0;
  // An unset event does nothing: selecting no state would leave the group
  // without the state it runs (its watch would stop for the rest of the
  // march).
  if (!StateCollectingPointReached.empty()) ExecuteState(StateCollectingPointReached);
}

// With arrivals already counted the event still runs; with none, collecting ends silently. The
// flag is cleared before the event, so a member that leaves during the state triggers no second
// one.
void TXFormationGroup::CancelCollecting() {
  if (MakeCollectingPoints && CollectingCount > 0) {
    MakeCollectingPoints = false;
    CollectingPointReached();
    return;
  }
  MakeCollectingPoints = false;
  CollectingCount = 0;
}

void TXFormationGroup::RecordTrackPosition(TXGameObject* member) {
  if (IXPlayersHost* host = HostOf(this))
    if (IXRecordManager* records = host->RecordManager()) records->RecordGroupMemberTrack(member);
}

// ---------------------------------------------------------------------------
// Derived geometry

void TXFormationGroup::CalcCentralPosition() {
  if (members_.empty()) return;
  // Summed in double, so that many large coordinates do not lose the small differences between
  // members. The height is left out: the centre lies at y 0.
  double x = 0, z = 0;
  for (TXGameObject* m : members_) {
    const TVec3f p = m->Position().GetAsAffine();
    x += p.x, z += p.z;
  }
  CentralPosition = {float(x / double(members_.size())), 0, float(z / double(members_.size()))};
}

void TXFormationGroup::CalcCentralDirection() {
  if (members_.empty()) return;
  TVec3f sum{0, 0, 0};
  for (TXGameObject* m : members_) Vec3fAddInPlace(sum, Flat(Heading(m)));
  // Two members facing opposite ways sum to about zero; the ordered facing of the formation then
  // stands in.
  Direction = NearlyZero(sum) ? FormationDirection : WideUnit(sum);
}

// The stamp lets FastCalcCentralPosition skip its work for the rest of the frame.
void TXFormationGroup::CalcCentralPositionAndDirection() {
  if (members_.empty()) return;
  CalcCentralPosition();
  CalcCentralDirection();
  CentralStamp = NewTime();
}

// Estimates the centre and heading from at most four members found near the grid's corners,
// instead of visiting everyone. With nothing built in the grid the old values stay.
void TXFormationGroup::FastCalcCentralPosition() {
  const TXGameObjectsGrid& grid = grid_;
  // A stamp of 0 always computes, even in a frame at time 0.
  if (grid.BuildedGameObjectsCount <= 0 || (CentralStamp != 0 && CentralStamp == NewTime())) return;
  const int32_t rows = grid.GridRows(), cols = grid.BuiltCols();
  struct Search {
    int32_t r, c, t, s;
  };
  // With more than two rows the searches start one row in from the front and the back: 5 rows
  // start at rows 1 and 3. With 3 rows both start at row 1, and the repeated finds are dropped
  // below.
  std::array<Search, 4> order;
  if (rows > 2)
    order = {{{1, 0, 1, 1}, {rows - 2, 0, -1, 1}, {1, cols - 1, 1, -1}, {rows - 2, cols - 1, -1, -1}}};
  else
    order = {{{0, 0, 1, 1}, {rows - 1, 0, -1, 1}, {0, cols - 1, 1, -1}, {rows - 1, cols - 1, -1, -1}}};
  // Each search walks its row by s and wraps into row r + t. At most four
  // corners: fixed storage, so that the refresh allocates nothing (group
  // scripts run it every few frames).
  std::array<std::pair<int32_t, int32_t>, 4> cornerCells;
  std::array<TXGameObject*, 4> found;
  size_t count = 0;
  for (const Search& s : order) {
    int32_t r = s.r, c = s.c;
    while (r >= 0 && r < rows && c >= 0 && c < cols) {
      if (grid.GetObject(r, c)) break;
      c += s.s;
      // In a grid of 4 columns, a search from (1, 3) going left tries columns 3 to 0 of row 1,
      // then goes on at (2, 3). A search that runs past the first or last row has found nothing.
      if (c >= cols) c = 0, r += s.t;
      if (c < 0) c = cols - 1, r += s.t;
    }
    // Tells a find from a search that left the map, and drops a cell another search already gave:
    // a member counted twice would pull the centre toward itself.
    if (r >= 0 && r < rows && c >= 0 && c < cols && grid.GetObject(r, c) &&
        std::find(cornerCells.begin(), cornerCells.begin() + count, std::make_pair(r, c)) ==
            cornerCells.begin() + count) {
      cornerCells[count] = {r, c};
      found[count++] = grid.GetObject(r, c);
    }
  }
  if (count == 0) {
    CalcCentralPositionAndDirection();
    return;
  }
  // The mean of three corners would lean toward the side that has two. The longest distance is the
  // diagonal, and its middle is the centre: (0, 0), (4, 0) and (0, 2) give (2, 1), where the mean
  // would be (1.33, 0.67).
  if (count == 3) {
    TVec3f p[3];
    for (int i = 0; i < 3; ++i) p[i] = Flat(found[size_t(i)]->Position().GetAsAffine());
    // Starts below 0, so that three members standing on one spot, with all distances 0, still set
    // the position.
    float longest = -1;
    for (int i = 0; i < 3; ++i) {
      const TVec3f& a = p[i];
      const TVec3f& b = p[(i + 1) % 3];
      if (const float d = Vec3fLength(Vec3fSub(a, b)); d > longest) {
        longest = d;
        CentralPosition = {(a.x + b.x) / 2, 0, (a.z + b.z) / 2};
      }
    }
  } else {
    double x = 0, z = 0;
    for (size_t i = 0; i < count; ++i) {
      const TVec3f q = found[i]->Position().GetAsAffine();
      x += q.x, z += q.z;
    }
    CentralPosition = {float(x / double(count)), 0, float(z / double(count))};
  }
  TVec3f sum{0, 0, 0};
  for (size_t i = 0; i < count; ++i) Vec3fAddInPlace(sum, Flat(Heading(found[i])));
  Direction = NearlyZero(sum) ? FormationDirection : WideUnit(sum);
  CentralStamp = NewTime();
}

// A marching group is measured along its actual heading, a standing one along the facing it was
// ordered to take.
TVec3f TXFormationGroup::CornerDirection() const {
  return WideUnit(MovementGameObjects > 0 ? Direction : FormationDirection);
}

// C + D x along + P x side, with P the +90 degree side of D.
TVec3f TXFormationGroup::Corner(float along, float side) const {
  const TVec3f d = CornerDirection();
  return Vec3fAdd(Vec3fAdd(CentralPosition, Vec3fScale(d, along)), Vec3fScale(WideUnit(TurnPlus90(d)), side));
}

// Used rows 0 to 4 at a spacing of 2 give half the rows as 2, so the front lies 4 ahead of the
// centre and the back 4 behind. The corners are slot centres, not outer edges.
TVec3f TXFormationGroup::GetTopLeftCorner() const { return Corner(HalfRows(grid_) * minY_, HalfCols(grid_) * minX_); }
TVec3f TXFormationGroup::GetTopRightCorner() const { return Corner(HalfRows(grid_) * minY_, -HalfCols(grid_) * minX_); }
TVec3f TXFormationGroup::GetBottomLeftCorner() const {
  return Corner(-HalfRows(grid_) * minY_, HalfCols(grid_) * minX_);
}
TVec3f TXFormationGroup::GetBottomRightCorner() const {
  return Corner(-HalfRows(grid_) * minY_, -HalfCols(grid_) * minX_);
}

// Measured along Direction whether the group moves or stands, unlike the corners, which switch to
// FormationDirection.
TVec3f TXFormationGroup::GetFirstRowCenter() {
  return Vec3fAdd(CentralPosition, Vec3fScale(WideUnit(Direction), HalfRows(grid_) * minY_));
}
TVec3f TXFormationGroup::GetLastRowCenter() const {
  return Vec3fSub(CentralPosition, Vec3fScale(WideUnit(Direction), HalfRows(grid_) * minY_));
}
TVec3f TXFormationGroup::GetFirstColCenter() const {
  return Vec3fAdd(CentralPosition, Vec3fScale(WideUnit(TurnMinus90(WideUnit(Direction))), HalfCols(grid_) * minX_));
}
TVec3f TXFormationGroup::GetLastColCenter() const {
  return Vec3fAdd(CentralPosition, Vec3fScale(WideUnit(TurnPlus90(WideUnit(Direction))), HalfCols(grid_) * minX_));
}

// Counts places, not the gaps between them: used columns 2 to 5 make 4 spacings. The empty range,
// 0 to -1, gives a width of 0.
float TXFormationGroup::GetAbsoluteWidth() const {
  return float(grid_.UsedRightColIndex - grid_.UsedLeftColIndex + 1) * minX_;
}
float TXFormationGroup::GetAbsoluteHeight() const {
  return float(grid_.UsedBottomRowIndex - grid_.UsedTopRowIndex + 1) * minY_;
}

// Half the diagonal between the corner slots: half sides of 3 and 4 give 5.
float TXFormationGroup::GetRadius() const {
  const TVec3f tl = GetTopLeftCorner();
  const float w = Vec3fLength(Vec3fSub(tl, GetTopRightCorner())) / 2;
  const float h = Vec3fLength(Vec3fSub(tl, GetBottomLeftCorner())) / 2;
  return std::sqrt(w * w + h * h);
}

// ---------------------------------------------------------------------------
// State machine

void TXFormationGroup::SetStateMachine(const TXStateMachine* machine) {
  if (!machine_) machine_ = std::make_unique<TXStateMachine>();
  machine_->AssignFrom(machine);
  // Set after the assignment, so that the machine belongs to this group whatever the source's
  // owner was.
  machine_->OwnerObject = this;
}

void TXFormationGroup::RunCurrentState() {
  if (!machine_) return;
  machine_->OwnerObject = this;
  machine_->ExecuteCurrentState();
}

void TXFormationGroup::RunStateIndex(int32_t index) {
  if (!machine_) return;
  RunSelected(index);
}

void TXFormationGroup::ExecuteState(const std::string& name) {
  if (!machine_) return;
  RunSelected(machine_->IndexOfState(name));
}

void TXFormationGroup::RunSelected(int32_t index) {
  // A run the record manager withholds (a LAN member's request, a run left
  // for the frame's end, a replay's) leaves the group in the state it was
  // in: the recorded run selects the state where it runs, on every copy
  // alike, and until then the group's steps run what they ran before.
  const int32_t before = machine_->CurrentIndex;
  machine_->SelectStateIndex(index);
  // Lives to the end of the method and so covers the whole run of the state.
  TXScenarioRecordScope scope(this);
  machine_->OwnerObject = this;
  // The old state comes back only if the selection is still the one made here. With state 2 before
  // and 5 selected, a withheld run returns to 2, but if state 7 was selected meanwhile, 7 stays.
  if (machine_->ExecuteCurrentState() == 0 && machine_->CurrentIndex == index) machine_->SelectStateIndex(before);
}

// Only selects the state; running it is left to a later call. The target is stored first, so that
// it is in place when the state is selected.
void TXFormationGroup::SelectStateWithTarget(const std::string& name, TObject* target, const TVec3f& position) {
  StateTargetObject = target;
  StateTargetPosition = position;
  if (machine_) machine_->SelectStateByName(name);
}

void TXFormationGroup::DelayExecuteState(const std::string& name, float seconds) {
  // A group holds one delayed state at a time. A new request does not discard the waiting one but
  // runs it at once, even if the new name turns out to be unknown.
  if (DirectDelayExecuteTime > 0) {
    // Copied first, because CancelDelayedState resets the field to -1.
    const int32_t pending = DirectDelayExecuteState;
    CancelDelayedState();
    ExecuteStateIndex(pending);
  }
  const int32_t index = machine_ ? machine_->IndexOfState(name) : -1;
  if (index < 0) return;
  TXPlayer* player = GetPlayer();
  // The player keeps the countdown, so without a player, or without a delay, the state runs
  // immediately.
  if (seconds > 0 && player)
    player->SetGroupCountdown(this, index, seconds);
  else
    ExecuteStateIndex(index);
}

// ---------------------------------------------------------------------------
// Targets, the stretch proposal and track positions

namespace {
IXRecordManager* RecordsOf(const TXGroup* group) {
  IXPlayersHost* host = HostOf(group);
  return host ? host->RecordManager() : nullptr;
}
}  // namespace

// The target position and angle are stored before the record gate is asked, so they are set even
// when it refuses. The wall cells and the grid change only once it agrees.
void TXFormationGroup::ApplyStretch() {
  StateTargetPosition = StretchPosition;
  StateTargetArrowAngle = StretchArrowAngle;
  if (IXRecordManager* records = RecordsOf(this); records && !records->AllowApplyStretch(this)) return;
  // Outside wall mode each track's wanted cell is taken back, so that none from an earlier order
  // remains.
  for (TXGameObject* m : members_)
    if (TXMovingTrackPoint* track = MovingTrack(m))
      track->SetWantWallCell(StretchWallMode ? track->ProposedWallCell : nullptr);
  // SetColumns marks the grid changed only for a new value; RebuildIfChanged then does the build
  // if one is due.
  grid_.SetColumns(StretchCols);
  grid_.RebuildIfChanged();
}

TVec3f TXFormationGroup::GetStretchSide() const { return TurnMinus90(StretchDirection); }

namespace {
// The members as the stretch counts them: twice in a chess grid, whose
// rows leave every other slot empty.
int32_t StretchMembers(const TXGameObjectsGrid& grid, int32_t members) {
  // 10 members in a chess grid count as 20, so that they can still stand in a single row.
  return grid.GridFormat() == TXGridFormat::gfChess ? 2 * members : members;
}
}  // namespace

void TXFormationGroup::ResetStretch() {
  int32_t cols = grid_.GridCols();
  // A static grid and a wedge keep their column count. Others start at the least width that makes
  // sense: with MinCols 8 and 5 members that is 5, and an empty group gets 1 from the line below.
  if (!grid_.Static && grid_.GridFormat() != TXGridFormat::gfWedge)
    cols = std::min(grid_.MinCols, StretchMembers(grid_, CountGameObjects()));
  StretchCols = cols > 0 ? cols : 1;
  StretchPosition = {0, 0, 0};
  StretchArrowAngle = 0;
  StretchDirection = {0, 0, 1};
}

// Widening stops once every member stands in one row: 12 members reach at most 12 columns, or 24
// in a chess grid, and never go beyond MaxCols by this test.
bool TXFormationGroup::CanWidenStretch() const {
  return grid_.GridFormat() != TXGridFormat::gfWedge && StretchCols < grid_.MaxCols &&
         StretchCols < StretchMembers(grid_, CountGameObjects());
}

void TXFormationGroup::SetFormationPose(const TVec3f& position, const TVec3f& direction) {
  FormationPosition = position;
  FormationDirection = direction;
}

void TXFormationGroup::SetCentralPose(const TVec3f& position, const TVec3f& direction) {
  CentralPosition = position;
  Direction = direction;
  // Stamped as if calculated, so that FastCalcCentralPosition does not overwrite the given pose in
  // the same frame.
  CentralStamp = NewTime();
}

void TXFormationGroup::AddTrackPosition() {
  if (IXRecordManager* records = RecordsOf(this); records && !records->AllowAddTrackPosition(this)) return;
  // Packed into four floats: x and y hold the ground x and z, z holds the arrow angle and w the
  // column count. The getters below unpack them in this order.
  trackPositions_.push_back({StretchPosition.x, StretchPosition.z, StretchArrowAngle, float(StretchCols)});
}

void TXFormationGroup::ClearTrackPositions() {
  if (IXRecordManager* records = RecordsOf(this); records && !records->AllowClearTrackPositions(this)) return;
  trackPositions_.clear();
}

void TXFormationGroup::DeleteTrackPosition(int32_t index) {
  // The gate sees the index as it was given; the range is checked only afterwards, and an index
  // outside it deletes nothing.
  if (IXRecordManager* records = RecordsOf(this); records && !records->AllowDeleteTrackPosition(this, index)) return;
  if (index >= 0 && index < GetTrackPositionCount()) trackPositions_.erase(trackPositions_.begin() + index);
}

bool TXFormationGroup::GetTrackPosition(int32_t index, TVec3f& position) const {
  if (index < 0 || index >= GetTrackPositionCount()) {
    position = {0, 0, 0};
    return false;
  }
  position = {trackPositions_[size_t(index)].x, 0, trackPositions_[size_t(index)].y};
  return true;
}

float TXFormationGroup::GetTrackAngle(int32_t index) const {
  return index >= 0 && index < GetTrackPositionCount() ? trackPositions_[size_t(index)].z : 0.0f;
}

// The count was stored as a float, so it is rounded back to the nearest integer, not cut off. An
// index outside the list gives 0.
int32_t TXFormationGroup::GetTrackCols(int32_t index) const {
  return index >= 0 && index < GetTrackPositionCount() ? int32_t(std::lround(trackPositions_[size_t(index)].w)) : 0;
}

TVec3f TXFormationGroup::GetTrackTargetPosition(bool useTrack) const {
  TVec3f p;
  // With no stored position the index becomes -1, GetTrackPosition fails and the formation's own
  // position is used; p is read only after a success.
  return useTrack && GetTrackPosition(GetTrackPositionCount() - 1, p) ? p : FormationPosition;
}

// Asking for the track gives the last stored position, or FormationPosition when none is stored,
// and not the front row's centre.
TVec3f TXFormationGroup::GetTrackFrontCenter(bool useTrack) {
  if (!useTrack) return GetFirstRowCenter();
  return GetTrackTargetPosition(true);
}

namespace {
// The direction of the angle a (degrees) + 180 on the ground.
TVec3f BackOfAngle(float degrees) {
  // An angle of 0 gives (0, 0, -1), and 90 gives (-1, 0, 0).
  const double a = (double(degrees) + 180.0) * 3.14159265358979323846 / 180.0;
  return {float(std::sin(a)), 0, float(std::cos(a))};
}
}  // namespace

TVec3f TXFormationGroup::GetTrackTargetDirection(bool useTrack) const {
  return useTrack && !trackPositions_.empty() ? BackOfAngle(trackPositions_.back().z) : FormationDirection;
}

// Differs from GetTrackTargetDirection only in its fallback: the group's present heading instead
// of its ordered facing.
TVec3f TXFormationGroup::GetTrackTargetHeading(bool useTrack) const {
  return useTrack && !trackPositions_.empty() ? BackOfAngle(trackPositions_.back().z) : Direction;
}

// ---------------------------------------------------------------------------
// Actions

TXStateMachineStack* TXFormationGroup::AddAction() {
  // The group owns the action. The returned pointer stays good while the list grows, because only
  // the owning pointers move, and ends when the action is removed.
  actions_.push_back(std::make_unique<TXStateMachineStack>());
  return actions_.back().get();
}

TXStateMachineStack* TXFormationGroup::GetAction(int32_t index) const {
  return index >= 0 && index < GetActionsCount() ? actions_[size_t(index)].get() : nullptr;
}

// Destroys the action and moves the later ones down by one index.
void TXFormationGroup::RemoveAction(int32_t index) {
  if (index >= 0 && index < GetActionsCount()) actions_.erase(actions_.begin() + index);
}

// ---------------------------------------------------------------------------
// Gates and the project

bool TXFormationGroup::AllowGridRebuild() {
  IXPlayersHost* host = HostOf(this);
  IXRecordManager* records = host ? host->RecordManager() : nullptr;
  // Without a record manager nothing can object, so the build goes ahead.
  return !records || records->AllowGridRebuild(this);
}

IXRecordManager* TXFormationGroup::RecordManager() const { return RecordsOf(this); }

double TXFormationGroup::NewTime() const {
  IXPlayersHost* host = HostOf(this);
  // A group without a host is at time 0. A centre stamped then counts as not stamped, so it is
  // calculated anew at each request.
  return host ? host->NewTime() : 0.0;
}

// ---------------------------------------------------------------------------
// Registration

void RegisterFormationGroups() {
  // From this call on, the group factory makes formation groups, so it has to run before groups
  // are created through the factory.
  SetGroupFactory([] { return std::make_unique<TXFormationGroup>(); });
}

}  // namespace engine
