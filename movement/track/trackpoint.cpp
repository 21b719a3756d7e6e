// The working track point.
//
// Sections: helpers | lifecycle | events and points | index and target |
// mode | queries | primitives | plain step | target rotating | arrow
// flight | record
#include "movement/track/trackpoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/classes/format.h"
#include "base/classes/typecast.h"
#include "base/generalhelpers.h"
#include "base/maths/detmath.h"
#include "base/maths/vectorgeometry.h"
#include "content/animations/animation.h"
#include "content/animations/trackpointpresets.h"
#include "core/exception.h"
#include "movement/track/collisioninertia.h"
#include "movement/track/trackmath_internal.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "objects/gameobjectsite.h"
#include "script/gameclock.h"
#include "script/statemachine.h"
#include "script/symbols/handles.h"

namespace engine {

using namespace trackmath;

// ---------------------------------------------------------------------------
// Helpers

namespace {

// Reads that fail with EReadError when the stream is short.
struct Reader {
  // Members are initialised in the order they are declared: size asks s, and left needs both, so
  // this order must stay.
  TStream& s;
  // The bytes left are asked of the stream once and then counted down:
  // asking goes down through every stream layer, and a record has some 60
  // fields. A text's length is only known from the stream, so the count is
  // asked again after each text.
  const int64_t size = s.Size();
  // Counted from the stream's present position, so a record may begin in the middle of a stream.
  int64_t left = size - s.Position();
  void Need(int64_t n) const {
    if (left < n) throw EReadError("Track point record ends early");
  }
  int64_t Left() const { return left; }
  template <class T>
  T Value() {
    // The check comes before the read, so a short stream throws here instead of yielding a
    // half-filled value, and left never falls below zero through this method.
    Need(int64_t(sizeof(T)));
    const T v = s.ReadValue<T>();
    left -= int64_t(sizeof(T));
    return v;
  }
  int32_t I32() { return Value<int32_t>(); }
  float F32() {
    const float v = Value<float>();
    // One NaN or infinity would spread through every later distance and angle, so the record is
    // refused as a whole.
    if (!std::isfinite(v)) throw EReadError("Track point record with a number that is not finite");
    return v;
  }
  uint8_t U8() { return Value<uint8_t>(); }
  TVec3f Vec() {
    TVec3f v;
    // Separate assignments fix the order x, y, z, the order in which WriteTrackVec writes them.
    v.x = F32(), v.y = F32(), v.z = F32();
    return v;
  }
  std::string Str() {
    Need(4);
    std::string text = StreamReadString(&s);
    left = size - s.Position();
    return text;
  }
};

void WriteTrackVec(TStream& s, const TVec3f& v) {
  s.WriteValue(v.x);
  s.WriteValue(v.y);
  s.WriteValue(v.z);
}
void WriteStr(TStream& s, const std::string& v) { StreamWriteString(&s, v); }

// Walks from the owner through its game player and site to the preset library. A missing link or
// an empty name gives nullptr, so a track point without an owner finds no preset.
TXTrackPointPreset* FindPreset(const TXGameObject* owner, const std::string& name) {
  if (name.empty()) return nullptr;
  IXGameObjectSite* site = GameObjectSiteOf(owner ? owner->GetGamePlayer() : nullptr);
  TXAnimationsLibrary* animations = site ? site->AnimationsLibrary() : nullptr;
  TXTrackPointLibrary* library = animations ? animations->TrackPointLibrary : nullptr;
  return library ? library->FindPreset(name) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lifecycle

TXMovingTrackPoint::TXMovingTrackPoint(TObject* owner) : TXTrackPoint(owner) {
  // With these defaults the owner moves 1 unit and turns 10 degrees per 100 ms, which makes a
  // turning circle of about 5.7 units (see TurningRadius).
  MoveStep = 1;
  MoveStepInterval = 100;
  TurnStep = 10;
  TurnStepInterval = 100;
  EpsilonDistance = 1;
  // A cosine, not an angle: 0.988 is about 8.9 degrees. A larger value is therefore a narrower
  // cone.
  EpsilonAngle = 0.988f;
}

// Frees the occupied wall cell and tells the group that a running movement has ended. A track
// point without an owner, such as the copy ReadFromStream fills, has no group and tells nobody.
TXMovingTrackPoint::~TXMovingTrackPoint() {
  SetPresetHandler(false);
  if (ActiveWallCell) ActiveWallCell->SetOccupant(nullptr);
  if (MovementMode != TXMovementMode::mmNone)
    if (IXTrackGroup* group = Group()) group->MovementModeChanged(OwnerObject(), TXMovementMode::mmNone);
}

void TXMovingTrackPoint::Assign(const TXTrackPoint* source) {
  // The base part is copied first. A source of another class gives only that part, and a
  // self-assignment ends at the next test.
  TXTrackPoint::Assign(source);
  const auto* src = dynamic_cast<const TXMovingTrackPoint*>(source);
  if (!src || src == this) return;
  ReservedFlag = src->ReservedFlag;
  // Set directly and not through SetMovementMode, so copying starts no animation, runs no state
  // and sends the group no notice.
  MovementMode = src->MovementMode;
  Options = src->Options;
  AnimationNameMove = src->AnimationNameMove;
  AnimationNameStand = src->AnimationNameStand;
  DistanceToPoint = src->DistanceToPoint;
  OnStatePointChanged = src->OnStatePointChanged;
  OnStateStartPointReached = src->OnStateStartPointReached;
  OnStateDistanceToPoint = src->OnStateDistanceToPoint;
  OnStateExtPointReached = src->OnStateExtPointReached;
  onEndPoint_ = src->onEndPoint_;
  onCollecting_ = src->onCollecting_;
  endPointIndex_ = src->endPointIndex_;
  collectingIndex_ = src->collectingIndex_;
  rotatingTarget_ = src->rotatingTarget_;
  TargetRotatingMode = src->TargetRotatingMode;
  RotatingTargetDirection = src->RotatingTargetDirection;
  RotatingTargetCoordinates = src->RotatingTargetCoordinates;
  OnStateDirectionReached = src->OnStateDirectionReached;
  ExtPointEnabled = src->ExtPointEnabled;
  ExtPoint = src->ExtPoint;
  Fly = src->Fly;
  ArrowStart = src->ArrowStart;
  ArrowTarget = src->ArrowTarget;
  ArrowDirection = src->ArrowDirection;
  ArrowAngle = src->ArrowAngle;
  ArrowSpeed = src->ArrowSpeed;
  ArrowSpeedFactor = src->ArrowSpeedFactor;
  ArrowReserved = src->ArrowReserved;
  ArrowTime = src->ArrowTime;
  ArrowTargetEpsilonDistance = src->ArrowTargetEpsilonDistance;
  OnStateArrowTargetReached = src->OnStateArrowTargetReached;
  FlagmanIndex = src->FlagmanIndex;
}

TXGameObject* TXMovingTrackPoint::OwnerObject() const { return CachedCast<TXGameObject>(Owner); }

IXTrackGroup* TXMovingTrackPoint::Group() const {
  TXGameObject* owner = OwnerObject();
  return owner ? dynamic_cast<IXTrackGroup*>(owner->Group) : nullptr;
}

// Scales the distance and turn of a step by the owner's clock; 1, which changes nothing, when
// there is no owner or no clock.
float TXMovingTrackPoint::IntervalFactor() const {
  TXGameObject* owner = OwnerObject();
  TXDateTimeManager* clock = owner ? owner->GetDateTimeManager() : nullptr;
  return clock ? clock->GetCurrentIntervalFactor() : 1.0f;
}

// Without an owner the target stands in for the position, so the distance to the target comes out
// as 0.
TVec3f TXMovingTrackPoint::OwnerPosition() const {
  TXGameObject* owner = OwnerObject();
  return owner ? owner->Position().GetAsAffine() : Target;
}

TVec3f TXMovingTrackPoint::Facing() const {
  TXGameObject* owner = OwnerObject();
  return owner ? owner->GetTransformedVirtualDirection() : TVec3f{1, 0, 0};
}

void TXMovingTrackPoint::RunState(const std::string& name) const {
  if (name.empty()) return;
  if (TXGameObject* owner = OwnerObject()) owner->ExecuteState(name);
}

// Looks the name up once and keeps the index in cache. A negative index means not known yet and is
// looked up again at the next call, so whoever changes the name must set the cache back to -1.
void TXMovingTrackPoint::RunCachedState(const std::string& name, int32_t& cache) const {
  if (name.empty()) return;
  TXGameObject* owner = OwnerObject();
  if (!owner) return;
  if (cache < 0)
    if (TXStateMachine* machine = owner->GetStateMachine()) cache = machine->IndexOfState(name);
  if (cache >= 0) owner->ExecuteStateByIndex(cache);
}

// The steps assign positions silently, several times in one step if need be; this sends the one
// notice that follows.
void TXMovingTrackPoint::NotifyPositionChanged() const {
  if (TXGameObject* owner = OwnerObject()) owner->Position().NotifyChange(&owner->Position());
}

bool TXMovingTrackPoint::IsPushed(const TXGameObject* owner) {
  const TXMovingCollisionInertia* inertia = MovingInertiaOf(owner);
  return inertia && inertia->Pushed;
}

void TXMovingTrackPoint::TakeMove(TXGameObject* owner) const {
  // The inertia's push is taken with this move.
  if (TXMovingCollisionInertia* inertia = MovingInertiaOf(owner)) inertia->ClearPush();
  NotifyPositionChanged();
}

void TXMovingTrackPoint::NotifyDirectionChanged() const {
  if (TXGameObject* owner = OwnerObject()) {
    // The flag goes up before the notice, so that whatever reads the virtual axes during the
    // notice finds them marked as changed.
    owner->VirtualAxesChanged = true;
    owner->Direction().NotifyChange(&owner->Direction());
  }
}

// ---------------------------------------------------------------------------
// Events and points

void TXMovingTrackPoint::SetOnStateEndPointReached(const std::string& name) {
  onEndPoint_ = name;
  // Without this reset RunCachedState would go on running the state of the former name.
  endPointIndex_ = -1;
}

void TXMovingTrackPoint::SetOnStateCollectingPointReached(const std::string& name) {
  onCollecting_ = name;
  collectingIndex_ = -1;
}

// Only tags above 0 can be found, so a search for 0 or a negative tag gives -1. Of several points
// with the same tag the first one wins.
int32_t TXMovingTrackPoint::FindPointByTag(int32_t tag) const {
  for (int32_t i = 0; i < GetPointCount(); ++i)
    if (GetPointTag(i) > 0 && GetPointTag(i) == tag) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// Index and target

void TXMovingTrackPoint::SetCurrentPointIndex(int32_t index) {
  // An index that is already current runs no states, which is how a finished mmDoTrackOnce track
  // stays quiet on its last point.
  if (index == CurrentPointIndex) return;
  const int32_t end = GetEndPointIndex();
  CurrentPointIndex = index > end ? end : index < 0 ? 0 : index;
  RunState(OnStatePointChanged);
  if (CurrentPointIndex == 0) RunState(OnStateStartPointReached);
  // The target is taken after the states have run, so a point that a state moves or replaces is
  // already counted.
  UpdateTargetPosition();
}

// Goes to the point after index in one change, without the events of the point between. With
// current point 2, end 6 and mode mmDoTrackOnce, index 4 leads to point 5 and OnStatePointChanged
// runs once. Ending where it began runs nothing.
void TXMovingTrackPoint::AdvanceFromPointIndex(int32_t index) {
  const int32_t before = CurrentPointIndex;
  const int32_t end = GetEndPointIndex();
  CurrentPointIndex = index > end ? end : index < 0 ? 0 : index;
  CurrentPointIndex = GetNextPointIndex();
  if (CurrentPointIndex == before) return;
  RunState(OnStatePointChanged);
  if (CurrentPointIndex == 0) RunState(OnStateStartPointReached);
  UpdateTargetPosition();
}

// Changes nothing, so callers can ask ahead. It uses GetMovementMode, which reports mmNone for an
// index past the list even while the MovementMode field holds a running mode.
int32_t TXMovingTrackPoint::GetNextPointIndex() const {
  using enum TXMovementMode;
  const int32_t i = CurrentPointIndex, end = GetEndPointIndex();
  switch (GetMovementMode()) {
    case mmNone:
    case mmDoTrackOnce:
      return std::min(i + 1, end);
    case mmDoTrackListLoop:
    case mmDoTrackListBounceForward: {
      int32_t next = i + 1;
      // Past the end it wraps to the start: with end 3 and i 3, next is 4 and becomes 4 - 3 - 1 =
      // 0. A bouncing track does not get here at its end, because ProgressTrack first switches it
      // to backward and then receives 2.
      if (next > end) next = 0 + (next - end - 1);
      return std::min(next, end);
    }
    case mmDoTrackListBounceBackward: {
      int32_t next = i - 1;
      // Below 0 it wraps to the end: with end 3 and i 0, next is -1 and becomes 3 - 0 = 3.
      // ProgressTrack turns a bouncing track forward at point 0 before asking, so there the answer
      // is 1.
      if (next < 0) next = end - (0 - next - 1);
      return std::max(next, 0);
    }
    case mmDoTrackPosition:
      return i;
  }
  return i;
}

// Chooses the target by rank: an enabled extra point, then the followed flagman, then the current
// point. When none applies the old target stays. Whatever changes one of these sources must call
// this afterwards.
void TXMovingTrackPoint::UpdateTargetPosition() {
  if (ExtPointEnabled) {
    Target = ExtPoint;
    return;
  }
  if (IXTrackGroup* group = FollowedGroup()) {
    // The flagman's follow point; the leader itself holds its place.
    const TXGameObject* flagman = group->TrackFlagman();
    // A flagman whose track point is of another class has no follow points; its own position is
    // followed then.
    const auto* lead = flagman ? dynamic_cast<const TXMovingTrackPoint*>(flagman->TrackPoint()) : nullptr;
    if (flagman && flagman != OwnerObject())
      Target = lead ? lead->GetFollowPointAbsolute(FlagmanIndex) : flagman->Position().GetAsAffine();
    else
      Target = OwnerPosition();
    return;
  }
  if (CurrentPointIndex >= 0 && CurrentPointIndex < GetPointCount()) Target = GetPoint(CurrentPointIndex);
}

// Writes p to the source of the target as well, since otherwise the next UpdateTargetPosition
// would bring the old place back. An enabled extra point takes it and the track stays as it is; an
// index outside the list changes the last point.
void TXMovingTrackPoint::SetTargetAndPoint(const TVec3f& p) {
  Target = p;
  if (ExtPointEnabled)
    ExtPoint = p;
  else if (CurrentPointIndex >= 0 && CurrentPointIndex < GetPointCount())
    SetPoint(CurrentPointIndex, p);
  else if (GetPointCount() > 0)
    SetPoint(GetPointCount() - 1, p);
}

void TXMovingTrackPoint::SetExtPoint(const TVec3f& p) {
  ExtPoint = p;
  UpdateTargetPosition();
}

void TXMovingTrackPoint::SetExtPointEnabled(bool value) {
  ExtPointEnabled = value;
  // Switching the extra point off gives the target back to the flagman or the current point, which
  // was kept during the detour.
  UpdateTargetPosition();
}

// ---------------------------------------------------------------------------
// Mode

TXMovementMode TXMovingTrackPoint::GetMovementMode() const {
  // The mode in effect, as opposed to the stored field: an index past the list with neither an
  // extra point nor a flagman leaves nothing to move to.
  if (CurrentPointIndex >= GetPointCount() && !ExtPointEnabled && FlagmanIndex < 0) return TXMovementMode::mmNone;
  return MovementMode;
}

void TXMovingTrackPoint::SetMovementMode(TXMovementMode mode) {
  // Compares the stored field, not GetMovementMode. The early return also ends the mutual calls
  // with SetTargetRotatingMode, where each method switches the other's mode off.
  if (mode == MovementMode) return;
  TXGameObject* owner = OwnerObject();
  CorrectInterval = true;
  SetAnimationSpeedFactor(1);
  IXTrackGroup* group = Group();
  // The group is told while MovementMode still holds the old mode, but is asked to record only
  // after the field has changed.
  if (group) group->MovementModeChanged(owner, mode);
  MovementMode = mode;
  // A change a script or an order makes is recorded (a recording's
  // readers and LAN members set the object as it was then); the step's
  // own changes are not: every copy steps the object alike, and a record
  // of them, read at the end of the frame, would set an index or a place
  // the step has left behind.
  if (group && !stepping_) group->RecordTrackPosition(owner);
  IXGameObjectSite* site = GameObjectSiteOf(owner ? owner->GetGamePlayer() : nullptr);
  // The time since the owner's last progress, which the next step will count although it lies
  // before this switch.
  const double elapsed = owner && site ? site->NewTime() - owner->LastProgressTime : 0.0;
  if (mode == TXMovementMode::mmNone) {
    // A wanted cell is occupied only when the movement ends within 0.2 of it on the ground;
    // stopping farther away leaves it free.
    if (WantWallCell && owner && SqrtGroundDistance(WantWallCell->GetPosition(), OwnerPosition()) <= 0.2f) {
      ActiveWallCell = WantWallCell;
      ActiveWallCell->SetOccupant(owner);
    }
    SetPresetHandler(false);
    // A running walk or strafe ends with the preset's idle-stop animation.
    int32_t idleStop = -1;
    if (CurrentPreset && owner && PresetPhaseState == 1 && PlannedPhase == PresetPhase && PresetPhase >= 1 &&
        PresetPhase <= 5)
      idleStop = CurrentPreset->AnimIdleStop.GetIndex(owner);
    ResetPresetState();
    SetCurrentPreset(CurrentPreset);
    // The follower's animation name replaces the stored one, so it also serves for later stops.
    if (FlagmanIndex >= 0) AnimationNameStand = FollowAnimStand;
    // When SetTargetRotatingMode calls in here its mode is already set, so the stand animation
    // does not start in front of the turning one.
    if (!AnimationNameStand.empty() && TargetRotatingMode == TXTargetRotatingMode::trmNone)
      PlayAnimationName(AnimationNameStand);
    // Set last, so that the stand animation started above does not replace it. An idleStop of 0 or
    // more implies an owner, which was tested where it was found.
    if (idleStop >= 0) owner->AnimationController().SetFBFrameAnimation(idleStop);
  } else {
    // Moving off gives the occupied cell back before anything else of the new movement is set up.
    if (ActiveWallCell) ActiveWallCell->SetOccupant(nullptr);
    ActiveWallCell = nullptr;
    UpdateTargetPosition();
    ResetPresetState();
    // The first step counts only the time after the switch.
    LeftoverTime = float(-elapsed);
    // MovementMode is already the new one here, so ending a rotation does not start the stand
    // animation.
    SetTargetRotatingMode(TXTargetRotatingMode::trmNone);
    if (FlagmanIndex >= 0) AnimationNameMove = FollowAnimMove;
    if (!AnimationNameMove.empty()) PlayAnimationName(AnimationNameMove);
    SetCurrentPreset(CurrentPreset);
    // Comes last, when mode, target and preset are all in place.
    StartPresetMovement();
  }
}

// ---------------------------------------------------------------------------
// Queries

bool TXMovingTrackPoint::IsEndPointReached() const {
  // A detour is not the track, so its point does not count as the end. A follower is measured to
  // its place by the flagman; an index past the list, which includes index 0 of an empty list,
  // counts as reached.
  if (ExtPointEnabled) return false;
  if (FlagmanIndex >= 0) return SqrtGroundDistance(OwnerPosition(), Target) < EpsilonDistance;
  if (CurrentPointIndex >= GetPointCount()) return true;
  if (CurrentPointIndex != GetEndPointIndex() || CurrentPointIndex < 0) return false;
  return SqrtGroundDistance(OwnerPosition(), GetPoint(GetEndPointIndex())) < EpsilonDistance;
}

bool TXMovingTrackPoint::IsGreenPointReached() const {
  if (FlagmanIndex >= 0 || ExtPointEnabled) return false;
  // Looks at the point before the current one, because arriving moves the index on: after tagged
  // point 2 is reached the index is 3. An index of 0 has no point before it and gives false.
  const int32_t i = CurrentPointIndex - 1;
  return i >= 0 && i < GetPointCount() && GetPointTag(i) > 0 &&
         SqrtGroundDistance(GetPoint(i), OwnerPosition()) < EpsilonDistance;
}

bool TXMovingTrackPoint::IsStartPointReached() const {
  return CurrentPointIndex == 0 && GetPointCount() > 0 &&
         SqrtGroundDistance(GetPoint(0), OwnerPosition()) < EpsilonDistance;
}

// Direction from point index to the one that follows it in the present mode. The last point of a
// track that does not go on takes the segment leading to it: of 4 points, index 3 gives the
// direction from 2 to 3.
TVec3f TXMovingTrackPoint::GetSegmentDirection(int32_t index) const {
  const int32_t count = GetPointCount();
  if (index < 0 || index >= count) return {1, 0, 0};
  int32_t from = index, to;
  const TXMovementMode mode = GetMovementMode();
  if ((mode == TXMovementMode::mmNone || mode == TXMovementMode::mmDoTrackOnce) && index == count - 1) {
    from = index - 1;
    to = index;
  } else {
    TXMovingTrackPoint& self = const_cast<TXMovingTrackPoint&>(*this);
    // GetNextPointIndex reads the member, so index is lent to it and put back. The field is set
    // directly to keep the events and the target out of this.
    const int32_t saved = self.CurrentPointIndex;
    self.CurrentPointIndex = index;
    to = GetNextPointIndex();
    self.CurrentPointIndex = saved;
  }
  // A single point has no segment; it and points at the same ground place give (1, 0, 0), so
  // callers get a direction of length 1.
  if (from < 0 || from == to) return {1, 0, 0};
  const TVec3f d = FlatUnit(Vec3fSub(GetPoint(to), GetPoint(from)));
  return d.x == 0 && d.z == 0 ? TVec3f{1, 0, 0} : d;
}

// The segment that leads to the current point in list order, whatever the mode: a track running
// backward gets the same direction as one running forward.
TVec3f TXMovingTrackPoint::GetCurrentSegmentDirection() const {
  const int32_t i = CurrentPointIndex;
  if (i <= 0 || i >= GetPointCount()) return {1, 0, 0};
  const TVec3f d = FlatUnit(Vec3fSub(GetPoint(i), GetPoint(i - 1)));
  return d.x == 0 && d.z == 0 ? TVec3f{1, 0, 0} : d;
}

float TXMovingTrackPoint::TurningRadius() const {
  // Speed divided by turning speed in radians. By the constructor's values that is 0.01 per ms
  // over 0.001745 per ms, about 5.73. A TurnStep of 0 or less returns 0 instead of dividing by
  // zero.
  const double turn = double(TurnStep) * kDegToRad / Interval(TurnStepInterval);
  if (turn <= 0) return 0;
  return float((double(MoveStep) / Interval(MoveStepInterval)) / turn);
}

// ---------------------------------------------------------------------------
// Primitives

void TXMovingTrackPoint::TurnBy(float degrees) {
  if (TXGameObject* owner = OwnerObject()) owner->VirtualTurn(degrees);
}

// Moves the owner for t seconds and leaves in t the time not used, which lets ProgressTrack go on
// to the next point in the same step.
void TXMovingTrackPoint::MoveForward(double& t) {
  TXGameObject* owner = OwnerObject();
  if (!owner) {
    t = 0;
    return;
  }
  // Seconds become milliseconds to match the interval: with factor 1, t 0.05, MoveStep 1 and 100
  // ms, the step is 0.5.
  const double step = double(IntervalFactor()) * (t * 1000.0) * double(MoveStep) / Interval(MoveStepInterval);
  const TVec3f p = OwnerPosition();
  const double d = SqrtGroundDistance(p, Target);
  if (d < step) {
    owner->Position().AssignAffineSilently({Target.x, 0, Target.z});
    // Only the share of the way used up is taken off: a target 0.2 away with a step of 0.5 uses
    // two fifths, so of 0.05 s there remain 0.03.
    t = step > 0 ? t * (1.0 - d / step) : 0;
  } else {
    // The move follows the facing and not the line to the target, so the turn has to come before
    // it.
    const TVec3f f = Facing();
    owner->Position().AssignAffineSilently(Vec3fAdd(p, Vec3fScale(f, float(step))));
    t = 0;
  }
}

// Turns by at most what t allows and returns true while some angle remains. At 10 degrees per 100
// ms, 0.05 s allow 5: an angle of 30 is turned by 5 and returns true, one of 3 is turned fully and
// returns false. The caller supplies the sign, since the angle itself has none.
bool TXMovingTrackPoint::TurnTowardsDirection(TVec3f v, double t, float sign) {
  const TVec3f f = FlatUnit(Facing());
  v = Flat(v);
  // A direction without length has no angle; taking the facing makes the angle 0 and the turn
  // complete.
  if (std::sqrt(v.x * v.x + v.z * v.z) < 0.00001f) v = f;
  const float angle = AngleDegrees(CosineOrOne(v, f));
  const float allowed = float(double(IntervalFactor()) * (t * 1000.0) * double(TurnStep) / Interval(TurnStepInterval));
  if (allowed < angle) {
    TurnBy(allowed * sign);
    return true;
  }
  TurnBy(angle * sign);
  return false;
}

bool TXMovingTrackPoint::TurnTowardsTarget(double t, float sign) {
  return TurnTowardsDirection(Vec3fSub(Target, OwnerPosition()), t, sign);
}

// ---------------------------------------------------------------------------
// Plain step

void TXMovingTrackPoint::Progress(double dt) {
  // Holds stepping_ for the length of the step and clears it on every way out, exceptions
  // included. SetMovementMode reads it to leave the step's own mode changes unrecorded.
  struct Stepping {
    bool& on;
    explicit Stepping(bool& flag) : on(flag) { on = true; }
    ~Stepping() { on = false; }
  } stepping(stepping_);
  if (FollowedGroup())
    ProgressFollow(dt);
  else if (CurrentPreset && CurrentPreset->HasMoveInfos())
    ProgressPreset(dt);
  else
    ProgressTrack(dt);
}

void TXMovingTrackPoint::TurnAndMove(double& t) {
  const TVec3f p = Flat(OwnerPosition());
  // The turning circles on both sides.
  const float r = TurningRadius();
  // The owner, moving while it turns, runs along one of two circles of radius r, whose centres lie
  // r to either side of it.
  const TVec3f f0 = FlatUnit(Facing());
  const TVec3f side{f0.z * r, 0, -f0.x * r};  // f0 turned by 90 degrees about y
  // A target inside a circle cannot be reached by turning at the normal rate; the owner would
  // circle round it. EpsilonDistance widens the test, since coming that near is enough.
  const float eLeft = SqrtGroundDistance(Target, Vec3fAdd(p, side)) - EpsilonDistance;
  const float eRight = SqrtGroundDistance(Target, Vec3fSub(p, side)) - EpsilonDistance;
  TVec3f v = Flat(Vec3fSub(Target, p));
  if (std::sqrt(v.x * v.x + v.z * v.z) < 0.00001f) v = f0;
  const float c = CosineOrOne(v, f0);
  const float sign = FacingSign(v, f0);
  // Such a target, or one almost ahead, is faced at once. With r 5.73 and EpsilonDistance 1, a
  // target 3 directly to the side is 2.73 from that centre, and 1.73 is below r. At 20 to the side
  // it is 13.27, so the owner turns gradually.
  if (eLeft < r || eRight < r || c >= EpsilonAngle)
    TurnBy(AngleDegrees(c) * sign);
  else
    TurnTowardsTarget(t, sign);
  MoveForward(t);
}

// Spends the step's time in passes of turn and move. After an arrival the remaining time goes to
// the next point, so several near points can be passed in one step.
void TXMovingTrackPoint::ProgressTrack(double dt) {
  using enum TXMovementMode;
  TXGameObject* owner = OwnerObject();
  // LeftoverTime may be negative after a mode switch. If the sum is not positive, nothing moves
  // and the rest is carried on: -0.03 with dt 0.02 leaves -0.01.
  double t = dt + double(LeftoverTime);
  LeftoverTime = 0;
  bool stop = false, moved = false;
  // The mode and index are tested on each pass, because a state run inside the loop can change
  // them.
  while (owner && MovementMode != mmNone && t > 0.00001 && !stop &&
         (CurrentPointIndex < GetPointCount() || ExtPointEnabled)) {
    moved = true;
    const float before = SqrtGroundDistance(Flat(OwnerPosition()), Target);
    TurnAndMove(t);
    const TVec3f after = Flat(OwnerPosition());
    const float dAfter = SqrtGroundDistance(after, Target);
    const TVec3f last = GetPointCount() > 0 ? GetPoint(GetEndPointIndex()) : Target;
    const bool tagged =
        CurrentPointIndex >= 0 && CurrentPointIndex < GetPointCount() && GetPointTag(CurrentPointIndex) > 0;
    // Runs only in the pass that crosses the distance: with DistanceToPoint 5, going from 5.4 to
    // 4.9 runs it, going on to 4.4 does not. It applies to the last point and to tagged points,
    // not to a detour.
    if (before > DistanceToPoint && dAfter <= DistanceToPoint && !ExtPointEnabled && !OnStateDistanceToPoint.empty() &&
        ((SqrtGroundDistance(after, last) < DistanceToPoint && CurrentPointIndex == GetEndPointIndex()) ||
         (SqrtGroundDistance(after, Target) < DistanceToPoint && tagged)))
      owner->ExecuteState(OnStateDistanceToPoint);
    if (dAfter > EpsilonDistance) continue;
    // Arrived.
    if (ExtPointEnabled) {
      // The detour is ended before its state runs, so a state that sets a new extra point keeps
      // it. The point index does not move on, and the owner heads for the same point as before.
      SetExtPointEnabled(false);
      if (!OnStateExtPointReached.empty()) {
        owner->ExecuteState(OnStateExtPointReached);
        stop = true;
      }
      continue;
    }
    // In this mode the index stays on its point. An owner already there would use no time in
    // MoveForward, so without this exit the loop would not end.
    if (before <= EpsilonDistance && MovementMode == mmDoTrackPosition) {
      t = 0;
      break;
    }
    // Kept before the states run and the index moves on, because the group is told of this tag
    // afterwards.
    const int32_t tag =
        CurrentPointIndex >= 0 && CurrentPointIndex < GetPointCount() ? GetPointTag(CurrentPointIndex) : 0;
    if (tag != 0 && !onCollecting_.empty()) {
      RunCachedState(onCollecting_, collectingIndex_);
      stop = true;
    }
    const int32_t end = GetEndPointIndex();
    if (MovementMode == mmDoTrackOnce && CurrentPointIndex == end) {
      // The mode ends before the state runs, so that a state that starts a new movement is not
      // stopped again.
      SetMovementMode(mmNone);
      RunCachedState(onEndPoint_, endPointIndex_);
    } else if (MovementMode == mmDoTrackListBounceForward && CurrentPointIndex == end) {
      SetMovementMode(mmDoTrackListBounceBackward);
    } else if (MovementMode == mmDoTrackListBounceBackward && CurrentPointIndex == 0) {
      SetMovementMode(mmDoTrackListBounceForward);
    }
    // Asked after a bounce has switched its mode: with end 3, arriving at 3 leads to 2, and
    // arriving at 0 leads to 1. A finished mmDoTrackOnce track receives its own index and runs no
    // event.
    SetCurrentPointIndex(GetNextPointIndex());
    if (IXTrackGroup* group = Group())
      if (tag != 0) group->MemberReachedCollectingPoint(owner, tag);
  }
  // One notice for all passes of the step. A pushed owner is announced even when it did not walk.
  if (owner && (moved || IsPushed(owner))) TakeMove(owner);
  // The time that remains when a state stopped the loop is walked in the next step. This also
  // replaces what a mode switch inside the loop stored, since t already counts this step's time.
  LeftoverTime = float(t);
}

// ---------------------------------------------------------------------------
// Target rotating

TXGameObject* TXMovingTrackPoint::GetRotatingTargetObject() const {
  // The target is held as a script handle and looked up at each use; an object of another class
  // gives nullptr.
  return dynamic_cast<TXGameObject*>(FindScriptObject(rotatingTarget_));
}

void TXMovingTrackPoint::SetRotatingTargetObject(TXGameObject* object) { rotatingTarget_ = ScriptHandleOf(object); }

// Falls back to the facing when there is no target object, no mode or no length. The angle is then
// 0, and a rotation ends at its next step.
TVec3f TXMovingTrackPoint::RotatingDirection(TXTargetRotatingMode mode) const {
  using enum TXTargetRotatingMode;
  const TVec3f f = Facing();
  TVec3f v = f;
  switch (mode) {
    case trmToTargetObject:
      if (TXGameObject* target = GetRotatingTargetObject())
        v = Vec3fSub(target->Position().GetAsAffine(), OwnerPosition());
      break;
    case trmToTargetCoordinates:
      v = Vec3fSub(RotatingTargetCoordinates, OwnerPosition());
      break;
    case trmToTargetDirectionVector:
      v = RotatingTargetDirection;
      break;
    case trmNone:
      break;
  }
  v.y = 0;
  if (std::sqrt(v.x * v.x + v.z * v.z) < 0.00001f) v = f;
  return v;
}

float TXMovingTrackPoint::GetRotatingCosine(TXTargetRotatingMode mode) const {
  return CosineOrOne(RotatingDirection(mode), Facing());
}

bool TXMovingTrackPoint::IsRotatingNegative(TXTargetRotatingMode mode) const {
  return CrossY(RotatingDirection(mode), Facing()) < 0;
}

bool TXMovingTrackPoint::IsObservationRotatingEnd() const {
  return GetRotatingCosine(TargetRotatingMode) >= EpsilonAngle;
}

void TXMovingTrackPoint::SetTargetRotatingMode(TXTargetRotatingMode mode) {
  if (mode == TargetRotatingMode) return;
  TXGameObject* owner = OwnerObject();
  // Set before SetMovementMode is called below, which by this knows not to play the stand
  // animation.
  TargetRotatingMode = mode;
  CorrectInterval = true;
  if (owner && owner->ProxyActor()) owner->ProxyActor()->SpeedFactor = 1.0f;
  RotatingCycles = std::max(RotatingCycles, 1);
  if (mode == TXTargetRotatingMode::trmNone) {
    RotatingCycles = 1;
    if (!AnimationNameStand.empty() && MovementMode == TXMovementMode::mmNone) PlayAnimationName(AnimationNameStand);
    return;
  }
  // Walking and turning to a target exclude each other: starting one ends the other.
  SetMovementMode(TXMovementMode::mmNone);
  if (!AnimationNameMove.empty()) PlayAnimationName(AnimationNameMove);
  RotatingStartAngle = AngleDegrees(GetRotatingCosine(mode));
  // Set again here because a mode change in SetMovementMode turns it on.
  if (!AnimationNameMove.empty()) CorrectInterval = false;
}

void TXMovingTrackPoint::ProgressRotating(double dt) {
  if (TargetRotatingMode == TXTargetRotatingMode::trmNone) return;
  const TVec3f v = RotatingDirection(TargetRotatingMode);
  const float sign = CrossY(v, Facing()) > 0 ? 1.0f : -1.0f;
  const bool busy = TurnTowardsDirection(v, dt, sign);
  NotifyDirectionChanged();
  // A turn step of practically 0 would never reach the direction, so the rotation ends as if it
  // had.
  if (!busy || TurnStep < 0.00001f) {
    // Ended before the state runs, so that the state can start another rotation.
    SetTargetRotatingMode(TXTargetRotatingMode::trmNone);
    RunState(OnStateDirectionReached);
  } else if (!AnimationNameMove.empty()) {
    CorrectInterval = false;
  }
}

// ---------------------------------------------------------------------------
// Arrow flight

void TXMovingTrackPoint::ProgressArrow(double dt) {
  if (!Fly) return;
  TXGameObject* owner = OwnerObject();
  ArrowTime = float(double(ArrowTime) + double(IntervalFactor()) * dt * double(ArrowSpeedFactor));
  // An ArrowTime of 0 or less holds the arrow back: it counts up with each step, and the flight
  // begins once it is positive.
  if (ArrowTime <= 0 || !owner) return;
  double s, c;
  DetSinCos(double(ArrowAngle) * kDegToRad, s, c);
  const double v = ArrowSpeed, t = ArrowTime;
  const double horizontal = c * v;
  const double distance = SqrtGroundDistance(ArrowStart, ArrowTarget);
  // A launch with no horizontal speed lands at once.
  const double tEnd = std::fabs(horizontal) > 1e-9 ? distance / horizontal : 0.0;
  // Written as a negation so that a tEnd that is not a number lands as well. A negative tEnd, from
  // an angle pointing backward, also lands at once.
  if (!(tEnd >= t) || tEnd < 0) {
    Fly = false;
    ArrowTime = float(tEnd);
    float y = ArrowTarget.y;
    if (!(Options & NoArrowRaycastBit))
      if (IXGameGround* ground = owner->GetGround()) y = ground->GetGroundHeight(ArrowTarget.x, -ArrowTarget.z);
    owner->Position().AssignAffineSilently({ArrowTarget.x, y, ArrowTarget.z});
    // The landed arrow sticks in the ground at a slant of its own, drawn
    // from its flight (the same on every peer, and no game generator's
    // draw).
    uint32_t key;
    // The bits of the floats are copied, not their values converted, so equal coordinates give an
    // equal key. The unsigned arithmetic below wraps round by definition.
    std::memcpy(&key, &ArrowTarget.x, 4);
    uint32_t k2;
    std::memcpy(&k2, &ArrowStart.z, 4);
    key = (key ^ (k2 * 2654435761u)) * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly and give a draw from 0 to just under 1, so the
    // direction is lowered by 0.1 to just under 1.1.
    const float draw = float(key >> 8) / float(1u << 24);
    ArrowDirection.y -= draw + 0.1f;
    const float l = Vec3fLength(ArrowDirection);
    if (l > 0) ArrowDirection = Vec3fScale(ArrowDirection, 1 / l);
    owner->Direction().AssignAffineSilently(ArrowDirection);
    owner->ApplyPositionRules();
    NotifyDirectionChanged();
    // Runs last, when the arrow is in place and Fly is off, so a state can launch it anew.
    RunState(OnStateArrowTargetReached);
    return;
  }
  // The ground way is the horizontal speed times ArrowDirection.x and z, so the ground part of the
  // direction must have length 1 for the arrow to meet its target at tEnd.
  const TVec3f p{float(ArrowStart.x + horizontal * t * ArrowDirection.x),
                 float(ArrowStart.y + s * v * t - Gravity * t * t / 2),
                 float(ArrowStart.z + horizontal * t * ArrowDirection.z)};
  owner->Position().AssignAffineSilently(p);
  if (AutoChangeDirection) {
    // Only y changes, to the slope of the path. Scaling the whole vector to length 1 would shorten
    // x and z and with them the flight path of the next step. The horizontal speed is not 0 here,
    // since such a launch has landed above.
    ArrowDirection.y = float((s * v - Gravity * t) / horizontal);
    owner->Direction().AssignAffineSilently(ArrowDirection);
  }
  owner->ApplyPositionRules();
  NotifyDirectionChanged();
}

// ---------------------------------------------------------------------------
// Others

void TXMovingTrackPoint::ShiftTargetFromWall(const TVec3f& oldPos, const TVec3f& newPos, const TVec3f& correctedPos,
                                             const TVec3f& n) {
  // With a normal of length 1, a y beyond 0.34 is a surface leaning more than about 20 degrees
  // from upright, which is not treated as a wall.
  if (MovementMode == TXMovementMode::mmNone || std::fabs(n.y) > 0.34f) return;
  const TVec3f moved = Flat(Vec3fSub(newPos, oldPos));
  if (moved.x * moved.x + moved.z * moved.z < 0.00001f) return;
  const TVec3f toTarget = Flat(Vec3fSub(Target, oldPos));
  // A target on the open side of the wall needs no shift.
  if (toTarget.x * n.x + toTarget.z * n.z > 0) return;
  // The shift is the way lost to the wall: 0.5 wanted and 0.2 obtained give 0.3 along the normal.
  // Only Target moves, not the track's point, so the next UpdateTargetPosition takes it back.
  const float by = SqrtGroundDistance(newPos, oldPos) - SqrtGroundDistance(correctedPos, oldPos);
  Target = Vec3fAdd(Target, Vec3fScale(Flat(n), by));
}

void TXMovingTrackPoint::SetWantWallCell(IXWallCell* cell) {
  // Choosing a new cell gives up the occupied one; passing nullptr only drops the wish. The wanted
  // cell becomes the active one in SetMovementMode when a movement ends near it.
  if (ActiveWallCell && cell) {
    ActiveWallCell->SetOccupant(nullptr);
    ActiveWallCell = nullptr;
  }
  WantWallCell = cell;
}

void TXMovingTrackPoint::PlayAnimationName(const std::string& name) {
  TXGameObject* owner = OwnerObject();
  if (!owner || name.empty()) return;
  // The option bit chooses between the animation controller's cycles and a plain switch by name.
  if (Options & UseAnimationCyclesBit) {
    using enum TXAnimationControllerSwitchAnimation;
    owner->AnimationController().SwitchToTreeAnimationCycles(name, acsaDefault, acsaDefault, acsaDefault, acsaDefault);
  } else {
    owner->SwitchToAnimationByNameEx(name, false, false);
  }
}

void TXMovingTrackPoint::SetSteps(float moveStep, float turnStep) {
  MoveStep = moveStep;
  TurnStep = turnStep;
}

// ---------------------------------------------------------------------------
// Record

void TXMovingTrackPoint::WriteToStream(TStream& s) const {
  // The record has no field names, so ReadFromStream must read the same types in the same order.
  // Target is not written, because the reader derives it.
  const int32_t count = GetPointCount();
  s.WriteValue(count);
  for (int32_t i = 0; i < count; ++i) WriteTrackVec(s, GetPoint(i));
  s.WriteValue(MoveStepInterval);
  s.WriteValue(MoveStep);
  s.WriteValue(TurnStepInterval);
  s.WriteValue(TurnStep);
  WriteStr(s, AnimationNameMove);
  WriteStr(s, AnimationNameStand);
  s.WriteValue(CurrentPointIndex);
  s.WriteValue(uint8_t(MovementMode));
  s.WriteValue(EpsilonDistance);
  s.WriteValue(EpsilonAngle);
  s.WriteValue(Options);
  WriteStr(s, OnStatePointChanged);
  WriteStr(s, onEndPoint_);
  WriteStr(s, OnStateStartPointReached);
  WriteStr(s, onCollecting_);
  WriteStr(s, OnStateDistanceToPoint);
  // Tells the reader that the extra point's fields follow; it skips them when this is 0.
  s.WriteValue(int32_t(1));
  WriteStr(s, OnStateExtPointReached);
  s.WriteValue(uint8_t(ExtPointEnabled));
  WriteTrackVec(s, ExtPoint);
  s.WriteValue(DistanceToPoint);
  s.WriteValue(ReservedFlag);
  s.WriteValue(uint8_t(TargetRotatingMode));
  WriteTrackVec(s, RotatingTargetDirection);
  WriteTrackVec(s, RotatingTargetCoordinates);
  WriteStr(s, OnStateDirectionReached);
  s.WriteValue(uint8_t(Fly));
  WriteTrackVec(s, ArrowStart);
  WriteTrackVec(s, ArrowTarget);
  WriteTrackVec(s, ArrowDirection);
  for (float v : {ArrowAngle, ArrowSpeed, ArrowSpeedFactor, ArrowReserved, ArrowTime, ArrowTargetEpsilonDistance})
    s.WriteValue(v);
  WriteStr(s, OnStateArrowTargetReached);
  // Tells the reader that the tags, preset and rotation fields follow. The tags carry no count of
  // their own and rely on the one at the start.
  s.WriteValue(int32_t(1));
  for (int32_t i = 0; i < count; ++i) s.WriteValue(GetPointTag(i));
  // Presets are written by name, since a pointer means nothing to a reader; no preset is an empty
  // name.
  WriteStr(s, CurrentPreset ? CurrentPreset->Name : std::string());
  s.WriteValue(LastMoveInfoIndex);
  s.WriteValue(CurrentMoveInfoIndex);
  WriteStr(s, NewPreset ? NewPreset->Name : std::string());
  s.WriteValue(PresetSpeed);
  s.WriteValue(MoveDistanceToEnd);
  s.WriteValue(MoveDistanceToAlign);
  for (uint8_t b : {PresetPhase, PresetPhaseState, PlannedPhase, uint8_t(ProgressedByParent)}) s.WriteValue(b);
  s.WriteValue(uint8_t(CorrectInterval));
  s.WriteValue(PresetTargetSpeed);
  s.WriteValue(PresetWantedSpeed);
  s.WriteValue(uint8_t(AlignmentToFlagman));
  s.WriteValue(uint8_t(AligningToFlagman));
  WriteStr(s, OnStatePresetSwitchReached);
  WriteStr(s, PresetFBAnimation);
  s.WriteValue(RotatingStartAngle);
  s.WriteValue(RotatingCycles);
  s.WriteValue(LeftoverTime);
  s.WriteValue(SkipIndex);
  // Four closing bytes that the reader requires and steps over.
  s.WriteValue(int32_t(0));
}

void TXMovingTrackPoint::ReadFromStream(TStream& stream) {
  // Everything is read into a copy first, so that a record that ends early
  // changes nothing.
  Reader r{stream};
  // Without an owner this copy can run no state, reach no group and find no preset while it is
  // being filled.
  TXMovingTrackPoint in(nullptr);
  const int32_t count = r.I32();
  // A point takes 12 bytes, three floats. Checking before the loop keeps a wrong count from adding
  // points without end, and the 64-bit product cannot overflow.
  if (count < 0 || int64_t(count) * 12 > r.Left())
    throw EReadError(Format("Track point of %d points does not fit the %d bytes left", count, int(r.Left())));
  for (int32_t i = 0; i < count; ++i) in.AddPoint(r.Vec());
  in.MoveStepInterval = r.I32();
  in.MoveStep = r.F32();
  in.TurnStepInterval = r.I32();
  in.TurnStep = r.F32();
  in.AnimationNameMove = r.Str();
  in.AnimationNameStand = r.Str();
  in.CurrentPointIndex = r.I32();
  const uint8_t mode = r.U8();
  // Checked before the cast, so that the field only ever holds one of the modes the switches
  // handle.
  if (mode > uint8_t(TXMovementMode::mmDoTrackPosition)) throw EReadError("Track point with an unknown movement mode");
  in.MovementMode = TXMovementMode(mode);
  in.EpsilonDistance = r.F32();
  in.EpsilonAngle = r.F32();
  in.Options = r.U8();
  in.OnStatePointChanged = r.Str();
  in.onEndPoint_ = r.Str();
  in.OnStateStartPointReached = r.Str();
  in.onCollecting_ = r.Str();
  in.OnStateDistanceToPoint = r.Str();
  if (r.I32() != 0) {
    in.OnStateExtPointReached = r.Str();
    in.ExtPointEnabled = r.U8() != 0;
    in.ExtPoint = r.Vec();
  }
  in.DistanceToPoint = r.F32();
  in.ReservedFlag = r.U8();
  const uint8_t rotating = r.U8();
  if (rotating > uint8_t(TXTargetRotatingMode::trmToTargetDirectionVector))
    throw EReadError("Track point with an unknown target rotating mode");
  in.TargetRotatingMode = TXTargetRotatingMode(rotating);
  in.RotatingTargetDirection = r.Vec();
  in.RotatingTargetCoordinates = r.Vec();
  in.OnStateDirectionReached = r.Str();
  in.Fly = r.U8() != 0;
  in.ArrowStart = r.Vec();
  in.ArrowTarget = r.Vec();
  in.ArrowDirection = r.Vec();
  in.ArrowAngle = r.F32();
  in.ArrowSpeed = r.F32();
  in.ArrowSpeedFactor = r.F32();
  in.ArrowReserved = r.F32();
  in.ArrowTime = r.F32();
  in.ArrowTargetEpsilonDistance = r.F32();
  in.OnStateArrowTargetReached = r.Str();
  std::string currentPreset, newPreset;
  if (r.I32() == 1) {
    // All tags are checked for at once, before the first is read.
    r.Need(int64_t(count) * 4);
    for (int32_t i = 0; i < count; ++i) in.SetPointTag(i, r.I32());
    // Only the names are kept for now: looking the presets up needs the real owner, which the copy
    // lacks.
    currentPreset = r.Str();
    in.LastMoveInfoIndex = r.I32();
    in.CurrentMoveInfoIndex = r.I32();
    newPreset = r.Str();
    in.PresetSpeed = r.F32();
    in.MoveDistanceToEnd = r.F32();
    in.MoveDistanceToAlign = r.F32();
    in.PresetPhase = r.U8();
    in.PresetPhaseState = r.U8();
    in.PlannedPhase = r.U8();
    in.ProgressedByParent = r.U8() != 0;
    in.CorrectInterval = r.U8() != 0;
    in.PresetTargetSpeed = r.F32();
    in.PresetWantedSpeed = r.F32();
    in.AlignmentToFlagman = r.U8() != 0;
    in.AligningToFlagman = r.U8() != 0;
    in.OnStatePresetSwitchReached = r.Str();
    in.PresetFBAnimation = r.Str();
    in.RotatingStartAngle = r.F32();
    in.RotatingCycles = r.I32();
  }
  in.LeftoverTime = r.F32();
  in.SkipIndex = r.I32();
  // Checked separately, because seeking past the end need not fail by itself.
  r.Need(4);
  stream.Seek(4, TSeekOrigin::soCurrent);

  // The whole record is read: take it over.
  ClearPoints();
  for (int32_t i = 0; i < count; ++i) {
    AddPoint(in.GetPoint(i));
    SetPointTag(i, in.GetPointTag(i));
  }
  MoveStepInterval = in.MoveStepInterval;
  MoveStep = in.MoveStep;
  TurnStepInterval = in.TurnStepInterval;
  TurnStep = in.TurnStep;
  AnimationNameMove = std::move(in.AnimationNameMove);
  AnimationNameStand = std::move(in.AnimationNameStand);
  // Index and mode are set directly: reading a record runs no state, plays no animation and makes
  // no new record.
  CurrentPointIndex = in.CurrentPointIndex;
  MovementMode = in.MovementMode;
  EpsilonDistance = in.EpsilonDistance;
  EpsilonAngle = in.EpsilonAngle;
  Options = in.Options;
  OnStatePointChanged = std::move(in.OnStatePointChanged);
  // The setter also clears the cached state index, which belonged to the former name.
  SetOnStateEndPointReached(in.onEndPoint_);
  OnStateStartPointReached = std::move(in.OnStateStartPointReached);
  SetOnStateCollectingPointReached(in.onCollecting_);
  OnStateDistanceToPoint = std::move(in.OnStateDistanceToPoint);
  OnStateExtPointReached = std::move(in.OnStateExtPointReached);
  ExtPointEnabled = in.ExtPointEnabled;
  ExtPoint = in.ExtPoint;
  DistanceToPoint = in.DistanceToPoint;
  ReservedFlag = in.ReservedFlag;
  TargetRotatingMode = in.TargetRotatingMode;
  RotatingTargetDirection = in.RotatingTargetDirection;
  RotatingTargetCoordinates = in.RotatingTargetCoordinates;
  OnStateDirectionReached = std::move(in.OnStateDirectionReached);
  Fly = in.Fly;
  ArrowStart = in.ArrowStart;
  ArrowTarget = in.ArrowTarget;
  ArrowDirection = in.ArrowDirection;
  ArrowAngle = in.ArrowAngle;
  ArrowSpeed = in.ArrowSpeed;
  ArrowSpeedFactor = in.ArrowSpeedFactor;
  ArrowReserved = in.ArrowReserved;
  ArrowTime = in.ArrowTime;
  ArrowTargetEpsilonDistance = in.ArrowTargetEpsilonDistance;
  OnStateArrowTargetReached = std::move(in.OnStateArrowTargetReached);
  // A name the owner's library does not know gives no preset, and the move info indices below then
  // become -1, since they count within a preset.
  CurrentPreset = FindPreset(OwnerObject(), currentPreset);
  NewPreset = FindPreset(OwnerObject(), newPreset);
  const bool levels = CurrentPreset != nullptr;
  LastMoveInfoIndex = levels && in.LastMoveInfoIndex >= 0 ? in.LastMoveInfoIndex : -1;
  CurrentMoveInfoIndex = levels && in.CurrentMoveInfoIndex >= 0 ? in.CurrentMoveInfoIndex : -1;
  PresetSpeed = in.PresetSpeed;
  MoveDistanceToEnd = in.MoveDistanceToEnd;
  MoveDistanceToAlign = in.MoveDistanceToAlign;
  PresetPhase = in.PresetPhase;
  PresetPhaseState = in.PresetPhaseState;
  PlannedPhase = in.PlannedPhase;
  ProgressedByParent = in.ProgressedByParent;
  CorrectInterval = in.CorrectInterval;
  PresetTargetSpeed = in.PresetTargetSpeed;
  PresetWantedSpeed = in.PresetWantedSpeed;
  AlignmentToFlagman = in.AlignmentToFlagman;
  AligningToFlagman = in.AligningToFlagman;
  OnStatePresetSwitchReached = std::move(in.OnStatePresetSwitchReached);
  PresetFBAnimation = std::move(in.PresetFBAnimation);
  RotatingStartAngle = in.RotatingStartAngle;
  RotatingCycles = in.RotatingCycles;
  lastPlayedPreset_ = CurrentPreset;
  // Needs the preset and the mode taken over above; the handler is on only while a preset's
  // movement is running.
  SetPresetHandler(CurrentPreset && MovementMode != TXMovementMode::mmNone);
  LeftoverTime = in.LeftoverTime;
  SkipIndex = in.SkipIndex;
  // Comes last, because the target follows from the extra point, the index and the points read
  // above.
  UpdateTargetPosition();
}

// ---------------------------------------------------------------------------

void RegisterMovingTrackPoint() {
  SetTrackPointFactory([](TObject* owner) -> TXTrackPoint* { return new TXMovingTrackPoint(owner); });
}

}  // namespace engine
