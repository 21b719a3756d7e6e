// A game object's track from scripts: its movement mode, the current point,
// the animation names for moving and standing, the point list, and the
// steps and tolerances of moving and turning.
//
// Objects that never needed a track of their own share the program's
// default one: a change made through it would reach every such object, so
// every setter and edit here first gives the object its own track; getters
// read whichever it holds.
//
// Sections: the track | mode, index and names | point list | steps and
// tolerances | rows
#include "base/files/texthelpers.h"
#include "base/generalhelpers.h"
#include "movement/track/trackpoint.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_tracks {
namespace {

// ---------------------------------------------------------------------------
// The track

// Runs a getter on the held track, a setter on the own one; the fallback
// when there is none.
template <class R, class F>
R OnHeld(TXGameObject& o, F&& body, R fallback = R{}) {
  // HeldTrack takes no copy, so a getter never gives the object a track of its own. What it reads
  // may therefore be the shared default track, and the body must not write through the reference
  // it gets.
  TXMovingTrackPoint* track = HeldTrack(o);
  // The result leaves by value, so a string read from a track is a copy and stays valid when the
  // track changes later. With no track the body does not run; R{} then gives 0, 0.0, false or an
  // empty string unless the caller passes its own fallback.
  return track ? body(*track) : fallback;
}
// Counterpart of OnHeld for anything that writes. The body runs at most once and before OnOwn
// returns, which is why the lambdas below can capture their parameters by reference.
template <class F>
void OnOwn(TXGameObject& o, F&& body) {
  // When OwnTrack gives no track the edit is dropped silently; no setter here reports to the
  // script whether it took effect.
  if (TXMovingTrackPoint* track = OwnTrack(o)) body(*track);
}

// ---------------------------------------------------------------------------
// Mode, index and names

TXMovementMode ModeInEffect(TXGameObject* o) {
  // Takes a pointer, unlike the other bodies, because the two name getters may arrive without an
  // object. A missing object and a missing track both end in mmNone.
  TXMovingTrackPoint* track = o ? HeldTrack(*o) : nullptr;
  return track ? track->GetMovementMode() : TXMovementMode::mmNone;
}
// "mmNone" also when there is no object.
void ModeName(TScriptString* result, TXGameObject* o) {
  // No null check is needed before this call, since ModeInEffect accepts a null object. EnumToName
  // is the reverse of the EnumFromName used in SetMode, so a name read here can be passed back to
  // the setter.
  Text(result, [&] { return EnumToName(ModeInEffect(o)); });
}
// Registered directly instead of through Pair: a Pair body takes a reference and so needs an
// object, while this one has to answer even when MyGameObject gives none.
void MyModeName(TScriptString* result) { ModeName(result, MyGameObject()); }
// A handle that names no game object becomes a null pointer here and follows the same road to
// "mmNone". The failure text in this function's row is the same word, so both ways of failing read
// alike.
void ModeNameByHandle(TScriptString* result, int32_t handle) { ModeName(result, CheckGameObjectHandle(handle)); }
// The enum's numeric value, taken through the same helper as the name so that the two getters
// cannot disagree. Reordering TXMovementMode would change the numbers scripts see.
int32_t ModeNumber(TXGameObject& o) { return int32_t(ModeInEffect(&o)); }
// Value names without regard to letter case; an unknown one is mmNone.
void SetMode(TXGameObject& o, TScriptStringRef name) {
  // The name is resolved before the track is touched, but an unknown name does not stop the call:
  // mmNone is passed to SetMovementMode, so a misspelt mode does not leave the previous one
  // standing.
  const TXMovementMode mode = EnumFromName(name.view(), TXMovementMode::mmNone);
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.SetMovementMode(mode); });
}

int32_t CurrentIndex(TXGameObject& o) {
  // Reads 0 without a track, which a script cannot tell from a track that is at its first point.
  return OnHeld<int32_t>(o, [](TXMovingTrackPoint& t) { return t.CurrentPointIndex; });
}
void SetCurrentIndex(TXGameObject& o, int32_t index) {
  // The index is handed on as the script gave it, negative or past the end included; nothing is
  // clamped at this level.
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.SetCurrentPointIndex(index); });
}
// Point indices count from 0, as the bounds in InsertPoint show, so the start needs no track. The
// unused object parameter is there because Pair expects a body that takes one.
int32_t StartIndex(TXGameObject&) { return 0; }
int32_t EndIndex(TXGameObject& o) {
  // The track works out its own end index. Without a track this gives 0, equal to StartIndex.
  return OnHeld<int32_t>(o, [](TXMovingTrackPoint& t) { return t.GetEndPointIndex(); });
}
std::string MoveAnimation(TXGameObject& o) {
  return OnHeld<std::string>(o, [](TXMovingTrackPoint& t) { return t.AnimationNameMove; });
}
std::string StandAnimation(TXGameObject& o) {
  return OnHeld<std::string>(o, [](TXMovingTrackPoint& t) { return t.AnimationNameStand; });
}
// Both names are replaced together, and an empty argument is stored as an empty name. To change
// only one, a script has to read the other and pass it back. SetupTurn writes the same two fields,
// so setting up a turn replaces the names given here.
void SetAnimationNames(TXGameObject& o, TScriptStringRef move, TScriptStringRef stand) {
  OnOwn(o, [&](TXMovingTrackPoint& t) {
    t.AnimationNameMove = move.str();
    t.AnimationNameStand = stand.str();
  });
}

// Tests one flag in the Options byte. Without a track the bit counts as clear.
bool HasOption(TXGameObject& o, uint8_t bit) {
  return OnHeld<bool>(o, [&](TXMovingTrackPoint& t) { return (t.Options & bit) != 0; });
}
void SetOption(TXGameObject& o, uint8_t bit, bool value) {
  // Only the given bit changes, so the other flags packed into Options survive. For example, with
  // Options 0x05 and bit 0x04, clearing gives 0x05 & ~0x04 = 0x01 and setting it again gives 0x05.
  // The operators work on int, hence the cast back to uint8_t.
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.Options = value ? uint8_t(t.Options | bit) : uint8_t(t.Options & ~bit); });
}
// The same bit that SetupTurn sets or clears from its useCycles argument, so a turn set up after
// SetUsesCycles decides the value read here.
bool UsesCycles(TXGameObject& o) { return HasOption(o, TXMovingTrackPoint::UseAnimationCyclesBit); }
void SetUsesCycles(TXGameObject& o, int32_t value) {
  SetOption(o, TXMovingTrackPoint::UseAnimationCyclesBit, ArgBool(value));
}
// Stored inverted: the bit says ray casts are off.
bool RaycastArrow(TXGameObject& o) {
  // The fallback is true because no track means no bit that forbids the casts; it has to agree
  // with the value OnePair and kTrue give when there is no object.
  return OnHeld<bool>(
      o, [](TXMovingTrackPoint& t) { return (t.Options & TXMovingTrackPoint::NoArrowRaycastBit) == 0; }, true);
}
void SetRaycastArrow(TXGameObject& o, int32_t value) {
  // The negation undoes the stored inversion: a script's True clears the bit and RaycastArrow then
  // reads true, while False sets the bit and it reads false.
  SetOption(o, TXMovingTrackPoint::NoArrowRaycastBit, !ArgBool(value));
}

// ---------------------------------------------------------------------------
// Point list: every edit updates the target.

void AddPoint(TXGameObject& o, float x, float y, float z) {
  OnOwn(o, [&](TXMovingTrackPoint& t) {
    t.AddPoint({x, y, z});
    // Must come after the point is added, since the target is worked out from the list as it then
    // stands. AppendPath keeps the same order after laying a path onto the track.
    t.UpdateTargetPosition();
  });
}
// Inserting takes 0 .. count, deleting and replacing 0 .. count - 1; other
// indices change nothing.
void InsertPoint(TXGameObject& o, int32_t index, float x, float y, float z) {
  OnOwn(o, [&](TXMovingTrackPoint& t) {
    // An index equal to the count is allowed and appends: with 3 points, 0 to 3 are accepted, and
    // on an empty list only 0. The check needs the track's count and so runs inside OnOwn, which
    // means that a refused index still leaves the object with a track of its own.
    if (index < 0 || index > t.GetPointCount()) return;
    t.InsertPoint(index, {x, y, z});
    t.UpdateTargetPosition();
  });
}
void ReplacePoint(TXGameObject& o, int32_t index, float x, float y, float z) {
  OnOwn(o, [&](TXMovingTrackPoint& t) {
    // The upper bound is strict because the point must already exist: with 3 points the last index
    // is 2, and 3, which InsertPoint would take, replaces nothing.
    if (index >= 0 && index < t.GetPointCount()) t.SetPoint(index, {x, y, z});
    t.UpdateTargetPosition();
  });
}
void DeletePoint(TXGameObject& o, int32_t index) {
  OnOwn(o, [&](TXMovingTrackPoint& t) {
    // On an empty list the count is 0, so every index is refused. Returning early also skips the
    // target update, as nothing has moved.
    if (index < 0 || index >= t.GetPointCount()) return;
    t.DeletePoint(index);
    t.UpdateTargetPosition();
  });
}
void ClearPoints(TXGameObject& o) {
  OnOwn(o, [](TXMovingTrackPoint& t) { t.ClearPoints(); });
}

// ---------------------------------------------------------------------------
// Steps and tolerances

int32_t MoveStepInterval(TXGameObject& o) {
  return OnHeld<int32_t>(o, [](TXMovingTrackPoint& t) { return t.MoveStepInterval; });
}
void SetMoveStepInterval(TXGameObject& o, int32_t ms) {
  // Stored as given, without a range check; the same holds for the other plain step and tolerance
  // setters below.
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.MoveStepInterval = ms; });
}
float MoveStep(TXGameObject& o) {
  return OnHeld<float>(o, [](TXMovingTrackPoint& t) { return t.MoveStep; });
}
void SetMoveStep(TXGameObject& o, float step) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.MoveStep = step; });
}
int32_t TurnStepInterval(TXGameObject& o) {
  return OnHeld<int32_t>(o, [](TXMovingTrackPoint& t) { return t.TurnStepInterval; });
}
// SetupTurn reads this interval when it works out TurnStep, so a script should set it before
// setting up a turn. With an interval of 50, a 90 degree turn, 45 degrees per animation and 1000
// ms each, there are 2 animation steps and TurnStep becomes 50 * 90 / (1000 * 2) = 2.25. Changing
// the interval afterwards does not recompute that step.
void SetTurnStepInterval(TXGameObject& o, int32_t ms) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.TurnStepInterval = ms; });
}
float TurnStep(TXGameObject& o) {
  return OnHeld<float>(o, [](TXMovingTrackPoint& t) { return t.TurnStep; });
}
// SetupTurn overwrites this value whenever it accepts a turn, so a step set by hand lasts only
// until then.
void SetTurnStep(TXGameObject& o, float step) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.TurnStep = step; });
}
float EpsilonDistance(TXGameObject& o) {
  // The fallback of 1.0 replaces the usual 0 and matches what OnePair and kOne give without an
  // object, so a missing track and a missing object read the same.
  return OnHeld<float>(
      o, [](TXMovingTrackPoint& t) { return t.EpsilonDistance; }, 1.0f);
}
void SetEpsilonDistance(TXGameObject& o, float value) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.EpsilonDistance = value; });
}
float EpsilonAngle(TXGameObject& o) {
  // Uses the same 1.0 fallback as EpsilonDistance, for the same reason; change it together with
  // OnePair and kOne.
  return OnHeld<float>(
      o, [](TXMovingTrackPoint& t) { return t.EpsilonAngle; }, 1.0f);
}
void SetEpsilonAngle(TXGameObject& o, float value) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.EpsilonAngle = value; });
}

// ---------------------------------------------------------------------------
// Following a flagman or follow points (the ByHandle forms only)

template <auto Field>
void SetFollowValue(TXGameObject& o, float value) {
  // Field is a pointer to a float member of the track, fixed at compile time. Each field thus
  // yields its own function, which Pair can take as a template argument, and one body serves the
  // five follow limits. Minimum and maximum are written independently, with no comparison between
  // them.
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.*Field = value; });
}
void SetFollowAutoMovement(TXGameObject& o, int32_t value) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.FollowAutoMovement = ArgBool(value); });
}
void SetFollowAnimMove(TXGameObject& o, TScriptStringRef name) {
  // Follow animations have fields of their own, apart from AnimationNameMove and
  // AnimationNameStand, and are set one at a time, so changing this name leaves the standing one
  // alone.
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.FollowAnimMove = name.str(); });
}
void SetFollowAnimStand(TXGameObject& o, TScriptStringRef name) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.FollowAnimStand = name.str(); });
}
void AddFollowPoint(TXGameObject& o, float x, float y, float z) {
  // Follow points are added through a method of their own, not AddPoint, and no target update is
  // requested here.
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.AddFollowPoint({x, y, z}); });
}
void ClearFollowPoints(TXGameObject& o) {
  OnOwn(o, [](TXMovingTrackPoint& t) { t.ClearFollowPoints(); });
}
// A negative index follows none.
void SetFlagmanIndex(TXGameObject& o, int32_t index) {
  // All negative values are folded into -1, so FlagmanIndex has a single value for "none": -5 is
  // stored as -1, while 0 and 3 are stored unchanged.
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.FlagmanIndex = index < 0 ? -1 : index; });
}
int32_t FlagmanIndex(TXGameObject& o) {
  // The default fallback of 0 would name a real index, so -1 is passed explicitly.
  return OnHeld<int32_t>(
      o, [](TXMovingTrackPoint& t) { return t.FlagmanIndex; }, -1);
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);
// Answer for a handle that names no game object: 1, read as True by the raycast row. It must stay
// equal to the third argument of OnePair, which covers the same case on the Twins side.
const TApiFailure kTrue = HandleArg(THandleKind::GameObject, 1, TVarsOnFailure::Left);
// The same failure under a name that suits the Float rows of the tolerances, where the 1 reads as
// 1.0.
const TApiFailure kOne = kTrue;

// Makes two script functions from one body: My for the script's current object and ByHandle for an
// object named by a leading handle argument. Bodies take the object by reference, so they need not
// check for null.
template <auto Body>
using Pair = Twins<GameObjectOwner, Body>;
// The tolerances read 1.0 and the raycast flag True without an object.
template <auto Body>
using OnePair = Twins<GameObjectOwner, Body, 1>;
// The flagman's index reads -1 without an object.
template <auto Body>
using MinusOnePair = Twins<GameObjectOwner, Body, -1>;
// The -1 appears in three places that have to agree: here, in MinusOnePair and in the fallback
// inside FlagmanIndex.
const TApiFailure kMinusOne = HandleArg(THandleKind::GameObject, -1, TVarsOnFailure::Left);

// Each row ties a body to the declaration scripts see, so the parameters must agree in order and
// kind: Float with float, Integer and Boolean with int32_t, String with TScriptStringRef, and a
// GOHandle first in the ByHandle forms. The failure argument belongs to the rows that take a
// handle; a getter whose neutral value is not zero or empty needs its matching constant there
// instead of kObject.
const auto kRows = Places<go_order::TrackList + 1>({
    // Mode, index and names
    Row<&MyModeName>("function GetGameObjectMyTrackPointMovementMode(): String"),
    Row<&ModeNameByHandle>("function GetGameObjectTrackPointMovementModeByHandle(GOHandle: Integer): String",
                           HandleArgText(THandleKind::GameObject, "mmNone")),
    Row<&Pair<&ModeNumber>::My>("function GetGameObjectMyTrackPointMovementModeInt(): Integer"),
    Row<&Pair<&ModeNumber>::ByHandle>(
        "function GetGameObjectTrackPointMovementModeIntByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Pair<&SetMode>::My>("procedure SetGameObjectMyTrackPointMovementMode(const MovementMode: String)"),
    Row<&Pair<&SetMode>::ByHandle>(
        "procedure SetGameObjectTrackPointMovementModeByHandle(GOHandle: Integer; const MovementMode: String)",
        kObject),
    Row<&Pair<&CurrentIndex>::My>("function GetGameObjectMyTrackPointCurrentPointIndex(): Integer"),
    Row<&Pair<&CurrentIndex>::ByHandle>(
        "function GetGameObjectTrackPointCurrentPointIndexByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Pair<&SetCurrentIndex>::My>(
        "procedure SetGameObjectMyTrackPointCurrentPointIndex(CurrentPointIndex: Integer)"),
    Row<&Pair<&SetCurrentIndex>::ByHandle>(
        "procedure SetGameObjectTrackPointCurrentPointIndexByHandle(GOHandle: Integer; CurrentPointIndex: Integer)",
        kObject),
    Row<&Pair<&StartIndex>::My>("function GetGameObjectMyTrackPointStartPointIndex(): Integer"),
    Row<&Pair<&StartIndex>::ByHandle>(
        "function GetGameObjectTrackPointStartPointIndexByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Pair<&EndIndex>::My>("function GetGameObjectMyTrackPointEndPointIndex(): Integer"),
    Row<&Pair<&EndIndex>::ByHandle>("function GetGameObjectTrackPointEndPointIndexByHandle(GOHandle: Integer): Integer",
                                    kObject),
    Row<&Pair<&MoveAnimation>::My>("function GetGameObjectMyTrackPointAnimationNameMove(): String"),
    Row<&Pair<&MoveAnimation>::ByHandle>(
        "function GetGameObjectTrackPointAnimationNameMoveByHandle(GOHandle: Integer): String", kObject),
    Row<&Pair<&StandAnimation>::My>("function GetGameObjectMyTrackPointAnimationNameStand(): String"),
    Row<&Pair<&StandAnimation>::ByHandle>(
        "function GetGameObjectTrackPointAnimationNameStandByHandle(GOHandle: Integer): String", kObject),
    Row<&Pair<&SetAnimationNames>::My>("procedure SetGameObjectMyTrackPointAnimationNames(const AnimationNameMove: "
                                       "String; const AnimationNameStand: String)"),
    Row<&Pair<&SetAnimationNames>::ByHandle>("procedure SetGameObjectTrackPointAnimationNamesByHandle(GOHandle: "
                                             "Integer; const AnimationNameMove: String; const AnimationNameStand: "
                                             "String)",
                                             kObject),
    Row<&Pair<&UsesCycles>::My>("function GetGameObjectMyTrackPointUseAnimationCycles(): Boolean"),
    Row<&Pair<&UsesCycles>::ByHandle>(
        "function GetGameObjectTrackPointUseAnimationCyclesByHandle(GOHandle: Integer): Boolean", kObject),
    Row<&Pair<&SetUsesCycles>::My>(
        "procedure SetGameObjectMyTrackPointUseAnimationCycles(UseAnimationCycles: Boolean)"),
    Row<&Pair<&SetUsesCycles>::ByHandle>(
        "procedure SetGameObjectTrackPointUseAnimationCyclesByHandle(GOHandle: Integer; UseAnimationCycles: Boolean)",
        kObject),
    Row<&OnePair<&RaycastArrow>::ByHandle>("function GetGameObjectTrackPointRaycastArrow(GOHandle: Integer): Boolean",
                                           kTrue),
    Row<&Pair<&SetRaycastArrow>::ByHandle>(
        "procedure SetGameObjectTrackPointRaycastArrow(GOHandle: Integer; aRaycast: Boolean)", kObject),
    // Point list
    Row<&Pair<&AddPoint>::My>("procedure GameObjectMyTrackPointAdd(X: Float; Y: Float; Z: Float)"),
    Row<&Pair<&AddPoint>::ByHandle>(
        "procedure GameObjectTrackPointAddByHandle(GOHandle: Integer; X: Float; Y: Float; Z: Float)", kObject),
    Row<&Pair<&ClearPoints>::My>("procedure GameObjectMyTrackPointClear()"),
    Row<&Pair<&ClearPoints>::ByHandle>("procedure GameObjectTrackPointClearByHandle(GOHandle: Integer)", kObject),
    // Steps and tolerances
    Row<&Pair<&MoveStepInterval>::My>("function GetGameObjectMyTrackPointMoveStepInterval(): Integer"),
    Row<&Pair<&MoveStepInterval>::ByHandle>(
        "function GetGameObjectTrackPointMoveStepIntervalByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Pair<&SetMoveStepInterval>::My>(
        "procedure SetGameObjectMyTrackPointMoveStepInterval(MoveStepInterval: Integer)"),
    Row<&Pair<&SetMoveStepInterval>::ByHandle>(
        "procedure SetGameObjectTrackPointMoveStepIntervalByHandle(GOHandle: Integer; MoveStepInterval: Integer)",
        kObject),
    Row<&Pair<&MoveStep>::My>("function GetGameObjectMyTrackPointMoveStep(): Float"),
    Row<&Pair<&MoveStep>::ByHandle>("function GetGameObjectTrackPointMoveStepByHandle(GOHandle: Integer): Float",
                                    kObject),
    Row<&Pair<&SetMoveStep>::My>("procedure SetGameObjectMyTrackPointMoveStep(MoveStep: Float)"),
    Row<&Pair<&SetMoveStep>::ByHandle>(
        "procedure SetGameObjectTrackPointMoveStepByHandle(GOHandle: Integer; MoveStep: Float)", kObject),
    Row<&Pair<&TurnStepInterval>::My>("function GetGameObjectMyTrackPointTurnStepInterval(): Integer"),
    Row<&Pair<&TurnStepInterval>::ByHandle>(
        "function GetGameObjectTrackPointTurnStepIntervalByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Pair<&SetTurnStepInterval>::My>(
        "procedure SetGameObjectMyTrackPointTurnStepInterval(TurnStepInterval: Integer)"),
    Row<&Pair<&SetTurnStepInterval>::ByHandle>(
        "procedure SetGameObjectTrackPointTurnStepIntervalByHandle(GOHandle: Integer; TurnStepInterval: Integer)",
        kObject),
    Row<&Pair<&TurnStep>::My>("function GetGameObjectMyTrackPointTurnStep(): Float"),
    Row<&Pair<&TurnStep>::ByHandle>("function GetGameObjectTrackPointTurnStepByHandle(GOHandle: Integer): Float",
                                    kObject),
    Row<&Pair<&SetTurnStep>::My>("procedure SetGameObjectMyTrackPointTurnStep(TurnStep: Float)"),
    Row<&Pair<&SetTurnStep>::ByHandle>(
        "procedure SetGameObjectTrackPointTurnStepByHandle(GOHandle: Integer; TurnStep: Float)", kObject),
    Row<&OnePair<&EpsilonDistance>::My>("function GetGameObjectMyEpsilonDistance(): Float"),
    Row<&OnePair<&EpsilonDistance>::ByHandle>("function GetGameObjectEpsilonDistanceByHandle(GOHandle: Integer): Float",
                                              kOne),
    Row<&Pair<&SetEpsilonDistance>::My>("procedure SetGameObjectMyEpsilonDistance(EpsilonDistance: Float)"),
    Row<&Pair<&SetEpsilonDistance>::ByHandle>(
        "procedure SetGameObjectEpsilonDistanceByHandle(GOHandle: Integer; EpsilonDistance: Float)", kObject),
    Row<&OnePair<&EpsilonAngle>::My>("function GetGameObjectMyEpsilonAngle(): Float"),
    Row<&OnePair<&EpsilonAngle>::ByHandle>("function GetGameObjectEpsilonAngleByHandle(GOHandle: Integer): Float",
                                           kOne),
    Row<&Pair<&SetEpsilonAngle>::My>("procedure SetGameObjectMyEpsilonAngle(EpsilonAngle: Float)"),
    Row<&Pair<&SetEpsilonAngle>::ByHandle>(
        "procedure SetGameObjectEpsilonAngleByHandle(GOHandle: Integer; EpsilonAngle: Float)", kObject),
    // Following
    Row<&Pair<&SetFollowAutoMovement>::ByHandle>(
        "procedure SetGameObjectTrackPointFollowAutoMovement(GOHandle: Integer; bAuto: Boolean)", kObject),
    Row<&Pair<&SetFollowValue<&TXMovingTrackPoint::FollowMinMoveStep>>::ByHandle>(
        "procedure SetGameObjectTrackPointFollowMinMoveStep(GOHandle: Integer; min: Float)", kObject),
    Row<&Pair<&SetFollowValue<&TXMovingTrackPoint::FollowMaxMoveStep>>::ByHandle>(
        "procedure SetGameObjectTrackPointFollowMaxMoveStep(GOHandle: Integer; max: Float)", kObject),
    Row<&Pair<&SetFollowValue<&TXMovingTrackPoint::FollowMinTurnStep>>::ByHandle>(
        "procedure SetGameObjectTrackPointFollowMinTurnStep(GOHandle: Integer; min: Float)", kObject),
    Row<&Pair<&SetFollowValue<&TXMovingTrackPoint::FollowMaxTurnStep>>::ByHandle>(
        "procedure SetGameObjectTrackPointFollowMaxTurnStep(GOHandle: Integer; max: Float)", kObject),
    Row<&Pair<&SetFollowValue<&TXMovingTrackPoint::FollowMoveMaxRange>>::ByHandle>(
        "procedure SetGameObjectTrackPointFollowMoveMaxRange(GOHandle: Integer; range: Float)", kObject),
    Row<&Pair<&SetFollowAnimMove>::ByHandle>(
        "procedure SetGameObjectTrackPointFollowAnimMove(GOHandle: Integer; const s: String)", kObject),
    Row<&Pair<&SetFollowAnimStand>::ByHandle>(
        "procedure SetGameObjectTrackPointFollowAnimStand(GOHandle: Integer; const s: String)", kObject),
    Row<&Pair<&AddFollowPoint>::ByHandle>(
        "procedure GameObjectTrackPointAddFollowPointByHandle(GOHandle: Integer; x, y, z: Float)", kObject),
    Row<&Pair<&ClearFollowPoints>::ByHandle>(
        "procedure GameObjectTrackPointClearFollowPointsByHandle(GOHandle: Integer)", kObject),
    Row<&Pair<&SetFlagmanIndex>::ByHandle>(
        "procedure SetGameObjectTrackPointFollowTheFlagmanByHandle(GOHandle: Integer; aIndex: Integer)", kObject),
    Row<&MinusOnePair<&FlagmanIndex>::ByHandle>(
        "function GetGameObjectTrackPointFollowTheFlagmanPointIndexByHandle(GOHandle: Integer): Integer", kMinusOne),
});

// The edits by index form a table of their own because they start from a different place in the
// order, TrackListEx. Only inserting has a My form; replacing and deleting are offered by handle
// alone.
const auto kExRows = Places<go_order::TrackListEx + 1>({
    Row<&Pair<&InsertPoint>::My>("procedure GameObjectMyTrackPointInsert(Ind: Integer; X: Float; Y: Float; Z: Float)"),
    Row<&Pair<&InsertPoint>::ByHandle>(
        "procedure GameObjectTrackPointInsertByHandle(GOHandle: Integer; Ind: Integer; X: Float; Y: Float; Z: Float)",
        kObject),
    Row<&Pair<&ReplacePoint>::ByHandle>(
        "procedure GameObjectTrackPointSetByHandle(GOHandle: Integer; Ind: Integer; X: Float; Y: Float; Z: Float)",
        kObject),
    Row<&Pair<&DeletePoint>::ByHandle>("procedure GameObjectTrackPointDeleteByHandle(GOHandle: Integer; Ind: Integer)",
                                       kObject),
});
// Counts both tables together, 66 rows and 4 rows, so a row added or dropped in either stops the
// build until the total is changed. It checks the number only: a wrong declaration or a body tied
// to the wrong name still passes.
static_assert(std::size(kRows) + std::size(kExRows) == 70,
              "the track topic has 34 list and mode members, 24 of steps and tolerances and 12 of following");

}  // namespace
}  // namespace objects_tracks

// The tables sit in an unnamed namespace, so other code reaches them only through these two
// functions. They are handed out separately because each table has its own starting place.
TApiTable GameObjectTrackRows() { return objects_tracks::kRows; }
TApiTable GameObjectTrackExRows() { return objects_tracks::kExRows; }

}  // namespace engine::scriptapi
