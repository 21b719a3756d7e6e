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

namespace {

using K = THandleKind;
using O = GameObjectOwner;

// ---------------------------------------------------------------------------
// The track

// Runs a getter on the held track, a setter on the own one; the fallback
// when there is none.
template <class R, class F>
R OnHeld(TXGameObject& o, F&& body, R fallback = R{}) {
  TXMovingTrackPoint* track = HeldTrack(o);
  return track ? body(*track) : fallback;
}
template <class F>
void OnOwn(TXGameObject& o, F&& body) {
  if (TXMovingTrackPoint* track = OwnTrack(o)) body(*track);
}

// ---------------------------------------------------------------------------
// Mode, index and names

TXMovementMode ModeInEffect(TXGameObject* o) {
  TXMovingTrackPoint* track = o ? HeldTrack(*o) : nullptr;
  return track ? track->GetMovementMode() : TXMovementMode::mmNone;
}
// "mmNone" also when there is no object.
void ModeName(TScriptString* result, TXGameObject* o) {
  Text(result, [&] { return MovementModeToName(ModeInEffect(o)); });
}
void MyModeName(TScriptString* result) { ModeName(result, MyGameObject()); }
void ModeNameByHandle(TScriptString* result, int32_t handle) { ModeName(result, CheckGameObjectHandle(handle)); }
int32_t ModeNumber(TXGameObject& o) { return int32_t(ModeInEffect(&o)); }
// Value names without regard to letter case; an unknown one is mmNone.
void SetMode(TXGameObject& o, TScriptStringRef name) {
  TXMovementMode mode = TXMovementMode::mmNone;
  for (int32_t i = 0; i <= int32_t(TXMovementMode::mmDoTrackPosition); ++i)
    if (SameText(MovementModeToName(TXMovementMode(i)), name.view())) mode = TXMovementMode(i);
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.SetMovementMode(mode); });
}

int32_t CurrentIndex(TXGameObject& o) {
  return OnHeld<int32_t>(o, [](TXMovingTrackPoint& t) { return t.CurrentPointIndex; });
}
void SetCurrentIndex(TXGameObject& o, int32_t index) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.SetCurrentPointIndex(index); });
}
int32_t StartIndex(TXGameObject&) { return 0; }
int32_t EndIndex(TXGameObject& o) {
  return OnHeld<int32_t>(o, [](TXMovingTrackPoint& t) { return t.GetEndPointIndex(); });
}
std::string MoveAnimation(TXGameObject& o) {
  return OnHeld<std::string>(o, [](TXMovingTrackPoint& t) { return t.AnimationNameMove; });
}
std::string StandAnimation(TXGameObject& o) {
  return OnHeld<std::string>(o, [](TXMovingTrackPoint& t) { return t.AnimationNameStand; });
}
void SetAnimationNames(TXGameObject& o, TScriptStringRef move, TScriptStringRef stand) {
  OnOwn(o, [&](TXMovingTrackPoint& t) {
    t.AnimationNameMove = move.str();
    t.AnimationNameStand = stand.str();
  });
}

bool HasOption(TXGameObject& o, uint8_t bit) {
  return OnHeld<bool>(o, [&](TXMovingTrackPoint& t) { return (t.Options & bit) != 0; });
}
void SetOption(TXGameObject& o, uint8_t bit, bool value) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.Options = value ? uint8_t(t.Options | bit) : uint8_t(t.Options & ~bit); });
}
bool UsesCycles(TXGameObject& o) { return HasOption(o, TXMovingTrackPoint::UseAnimationCyclesBit); }
void SetUsesCycles(TXGameObject& o, int32_t value) {
  SetOption(o, TXMovingTrackPoint::UseAnimationCyclesBit, ArgBool(value));
}
// Stored inverted: the bit says ray casts are off.
bool RaycastArrow(TXGameObject& o) {
  return OnHeld<bool>(
      o, [](TXMovingTrackPoint& t) { return (t.Options & TXMovingTrackPoint::NoArrowRaycastBit) == 0; }, true);
}
void SetRaycastArrow(TXGameObject& o, int32_t value) {
  SetOption(o, TXMovingTrackPoint::NoArrowRaycastBit, !ArgBool(value));
}

// ---------------------------------------------------------------------------
// Point list: every edit updates the target.

void AddPoint(TXGameObject& o, float x, float y, float z) {
  OnOwn(o, [&](TXMovingTrackPoint& t) {
    t.AddPoint({x, y, z});
    t.UpdateTargetPosition();
  });
}
// Inserting takes 0 .. count, deleting and replacing 0 .. count - 1; other
// indices change nothing.
void InsertPoint(TXGameObject& o, int32_t index, float x, float y, float z) {
  OnOwn(o, [&](TXMovingTrackPoint& t) {
    if (index < 0 || index > t.GetPointCount()) return;
    t.InsertPoint(index, {x, y, z});
    t.UpdateTargetPosition();
  });
}
void ReplacePoint(TXGameObject& o, int32_t index, float x, float y, float z) {
  OnOwn(o, [&](TXMovingTrackPoint& t) {
    if (index >= 0 && index < t.GetPointCount()) t.SetPoint(index, {x, y, z});
    t.UpdateTargetPosition();
  });
}
void DeletePoint(TXGameObject& o, int32_t index) {
  OnOwn(o, [&](TXMovingTrackPoint& t) {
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
void SetTurnStepInterval(TXGameObject& o, int32_t ms) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.TurnStepInterval = ms; });
}
float TurnStep(TXGameObject& o) {
  return OnHeld<float>(o, [](TXMovingTrackPoint& t) { return t.TurnStep; });
}
void SetTurnStep(TXGameObject& o, float step) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.TurnStep = step; });
}
float EpsilonDistance(TXGameObject& o) {
  return OnHeld<float>(
      o, [](TXMovingTrackPoint& t) { return t.EpsilonDistance; }, 1.0f);
}
void SetEpsilonDistance(TXGameObject& o, float value) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.EpsilonDistance = value; });
}
float EpsilonAngle(TXGameObject& o) {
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
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.*Field = value; });
}
void SetFollowAutoMovement(TXGameObject& o, int32_t value) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.FollowAutoMovement = ArgBool(value); });
}
void SetFollowAnimMove(TXGameObject& o, TScriptStringRef name) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.FollowAnimMove = name.str(); });
}
void SetFollowAnimStand(TXGameObject& o, TScriptStringRef name) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.FollowAnimStand = name.str(); });
}
void AddFollowPoint(TXGameObject& o, float x, float y, float z) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.AddFollowPoint({x, y, z}); });
}
void ClearFollowPoints(TXGameObject& o) {
  OnOwn(o, [](TXMovingTrackPoint& t) { t.ClearFollowPoints(); });
}
// A negative index follows none.
void SetFlagmanIndex(TXGameObject& o, int32_t index) {
  OnOwn(o, [&](TXMovingTrackPoint& t) { t.FlagmanIndex = index < 0 ? -1 : index; });
}
int32_t FlagmanIndex(TXGameObject& o) {
  return OnHeld<int32_t>(
      o, [](TXMovingTrackPoint& t) { return t.FlagmanIndex; }, -1);
}

// ---------------------------------------------------------------------------
// Rows

template <int16_t N>
constexpr int16_t At = go_order::TrackList + N;
template <int16_t N>
constexpr int16_t Ex = go_order::TrackListEx + N;
template <int16_t N>
constexpr int16_t Step = go_order::TrackSteps + N;

const TApiFailure kObject = HandleArg(K::GameObject);
const TApiFailure kTrue = HandleArg(K::GameObject, 1, TVarsOnFailure::Left);
const TApiFailure kOne = kTrue;

template <auto Body>
using Pair = Twins<O, Body>;
// The tolerances read 1.0 and the raycast flag True without an object.
template <auto Body>
using OnePair = Twins<O, Body, 1>;
// The flagman's index reads -1 without an object.
template <auto Body>
using MinusOnePair = Twins<O, Body, -1>;
const TApiFailure kMinusOne = HandleArg(K::GameObject, -1, TVarsOnFailure::Left);

const TApiRow kRows[] = {
    // Mode, index and names
    Row<&MyModeName>(At<1>, "function GetGameObjectMyTrackPointMovementMode(): String"),
    Row<&ModeNameByHandle>(At<2>, "function GetGameObjectTrackPointMovementModeByHandle(GOHandle: Integer): String",
                           HandleArgText(K::GameObject, "mmNone")),
    Row<&Pair<&ModeNumber>::My>(At<3>, "function GetGameObjectMyTrackPointMovementModeInt(): Integer"),
    Row<&Pair<&ModeNumber>::ByHandle>(
        At<4>, "function GetGameObjectTrackPointMovementModeIntByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Pair<&SetMode>::My>(At<5>, "procedure SetGameObjectMyTrackPointMovementMode(const MovementMode: String)"),
    Row<&Pair<&SetMode>::ByHandle>(
        At<6>, "procedure SetGameObjectTrackPointMovementModeByHandle(GOHandle: Integer; const MovementMode: String)",
        kObject),
    Row<&Pair<&CurrentIndex>::My>(At<7>, "function GetGameObjectMyTrackPointCurrentPointIndex(): Integer"),
    Row<&Pair<&CurrentIndex>::ByHandle>(
        At<8>, "function GetGameObjectTrackPointCurrentPointIndexByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Pair<&SetCurrentIndex>::My>(
        At<9>, "procedure SetGameObjectMyTrackPointCurrentPointIndex(CurrentPointIndex: Integer)"),
    Row<&Pair<&SetCurrentIndex>::ByHandle>(
        At<10>,
        "procedure SetGameObjectTrackPointCurrentPointIndexByHandle(GOHandle: Integer; CurrentPointIndex: Integer)",
        kObject),
    Row<&Pair<&StartIndex>::My>(At<11>, "function GetGameObjectMyTrackPointStartPointIndex(): Integer"),
    Row<&Pair<&StartIndex>::ByHandle>(
        At<12>, "function GetGameObjectTrackPointStartPointIndexByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Pair<&EndIndex>::My>(At<13>, "function GetGameObjectMyTrackPointEndPointIndex(): Integer"),
    Row<&Pair<&EndIndex>::ByHandle>(
        At<14>, "function GetGameObjectTrackPointEndPointIndexByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Pair<&MoveAnimation>::My>(At<15>, "function GetGameObjectMyTrackPointAnimationNameMove(): String"),
    Row<&Pair<&MoveAnimation>::ByHandle>(
        At<16>, "function GetGameObjectTrackPointAnimationNameMoveByHandle(GOHandle: Integer): String", kObject),
    Row<&Pair<&StandAnimation>::My>(At<17>, "function GetGameObjectMyTrackPointAnimationNameStand(): String"),
    Row<&Pair<&StandAnimation>::ByHandle>(
        At<18>, "function GetGameObjectTrackPointAnimationNameStandByHandle(GOHandle: Integer): String", kObject),
    Row<&Pair<&SetAnimationNames>::My>(At<19>,
                                       "procedure SetGameObjectMyTrackPointAnimationNames(const AnimationNameMove: "
                                       "String; const AnimationNameStand: String)"),
    Row<&Pair<&SetAnimationNames>::ByHandle>(At<20>,
                                             "procedure SetGameObjectTrackPointAnimationNamesByHandle(GOHandle: "
                                             "Integer; const AnimationNameMove: String; const AnimationNameStand: "
                                             "String)",
                                             kObject),
    Row<&Pair<&UsesCycles>::My>(At<21>, "function GetGameObjectMyTrackPointUseAnimationCycles(): Boolean"),
    Row<&Pair<&UsesCycles>::ByHandle>(
        At<22>, "function GetGameObjectTrackPointUseAnimationCyclesByHandle(GOHandle: Integer): Boolean", kObject),
    Row<&Pair<&SetUsesCycles>::My>(
        At<23>, "procedure SetGameObjectMyTrackPointUseAnimationCycles(UseAnimationCycles: Boolean)"),
    Row<&Pair<&SetUsesCycles>::ByHandle>(
        At<24>,
        "procedure SetGameObjectTrackPointUseAnimationCyclesByHandle(GOHandle: Integer; UseAnimationCycles: Boolean)",
        kObject),
    Row<&OnePair<&RaycastArrow>::ByHandle>(
        At<25>, "function GetGameObjectTrackPointRaycastArrow(GOHandle: Integer): Boolean", kTrue),
    Row<&Pair<&SetRaycastArrow>::ByHandle>(
        At<26>, "procedure SetGameObjectTrackPointRaycastArrow(GOHandle: Integer; aRaycast: Boolean)", kObject),
    // Point list
    Row<&Pair<&AddPoint>::My>(At<27>, "procedure GameObjectMyTrackPointAdd(X: Float; Y: Float; Z: Float)"),
    Row<&Pair<&AddPoint>::ByHandle>(
        At<28>, "procedure GameObjectTrackPointAddByHandle(GOHandle: Integer; X: Float; Y: Float; Z: Float)", kObject),
    Row<&Pair<&ClearPoints>::My>(At<29>, "procedure GameObjectMyTrackPointClear()"),
    Row<&Pair<&ClearPoints>::ByHandle>(At<30>, "procedure GameObjectTrackPointClearByHandle(GOHandle: Integer)",
                                       kObject),
    Row<&Pair<&InsertPoint>::My>(Ex<1>,
                                 "procedure GameObjectMyTrackPointInsert(Ind: Integer; X: Float; Y: Float; Z: Float)"),
    Row<&Pair<&InsertPoint>::ByHandle>(
        Ex<2>,
        "procedure GameObjectTrackPointInsertByHandle(GOHandle: Integer; Ind: Integer; X: Float; Y: Float; Z: Float)",
        kObject),
    Row<&Pair<&ReplacePoint>::ByHandle>(
        Ex<3>,
        "procedure GameObjectTrackPointSetByHandle(GOHandle: Integer; Ind: Integer; X: Float; Y: Float; Z: Float)",
        kObject),
    Row<&Pair<&DeletePoint>::ByHandle>(
        Ex<4>, "procedure GameObjectTrackPointDeleteByHandle(GOHandle: Integer; Ind: Integer)", kObject),
    // Steps and tolerances
    Row<&Pair<&MoveStepInterval>::My>(Step<1>, "function GetGameObjectMyTrackPointMoveStepInterval(): Integer"),
    Row<&Pair<&MoveStepInterval>::ByHandle>(
        Step<2>, "function GetGameObjectTrackPointMoveStepIntervalByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Pair<&SetMoveStepInterval>::My>(
        Step<3>, "procedure SetGameObjectMyTrackPointMoveStepInterval(MoveStepInterval: Integer)"),
    Row<&Pair<&SetMoveStepInterval>::ByHandle>(
        Step<4>,
        "procedure SetGameObjectTrackPointMoveStepIntervalByHandle(GOHandle: Integer; MoveStepInterval: Integer)",
        kObject),
    Row<&Pair<&MoveStep>::My>(Step<5>, "function GetGameObjectMyTrackPointMoveStep(): Float"),
    Row<&Pair<&MoveStep>::ByHandle>(
        Step<6>, "function GetGameObjectTrackPointMoveStepByHandle(GOHandle: Integer): Float", kObject),
    Row<&Pair<&SetMoveStep>::My>(Step<7>, "procedure SetGameObjectMyTrackPointMoveStep(MoveStep: Float)"),
    Row<&Pair<&SetMoveStep>::ByHandle>(
        Step<8>, "procedure SetGameObjectTrackPointMoveStepByHandle(GOHandle: Integer; MoveStep: Float)", kObject),
    Row<&Pair<&TurnStepInterval>::My>(Step<9>, "function GetGameObjectMyTrackPointTurnStepInterval(): Integer"),
    Row<&Pair<&TurnStepInterval>::ByHandle>(
        Step<10>, "function GetGameObjectTrackPointTurnStepIntervalByHandle(GOHandle: Integer): Integer", kObject),
    Row<&Pair<&SetTurnStepInterval>::My>(
        Step<11>, "procedure SetGameObjectMyTrackPointTurnStepInterval(TurnStepInterval: Integer)"),
    Row<&Pair<&SetTurnStepInterval>::ByHandle>(
        Step<12>,
        "procedure SetGameObjectTrackPointTurnStepIntervalByHandle(GOHandle: Integer; TurnStepInterval: Integer)",
        kObject),
    Row<&Pair<&TurnStep>::My>(Step<13>, "function GetGameObjectMyTrackPointTurnStep(): Float"),
    Row<&Pair<&TurnStep>::ByHandle>(
        Step<14>, "function GetGameObjectTrackPointTurnStepByHandle(GOHandle: Integer): Float", kObject),
    Row<&Pair<&SetTurnStep>::My>(Step<15>, "procedure SetGameObjectMyTrackPointTurnStep(TurnStep: Float)"),
    Row<&Pair<&SetTurnStep>::ByHandle>(
        Step<16>, "procedure SetGameObjectTrackPointTurnStepByHandle(GOHandle: Integer; TurnStep: Float)", kObject),
    Row<&OnePair<&EpsilonDistance>::My>(Step<17>, "function GetGameObjectMyEpsilonDistance(): Float"),
    Row<&OnePair<&EpsilonDistance>::ByHandle>(
        Step<18>, "function GetGameObjectEpsilonDistanceByHandle(GOHandle: Integer): Float", kOne),
    Row<&Pair<&SetEpsilonDistance>::My>(Step<19>, "procedure SetGameObjectMyEpsilonDistance(EpsilonDistance: Float)"),
    Row<&Pair<&SetEpsilonDistance>::ByHandle>(
        Step<20>, "procedure SetGameObjectEpsilonDistanceByHandle(GOHandle: Integer; EpsilonDistance: Float)", kObject),
    Row<&OnePair<&EpsilonAngle>::My>(Step<21>, "function GetGameObjectMyEpsilonAngle(): Float"),
    Row<&OnePair<&EpsilonAngle>::ByHandle>(
        Step<22>, "function GetGameObjectEpsilonAngleByHandle(GOHandle: Integer): Float", kOne),
    Row<&Pair<&SetEpsilonAngle>::My>(Step<23>, "procedure SetGameObjectMyEpsilonAngle(EpsilonAngle: Float)"),
    Row<&Pair<&SetEpsilonAngle>::ByHandle>(
        Step<24>, "procedure SetGameObjectEpsilonAngleByHandle(GOHandle: Integer; EpsilonAngle: Float)", kObject),
    // Following
    Row<&Pair<&SetFollowAutoMovement>::ByHandle>(
        Step<25>, "procedure SetGameObjectTrackPointFollowAutoMovement(GOHandle: Integer; bAuto: Boolean)", kObject),
    Row<&Pair<&SetFollowValue<&TXMovingTrackPoint::FollowMinMoveStep>>::ByHandle>(
        Step<26>, "procedure SetGameObjectTrackPointFollowMinMoveStep(GOHandle: Integer; min: Float)", kObject),
    Row<&Pair<&SetFollowValue<&TXMovingTrackPoint::FollowMaxMoveStep>>::ByHandle>(
        Step<27>, "procedure SetGameObjectTrackPointFollowMaxMoveStep(GOHandle: Integer; max: Float)", kObject),
    Row<&Pair<&SetFollowValue<&TXMovingTrackPoint::FollowMinTurnStep>>::ByHandle>(
        Step<28>, "procedure SetGameObjectTrackPointFollowMinTurnStep(GOHandle: Integer; min: Float)", kObject),
    Row<&Pair<&SetFollowValue<&TXMovingTrackPoint::FollowMaxTurnStep>>::ByHandle>(
        Step<29>, "procedure SetGameObjectTrackPointFollowMaxTurnStep(GOHandle: Integer; max: Float)", kObject),
    Row<&Pair<&SetFollowValue<&TXMovingTrackPoint::FollowMoveMaxRange>>::ByHandle>(
        Step<30>, "procedure SetGameObjectTrackPointFollowMoveMaxRange(GOHandle: Integer; range: Float)", kObject),
    Row<&Pair<&SetFollowAnimMove>::ByHandle>(
        Step<31>, "procedure SetGameObjectTrackPointFollowAnimMove(GOHandle: Integer; const s: String)", kObject),
    Row<&Pair<&SetFollowAnimStand>::ByHandle>(
        Step<32>, "procedure SetGameObjectTrackPointFollowAnimStand(GOHandle: Integer; const s: String)", kObject),
    Row<&Pair<&AddFollowPoint>::ByHandle>(
        Step<33>, "procedure GameObjectTrackPointAddFollowPointByHandle(GOHandle: Integer; x, y, z: Float)", kObject),
    Row<&Pair<&ClearFollowPoints>::ByHandle>(
        Step<34>, "procedure GameObjectTrackPointClearFollowPointsByHandle(GOHandle: Integer)", kObject),
    Row<&Pair<&SetFlagmanIndex>::ByHandle>(
        Step<35>, "procedure SetGameObjectTrackPointFollowTheFlagmanByHandle(GOHandle: Integer; aIndex: Integer)",
        kObject),
    Row<&MinusOnePair<&FlagmanIndex>::ByHandle>(
        Step<36>, "function GetGameObjectTrackPointFollowTheFlagmanPointIndexByHandle(GOHandle: Integer): Integer",
        kMinusOne),
};
static_assert(std::size(kRows) == 70,
              "the track topic has 34 list and mode members, 24 of steps and tolerances and 12 of following");

}  // namespace

TApiTable GameObjectTrackRows() { return kRows; }

}  // namespace engine::scriptapi
