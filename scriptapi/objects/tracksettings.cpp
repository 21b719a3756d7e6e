// The rest of a game object's track from scripts: points read by index,
// segment directions, the reached-point tests, the states the track runs,
// the extra point, presets by name, and the arrow and alignment options.
// As with the list and mode, setters first give the object its own track.
//
// Sections: the track | points and directions | states and options |
// presets | rows
#include "content/animations/animation.h"
#include "content/animations/trackpointpresets.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobjectsite.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/objects/objects.h"

namespace engine::scriptapi {

namespace objects_tracksettings {
namespace {

// Getters go through here and most setters through WriteTrack. HeldTrack only looks the track up,
// so a read doesn't give the object a track of its own. Without a track the body isn't run and the
// caller gets the fallback, which by default is R{}: 0, false or an empty string. R is named at
// each call because it can't be deduced from the body, and the result is converted to it.
template <class R, class F>
R ReadTrack(TXGameObject& o, F&& body, R fallback = R{}) {
  TXMovingTrackPoint* track = HeldTrack(o);
  // The body takes a reference, so the null test has to stay in front of the call.
  return track ? R(body(*track)) : fallback;
}
// OwnTrack may answer null, in which case the write is dropped without a word to the script. The
// body runs before WriteTrack returns and isn't kept, which is why the setters below can capture
// their arguments by reference.
template <class F>
void WriteTrack(TXGameObject& o, F&& body) {
  if (TXMovingTrackPoint* track = OwnTrack(o)) body(*track);
}

// ---------------------------------------------------------------------------
// Points and directions

int32_t PointCount(TXGameObject& o) {
  // An object without a track counts 0 points, so a script loop from 0 to the count minus one
  // simply doesn't run.
  return ReadTrack<int32_t>(o, [](TXMovingTrackPoint& t) { return t.GetPointCount(); });
}
// The var parameters stay as they are for an index outside the points.
void PointByIndex(TXGameObject& o, int32_t index, float* x, float* y, float* z) {
  TXMovingTrackPoint* t = HeldTrack(o);
  // With 5 points, indexes 0 to 4 pass, while -1 and 5 leave at once. The count is asked only
  // after the track is known to exist.
  if (!t || index < 0 || index >= t->GetPointCount()) return;
  // The point is taken once into a local, so the three coordinates belong to the same point.
  const TVec3f p = t->GetPoint(index);
  if (x) *x = p.x;
  if (y) *y = p.y;
  if (z) *z = p.z;
}
// The fallback (1, 0, 0) is for an object without a track: X then reads 1 and Y and Z read 0, a
// usable unit vector rather than a zero one. The case of no object at all is dealt with by the
// rows, through kOne and kObject.
TVec3f CurrentDirection(TXGameObject& o) {
  return ReadTrack<TVec3f>(o, [](TXMovingTrackPoint& t) { return t.GetCurrentSegmentDirection(); }, {1, 0, 0});
}
// Scripts get a direction one axis at a time, and each of the three calls asks the track afresh.
// If the track moves on between the calls, the parts may come from different segments.
float CurrentDirectionX(TXGameObject& o) { return CurrentDirection(o).x; }
float CurrentDirectionY(TXGameObject& o) { return CurrentDirection(o).y; }
float CurrentDirectionZ(TXGameObject& o) { return CurrentDirection(o).z; }
// Has the same fallback as CurrentDirection, which covers only a missing track. The index is
// handed to the track as it came.
TVec3f IndexDirection(TXGameObject& o, int32_t index) {
  return ReadTrack<TVec3f>(o, [&](TXMovingTrackPoint& t) { return t.GetSegmentDirection(index); }, {1, 0, 0});
}
float IndexDirectionX(TXGameObject& o, int32_t index) { return IndexDirection(o, index).x; }
float IndexDirectionY(TXGameObject& o, int32_t index) { return IndexDirection(o, index).y; }
float IndexDirectionZ(TXGameObject& o, int32_t index) { return IndexDirection(o, index).z; }
// Only while the track moves the object.
float DistanceToEnd(TXGameObject& o) {
  // A result of 0 has several meanings: no track, a track that isn't moving, or no distance left.
  // A script that wants to know about arrival should ask AtEnd instead of comparing this with 0.
  return ReadTrack<float>(o, [](TXMovingTrackPoint& t) { return t.IsMoving() ? t.MoveDistanceToEnd : 0.0f; });
}
// Follows the rule of DistanceToEnd: the stored distance is read only while the track is moving,
// so a value left from an earlier move isn't reported.
float DistanceToAlign(TXGameObject& o) {
  return ReadTrack<float>(o, [](TXMovingTrackPoint& t) { return t.IsMoving() ? t.MoveDistanceToAlign : 0.0f; });
}
// This test and the three after it ask the track itself and keep nothing here. Without a track
// they answer false, so false doesn't prove that a track exists and is still under way.
bool AtEnd(TXGameObject& o) {
  return ReadTrack<bool>(o, [](TXMovingTrackPoint& t) { return t.IsEndPointReached(); });
}
bool AtGreen(TXGameObject& o) {
  return ReadTrack<bool>(o, [](TXMovingTrackPoint& t) { return t.IsGreenPointReached(); });
}
bool AtStart(TXGameObject& o) {
  return ReadTrack<bool>(o, [](TXMovingTrackPoint& t) { return t.IsStartPointReached(); });
}
bool ObservationEnd(TXGameObject& o) {
  return ReadTrack<bool>(o, [](TXMovingTrackPoint& t) { return t.IsObservationRotatingEnd(); });
}

// ---------------------------------------------------------------------------
// States and options

std::string CollectingState(TXGameObject& o) {
  // This state is read and written through methods of the track, while the extra point and preset
  // switch states below are plain fields. Keep to the methods here, so that whatever the track
  // does in them still happens.
  return ReadTrack<std::string>(o, [](TXMovingTrackPoint& t) { return t.OnStateCollectingPointReached(); });
}
void SetCollectingState(TXGameObject& o, TScriptStringRef state) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) { t.SetOnStateCollectingPointReached(state.str()); });
}
// An empty string comes back both when no state is set and when the object has no track.
std::string ExtPointState(TXGameObject& o) {
  return ReadTrack<std::string>(o, [](TXMovingTrackPoint& t) { return t.OnStateExtPointReached; });
}
// Only stores the name. Whether such a state exists isn't checked here, so a misspelt name is
// accepted and can be read back.
void SetExtPointState(TXGameObject& o, TScriptStringRef state) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) { t.OnStateExtPointReached = state.str(); });
}
std::string PresetSwitchState(TXGameObject& o) {
  return ReadTrack<std::string>(o, [](TXMovingTrackPoint& t) { return t.OnStatePresetSwitchReached; });
}
void SetPresetSwitchState(TXGameObject& o, TScriptStringRef state) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) { t.OnStatePresetSwitchReached = state.str(); });
}
std::string FeedbackAnimation(TXGameObject& o) {
  return ReadTrack<std::string>(o, [](TXMovingTrackPoint& t) { return t.PresetFBAnimation; });
}
// The name is stored without looking the animation up, so the order in which a script sets this
// and the preset doesn't matter to this call.
void SetFeedbackAnimation(TXGameObject& o, TScriptStringRef name) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) { t.PresetFBAnimation = name.str(); });
}
bool ExtPointEnabled(TXGameObject& o) {
  return ReadTrack<bool>(o, [](TXMovingTrackPoint& t) { return t.ExtPointEnabled; });
}
// Script Booleans arrive as int32_t and ArgBool turns them into bool. The write uses the track's
// setter although the getter reads the field directly; assigning the field would bypass the
// setter.
void SetExtPointEnabled(TXGameObject& o, int32_t value) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) { t.SetExtPointEnabled(ArgBool(value)); });
}
// Answers the stored point whether or not it is enabled; ExtPointEnabled tells that apart. Without
// a track the var parameters keep what the script had in them, and a null pointer skips just its
// own coordinate.
void ExtPoint(TXGameObject& o, float* x, float* y, float* z) {
  TXMovingTrackPoint* t = HeldTrack(o);
  if (!t) return;
  if (x) *x = t->ExtPoint.x;
  if (y) *y = t->ExtPoint.y;
  if (z) *z = t->ExtPoint.z;
}
// Sets the coordinates and leaves the enabling to SetExtPointEnabled, so a script that wants the
// point in use makes both calls.
void SetExtPoint(TXGameObject& o, float x, float y, float z) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) { t.SetExtPoint({x, y, z}); });
}
// The factor is stored as given, with no limit applied here, and zero or negative values pass
// through too.
void SetArrowSpeedFactor(TXGameObject& o, float factor) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) { t.ArrowSpeedFactor = factor; });
}
bool AutoChangeDirection(TXGameObject& o) {
  return ReadTrack<bool>(o, [](TXMovingTrackPoint& t) { return t.AutoChangeDirection; });
}
// Declared as a function: it answers the value now set.
bool SetAutoChangeDirection(TXGameObject& o, int32_t value) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) { t.AutoChangeDirection = ArgBool(value); });
  // The value is read back from the track, not echoed from the argument. If the object could get
  // no track, the write was dropped and the script sees false even after passing true.
  return AutoChangeDirection(o);
}
bool AlignmentToFlagman(TXGameObject& o) {
  return ReadTrack<bool>(o, [](TXMovingTrackPoint& t) { return t.AlignmentToFlagman; });
}
// Like the other option setters it may give the object its own track, even when the value written
// equals the one already in force.
void SetAlignmentToFlagman(TXGameObject& o, int32_t value) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) { t.AlignmentToFlagman = ArgBool(value); });
}
bool CorrectInterval(TXGameObject& o) {
  return ReadTrack<bool>(o, [](TXMovingTrackPoint& t) { return t.CorrectInterval; });
}
void SetCorrectInterval(TXGameObject& o, int32_t value) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) { t.CorrectInterval = ArgBool(value); });
}
void FromParent(TXGameObject& o) {
  // A world object and an object without a parent have nothing to copy from, so for them the call
  // does nothing. The copying is left to the object, without passing through WriteTrack.
  if (!o.IsWorldObject() && o.GetParentObject()) o.AssignTrackPointFromParent();
}

// ---------------------------------------------------------------------------
// Presets: by name in the track-point library of the objects' site.

TXTrackPointPreset* PresetNamed(std::string_view name) {
  // Each link from the site to the library may be missing, and a null at one of them carries
  // through to the end. An empty name is turned away before FindPreset, so it gives null just as a
  // missing library does. The callers read null as no preset, which is how a script clears one by
  // passing an empty string.
  IXGameObjectSite* site = GameObjectSite();
  TXAnimationsLibrary* animations = site ? site->AnimationsLibrary() : nullptr;
  TXTrackPointLibrary* library = animations ? animations->TrackPointLibrary : nullptr;
  return library && !name.empty() ? library->FindPreset(name) : nullptr;
}
// The empty string stands for no track as well as for a track without a preset. The pointer is
// tested first because a track may run without one.
std::string CurrentPreset(TXGameObject& o) {
  return ReadTrack<std::string>(
      o, [](TXMovingTrackPoint& t) { return t.CurrentPreset ? t.CurrentPreset->Name : std::string(); });
}
// Names the preset that waits to take over. It is empty when nothing waits, which includes a
// preset that SetNewPreset made current at once.
std::string NewPreset(TXGameObject& o) {
  return ReadTrack<std::string>(o,
                                [](TXMovingTrackPoint& t) { return t.NewPreset ? t.NewPreset->Name : std::string(); });
}
// The new preset becomes current; the place in the steps is kept when it
// has that many, else the first.
void MakeCurrent(TXMovingTrackPoint& t, TXTrackPointPreset* preset) {
  // Setting the preset that is already current must not disturb the move, so its step index stays
  // untouched.
  if (preset == t.CurrentPreset) return;
  // At step index 4, a preset of 6 steps goes on from 4, while one of 3 steps starts again at 0,
  // because 4 >= 3 would point past its last step. The null test on preset also guards the
  // MoveInfoCount call.
  if (t.CurrentPreset && preset && t.CurrentMoveInfoIndex >= preset->MoveInfoCount()) t.CurrentMoveInfoIndex = 0;
  t.CurrentPreset = preset;
}
void SetCurrentPreset(TXGameObject& o, TScriptStringRef name) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) {
    // A preset that was still waiting is dropped first, so that it can't replace the one set here
    // later. This happens even when the named preset is already current and MakeCurrent leaves
    // early.
    t.NewPreset = nullptr;
    // An empty name, or one the library doesn't know, gives null here and leaves the track without
    // a preset.
    MakeCurrent(t, PresetNamed(name.view()));
  });
}
void SetNewPreset(TXGameObject& o, TScriptStringRef name) {
  WriteTrack(o, [&](TXMovingTrackPoint& t) {
    TXTrackPointPreset* preset = PresetNamed(name.view());
    if (preset == t.CurrentPreset) return;
    // An empty or unknown name only cancels the waiting preset and lets the current one run on,
    // unlike SetCurrentPreset. A real preset waits when the track is moving under a current one
    // with a phase other than 0: with A current and phase 2, B goes to NewPreset and A stays. With
    // phase 0, or a track at rest, B becomes current at once.
    if (!preset || (t.CurrentPreset && t.IsMoving() && t.PresetPhase != 0))
      t.NewPreset = preset;
    else
      MakeCurrent(t, preset);
  });
}
void PresetForceUpdate(TXGameObject& o) {
  WriteTrack(o, [](TXMovingTrackPoint& t) {
    // Applies the current preset again to the track. Setting it by name wouldn't do, since
    // MakeCurrent returns when the preset hasn't changed.
    if (t.CurrentPreset) t.ApplyPreset(t.CurrentPreset);
  });
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);
// The X rows answer 1 for a missing object, which matches the (1, 0, 0) given for a missing track.
// Scripts thus read the same direction in both cases; change the two together.
const TApiFailure kOne = HandleArg(THandleKind::GameObject, 1, TVarsOnFailure::Left);

// One body serves two script functions: ByHandle finds the object from the handle argument, My
// takes the script's own object. The bodies therefore start from a valid object reference and
// needn't test it.
template <auto Body>
using Pair = Twins<GameObjectOwner, Body>;
// The X of a direction reads 1.0 without an object.
template <auto Body>
using XPair = Twins<GameObjectOwner, Body, 1>;

// The declared parameters have to agree with those of the body: a var Float is a float pointer, a
// Boolean argument an int32_t, a String argument a TScriptStringRef. Many bodies are offered by
// handle only, so a missing My row isn't an oversight to fill by pattern. X rows need XPair and
// kOne together, or the two failure values would differ.
const auto kRows = Places<go_order::TrackSettings + 1>({
    Row<&Pair<&PointCount>::ByHandle>("function GetGameObjectTrackPointCountByHandle(GOHandle: Integer): Integer",
                                      kObject),
    Row<&Pair<&PointCount>::My>("function GetGameObjectMyTrackPointCount(): Integer"),
    Row<&Pair<&PointByIndex>::ByHandle>("procedure GetGameObjectTrackPointCoordsByIndexByHandle(GOHandle: Integer; "
                                        "Index: Integer; var X: Float; var Y: Float; var Z: Float)",
                                        kObject),
    Row<&Pair<&PointByIndex>::My>(
        "procedure GetGameObjectMyTrackPointCoordsByIndex(Index: Integer; var X: Float; var Y: Float; var Z: Float)"),
    Row<&XPair<&CurrentDirectionX>::ByHandle>(
        "function GetGameObjectTrackPointCurrentPointDirectionXByHandle(GOHandle: Integer): Float", kOne),
    Row<&Pair<&CurrentDirectionY>::ByHandle>(
        "function GetGameObjectTrackPointCurrentPointDirectionYByHandle(GOHandle: Integer): Float", kObject),
    Row<&Pair<&CurrentDirectionZ>::ByHandle>(
        "function GetGameObjectTrackPointCurrentPointDirectionZByHandle(GOHandle: Integer): Float", kObject),
    Row<&XPair<&IndexDirectionX>::ByHandle>(
        "function GetGameObjectTrackPointIndexDirectionXByHandle(GOHandle: Integer; Index: Integer): Float", kOne),
    Row<&Pair<&IndexDirectionY>::ByHandle>(
        "function GetGameObjectTrackPointIndexDirectionYByHandle(GOHandle: Integer; Index: Integer): Float", kObject),
    Row<&Pair<&IndexDirectionZ>::ByHandle>(
        "function GetGameObjectTrackPointIndexDirectionZByHandle(GOHandle: Integer; Index: Integer): Float", kObject),
    Row<&Pair<&DistanceToEnd>::ByHandle>(
        "function GameObjectGetTrackPointMoveDistanceToEndByHandle(GOHandle: Integer): Float", kObject),
    Row<&Pair<&DistanceToAlign>::ByHandle>(
        "function GameObjectGetTrackPointMoveDistanceToAlignByHandle(GOHandle: Integer): Float", kObject),
    Row<&Pair<&AtEnd>::ByHandle>("function GetGameObjectIsEndPointIndexByHandle(GOHandle: Integer): Boolean", kObject),
    Row<&Pair<&AtEnd>::My>("function GetGameObjectMyIsEndPointIndex(): Boolean"),
    Row<&Pair<&AtGreen>::ByHandle>("function GetGameObjectIsGreenPointIndexByHandle(GOHandle: Integer): Boolean",
                                   kObject),
    Row<&Pair<&AtGreen>::My>("function GetGameObjectMyIsGreenPointIndex(): Boolean"),
    Row<&Pair<&AtStart>::ByHandle>("function GetGameObjectIsStartPointIndexByHandle(GOHandle: Integer): Boolean",
                                   kObject),
    Row<&Pair<&AtStart>::My>("function GetGameObjectMyIsStartPointIndex(): Boolean"),
    Row<&Pair<&ObservationEnd>::ByHandle>(
        "function GetGameObjectIsObservationRotatingEndByHandle(GOHandle: Integer): Boolean", kObject),
    Row<&Pair<&ObservationEnd>::My>("function GetGameObjectMyIsObservationRotatingEnd(): Boolean"),
    Row<&Pair<&CollectingState>::ByHandle>(
        "function GetGameObjectOnStateCollectingPointReachedByHandle(GOHandle: Integer): String", kObject),
    Row<&Pair<&CollectingState>::My>("function GetGameObjectMyOnStateCollectingPointReached(): String"),
    Row<&Pair<&SetCollectingState>::ByHandle>(
        "procedure SetGameObjectOnStateCollectingPointReachedByHandle(GOHandle: Integer; const State: String)",
        kObject),
    Row<&Pair<&SetCollectingState>::My>("procedure SetGameObjectMyOnStateCollectingPointReached(const State: String)"),
    Row<&Pair<&ExtPointState>::ByHandle>(
        "function GetGameObjectTrackPointOnStateExtPointReached(GOHandle: Integer): String", kObject),
    Row<&Pair<&SetExtPointState>::ByHandle>(
        "procedure SetGameObjectTrackPointOnStateExtPointReached(GOHandle: Integer; const State : string)", kObject),
    Row<&Pair<&PresetSwitchState>::ByHandle>(
        "function GetGameObjectTrackPointOnStatePresetSwitchReached(GOHandle: Integer): String", kObject),
    Row<&Pair<&SetPresetSwitchState>::ByHandle>(
        "procedure SetGameObjectTrackPointOnStatePresetSwitchReached(GOHandle: Integer; const State : string)",
        kObject),
    Row<&Pair<&FeedbackAnimation>::ByHandle>(
        "function GetGameObjectTrackPointPresetFBAnimationByHandle(GOHandle: Integer): String", kObject),
    Row<&Pair<&SetFeedbackAnimation>::ByHandle>(
        "procedure SetGameObjectTrackPointPresetFBAnimationByHandle(GOHandle: Integer; const aAnim : string)", kObject),
    Row<&Pair<&ExtPointEnabled>::ByHandle>(
        "function GetGameObjectTrackPointExtPointEnabled(GOHandle: Integer): boolean", kObject),
    Row<&Pair<&SetExtPointEnabled>::ByHandle>(
        "procedure SetGameObjectTrackPointExtPointEnabled(GOHandle: Integer; Enabled : boolean)", kObject),
    Row<&Pair<&ExtPoint>::ByHandle>(
        "procedure GetGameObjectTrackPointExtPoint(GOHandle: Integer; var x : Float; var y : Float; var z : Float)",
        kObject),
    Row<&Pair<&SetExtPoint>::ByHandle>("procedure SetGameObjectTrackPointExtPoint(GOHandle: Integer; x, y, z : Float)",
                                       kObject),
    Row<&Pair<&CurrentPreset>::ByHandle>(
        "function GetGameObjectTrackPointCurrentPresetByHandle(GOHandle: Integer): String", kObject),
    Row<&Pair<&SetCurrentPreset>::ByHandle>(
        "procedure SetGameObjectTrackPointCurrentPresetByHandle(GOHandle: Integer; const aPreset : string)", kObject),
    Row<&Pair<&NewPreset>::ByHandle>("function GetGameObjectTrackPointNewPresetByHandle(GOHandle: Integer): String",
                                     kObject),
    Row<&Pair<&SetNewPreset>::ByHandle>(
        "procedure SetGameObjectTrackPointNewPresetByHandle(GOHandle: Integer; const aPreset : string)", kObject),
    Row<&Pair<&PresetForceUpdate>::ByHandle>("procedure SetGameObjectTrackPointPresetForceUpdate(GOHandle: Integer)",
                                             kObject),
    Row<&Pair<&SetArrowSpeedFactor>::ByHandle>(
        "procedure SetGameObjectArrowSpeedFactorByHandle(GOHandle: Integer; SpeedFactor: Float)", kObject),
    Row<&Pair<&SetArrowSpeedFactor>::My>("procedure SetGameObjectMyArrowSpeedFactor(SpeedFactor: Float)"),
    Row<&Pair<&AutoChangeDirection>::My>("function GetGameObjectMyTrackPointAutoChangeDirection(): Boolean"),
    Row<&Pair<&SetAutoChangeDirection>::My>(
        "function SetGameObjectMyArrowAutoChangeDir(ArrowAutoChangeDir: Boolean): Boolean"),
    Row<&Pair<&AlignmentToFlagman>::ByHandle>(
        "function GetGameObjectAlignmentToFlagmanByHandle(GOHandle : Integer): Boolean", kObject),
    Row<&Pair<&SetAlignmentToFlagman>::ByHandle>(
        "procedure SetGameObjectAlignmentToFlagmanByHandle(GOHandle : Integer; aEnabled: Boolean)", kObject),
    Row<&Pair<&FromParent>::ByHandle>("procedure AssignTrackPointFromParent(const GOHandle : Integer)", kObject),
});

// These two go into a table of their own, with its own place in the order, and are handed out by
// the second function below.
const auto kExRows = Places<go_order::TrackSettingsEx + 1>({
    Row<&Pair<&CorrectInterval>::ByHandle>(
        "function GetGameObjectTrackPointCorrectIntervalByHandle(const goHnd : Integer) : Boolean", kObject),
    Row<&Pair<&SetCorrectInterval>::ByHandle>(
        "procedure SetGameObjectTrackPointCorrectIntervalByHandle(const goHnd : Integer; const val : Boolean)",
        kObject),
});
// Here 46 rows and 2 rows make 48. Adding or removing a row stops the build until the number is
// changed as well, which catches a row lost by accident.
static_assert(std::size(kRows) + std::size(kExRows) == 48, "the track settings topic has 48 members");

}  // namespace
}  // namespace objects_tracksettings

// The rows have static storage, so they outlive the call that hands them out.
TApiTable GameObjectTrackSettingRows() { return objects_tracksettings::kRows; }
TApiTable GameObjectTrackSettingExRows() { return objects_tracksettings::kExRows; }

}  // namespace engine::scriptapi
