// How a group moves, from scripts: its movement mode and the flags its
// move orders leave, the options that shape the orders (collecting points,
// smoothing, the arrow angle, the stretch factor, the collision priority,
// the extra points), the state target its logic aims at, collecting
// (cancelling it runs the state the group waits for), the flagman and the
// align extremes, and the track positions: planned stops, each taken from
// the group's stretch target.
//
// Changes of the track positions ask the record manager's gate inside the
// movement layer: in a replay or a LAN game they take effect when the
// recorded or received action runs.
//
// Sections: options | state target | collecting and the flagman | track
// positions | rows
#include "base/generalhelpers.h"
#include "base/ground/groundgeometry.h"
#include "content/materialinterface.h"
#include "movement/brush/stretchbrush.h"
#include "movement/groups/group.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "objects/world/collisioninterface.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/groups/groups.h"

namespace engine::scriptapi {

namespace {

using K = THandleKind;
using G = FormationGroupOwner;
using P = TXFormationGroup;

// ---------------------------------------------------------------------------
// Options

// Value names in any case; any other text gives mmNone.
void SetMode(P& g, TScriptStringRef name) { g.MovementMode = MovementModeFromName(name.view()); }
std::string Mode(P& g) { return MovementModeToName(g.MovementMode); }
template <bool P::*Flag>
bool Get(P& g) {
  return g.*Flag;
}
template <bool P::*Flag>
void Set(P& g, int32_t value) {
  g.*Flag = ArgBool(value);
}
template <float P::*Value>
float GetF(P& g) {
  return g.*Value;
}
template <float P::*Value>
void SetF(P& g, float value) {
  g.*Value = value;
}
void SetCollisionPriority(P& g, int32_t value) { g.CollisionInterface().Priority = value; }
int32_t CollisionPriority(P& g) { return g.CollisionInterface().Priority; }
float ArrowAngle(P& g) { return g.StateTargetArrowAngle; }
void SetArrowAngle(P& g, float value) { g.StateTargetArrowAngle = value; }

// ---------------------------------------------------------------------------
// State target: a group or a game object

int32_t TargetHandle(P& g) {
  if (auto* group = dynamic_cast<TXGroup*>(g.StateTargetObject)) return GroupHandleEncode(group);
  if (auto* object = dynamic_cast<TXGameObject*>(g.StateTargetObject)) return object->ScriptId.Handle();
  return 0;
}
int32_t TargetKind(P& g) {
  if (dynamic_cast<TXGroup*>(g.StateTargetObject)) return 1;
  if (dynamic_cast<TXGameObject*>(g.StateTargetObject)) return 2;
  return 0;
}
// Tried as a group handle first, then as a game object's; else none.
void SetTarget(P& g, int32_t handle) {
  if (TXGroup* group = ResolveGroupHandle(handle))
    g.StateTargetObject = group;
  else
    g.StateTargetObject = CheckGameObjectHandle(handle);
}

// ---------------------------------------------------------------------------
// Collecting and the flagman

int32_t CollectingCount(P& g) { return g.CollectingCount; }
void CancelCollecting(P& g) { g.CancelCollecting(); }
void SetCollectingState(P& g, TScriptStringRef state) { g.StateCollectingPointReached = std::string(state.view()); }
void SetCollectingIndex(P& g, int32_t index) { g.SetCollectingIndex(index); }
int32_t CollectingIndex(P& g) { return g.CollectingIndex(); }
// The material library of the bound project's stretch brush (the resource's
// brush materials); nullptr when there is none.
TXMaterialLibraryInterface* StretchLibrary() {
  TXStretchBrush* brush = BoundStretchBrush();
  return brush ? brush->MaterialLibrary() : nullptr;
}
// The index of the named material in that library: -1 for a name it does
// not hold, or without a library.
void SetStretchMaterial(P& g, TScriptStringRef name) {
  TXMaterialLibraryInterface* library = StretchLibrary();
  g.StretchMatIndex = library ? library->IndexOfMaterial(std::string(name.view())) : -1;
}
std::string StretchMaterial(P& g) {
  TXMaterialLibraryInterface* library = StretchLibrary();
  return library ? library->GetMaterialName(g.StretchMatIndex) : std::string();
}
// A member becomes the flagman; a handle of no game object clears it; an
// object of another group changes nothing.
void SetFlagman(P& g, int32_t handle) {
  TXGameObject* object = CheckGameObjectHandle(handle);
  if (!object || g.IndexOfGameObject(object) >= 0) g.SetFlagman(object);
}
int32_t HandleOf(const TXGameObject* o) { return o ? o->ScriptId.Handle() : 0; }
int32_t Flagman(P& g) { return HandleOf(g.Flagman()); }

float AlignDistance(const TXGameObject* unit) {
  const auto* track = unit && unit->HasOwnTrackPoint() ? HeldTrack(*unit) : nullptr;
  return track ? track->MoveDistanceToAlign : 0.0f;
}
bool UnitsMinMax(P& g, float* minimum, float* maximum) {
  const bool both = g.UnitMinAlign && g.UnitMaxAlign;
  if (minimum) *minimum = both ? AlignDistance(g.UnitMinAlign) : 0;
  if (maximum) *maximum = both ? AlignDistance(g.UnitMaxAlign) : 0;
  return both;
}
// The members from the last to the first, each against the stored
// extremes; equal distances keep the stored member.
void CalcUnitsMinMax(P& g, float* minimum, float* maximum) {
  const std::vector<TXGameObject*>& members = g.GameObjects();
  for (auto it = members.rbegin(); it != members.rend(); ++it) g.NoteAlignDistance(*it);
  if (minimum) *minimum = AlignDistance(g.UnitMinAlign);
  if (maximum) *maximum = AlignDistance(g.UnitMaxAlign);
}

// ---------------------------------------------------------------------------
// Track positions

void AddTrack(P& g) { g.AddTrackPosition(); }
void ClearTracks(P& g) { g.ClearTrackPositions(); }
void DeleteTrack(P& g, int32_t index) { g.DeleteTrackPosition(index); }
int32_t TrackCount(P& g) { return g.GetTrackPositionCount(); }
bool IsTrackMode(P& g) { return g.GetTrackPositionCount() > 0; }
bool Inside(P& g, int32_t index) { return index >= 0 && index < g.GetTrackPositionCount(); }
bool TrackPosition(P& g, int32_t index, float* x, float* z) {
  TVec3f p;
  const bool inside = g.GetTrackPosition(index, p);
  if (x) *x = p.x;
  if (z) *z = p.z;
  return inside;
}
bool TrackAngle(P& g, int32_t index, float* angle) {
  if (angle) *angle = g.GetTrackAngle(index);
  return Inside(g, index);
}
bool TrackCols(P& g, int32_t index, int32_t* cols) {
  if (cols) *cols = g.GetTrackCols(index);
  return Inside(g, index);
}
// The last track position, or without one the group's place, the compass
// angle of its facing and its grid's columns.
void TrackTarget(P& g, float* x, float* z, float* angle, int32_t* cols) {
  const int32_t last = g.GetTrackPositionCount() - 1;
  TVec3f p = g.FormationPosition;
  float a = -SignedAngleDeg({0, 0, -1}, g.FormationDirection);
  int32_t c = g.GameObjectsGrid().GridCols();
  if (last >= 0) {
    g.GetTrackPosition(last, p);
    a = g.GetTrackAngle(last);
    c = g.GetTrackCols(last);
  }
  if (x) *x = p.x;
  if (z) *z = p.z;
  if (angle) *angle = a;
  if (cols) *cols = c;
}

// ---------------------------------------------------------------------------
// Rows

template <auto Body>
using T = Twins<G, Body>;
template <auto Body>
using Z = Twins<G, Body, 0, TVarsOnFailure::Zeroed>;

const TApiFailure kGroup = HandleArg(K::Group);
const TApiFailure kGroupZeroed = HandleArg(K::Group, 0, TVarsOnFailure::Zeroed);

const auto kRows = Places<group_order::Movement + 1>({
    Row<&T<&SetMode>::ByHandle>("procedure GroupSetMovementModeByHandle(GRHandle: Integer; const MovementMode: String)",
                                kGroup),
    Row<&T<&Mode>::ByHandle>("function GroupGetMovementModeByHandle(GRHandle: Integer): String", kGroup),
    Row<&T<&Get<&P::FindPath>>::ByHandle>("function GroupGetFindPathByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&T<&Get<&P::DirectPath>>::ByHandle>("function GroupGetDirectPathByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&T<&Get<&P::DirectPathColPointCancel>>::ByHandle>(
        "function GroupGetDirectPathColPointCancel(GRHandle: Integer): Boolean", kGroup),
    Row<&T<&Set<&P::DirectPathColPointCancel>>::ByHandle>(
        "procedure GroupSetDirectPathColPointCancel(GRHandle: Integer; DirectPathColPointCancel : Boolean)", kGroup),
    Row<&T<&Set<&P::MakeCollectingPoints>>::ByHandle>(
        "procedure SetGroupMakeCollectingPointsByHandle(GRHandle: integer; MakeCollectingPoints: boolean)", kGroup),
    Row<&T<&Get<&P::MakeCollectingPoints>>::ByHandle>(
        "function GetGroupMakeCollectingPointsByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&T<&SetF<&P::CollectingPointsMinAngle>>::ByHandle>(
        "procedure SetGroupCollectingPointsMinAngleByHandle(GRHandle: integer; aMinAngle: Float)", kGroup),
    Row<&T<&GetF<&P::CollectingPointsMinAngle>>::ByHandle>(
        "function GetGroupCollectingPointsMinAngleByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&Set<&P::SmoothPointsStart>>::ByHandle>(
        "procedure SetGroupSmoothPointsStartByHandle(GRHandle: integer; SmoothPointsStart: boolean)", kGroup),
    Row<&T<&Get<&P::SmoothPointsStart>>::ByHandle>(
        "function GetGroupSmoothPointsStartByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&T<&Set<&P::SmoothPointsEnd>>::ByHandle>(
        "procedure SetGroupSmoothPointsEndByHandle(GRHandle: integer; SmoothPointsEnd: boolean)", kGroup),
    Row<&T<&Get<&P::SmoothPointsEnd>>::ByHandle>("function GetGroupSmoothPointsEndByHandle(GRHandle: Integer): Boolean",
                                                 kGroup),
    Row<&T<&Set<&P::UseArrowAngle>>::ByHandle>(
        "procedure SetGroupUseArrowAngleByHandle(GRHandle: integer; UseArrowAngle: boolean)", kGroup),
    Row<&T<&Get<&P::UseArrowAngle>>::ByHandle>("function GetGroupUseArrowAngleByHandle(GRHandle: Integer): Boolean",
                                               kGroup),
    Row<&T<&SetF<&P::StretchFactor>>::ByHandle>(
        "procedure SetGroupStretchFactorByHandle(GRHandle: integer; StretchFactor: Float)", kGroup),
    Row<&T<&GetF<&P::StretchFactor>>::ByHandle>("function GetGroupStretchFactorByHandle(GRHandle: Integer): Float",
                                                kGroup),
    Row<&T<&SetCollisionPriority>::ByHandle>(
        "procedure SetGroupCollisionPriorityByHandle(GRHandle: integer; CollisionPriority: Integer)", kGroup),
    Row<&T<&CollisionPriority>::ByHandle>("function GetGroupCollisionPriorityByHandle(GRHandle: Integer): Integer",
                                          kGroup),
    Row<&T<&TargetHandle>::ByHandle>("function GetGroupSTOHandleByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&T<&SetTarget>::ByHandle>("procedure SetGroupSTOHandleByHandle(GRHandle: Integer; STOHandle: Integer)", kGroup),
    Row<&T<&TargetKind>::ByHandle>("function GetGroupSTOTypeByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&T<&ArrowAngle>::ByHandle>("function GetGroupSTArrowAngleByHandle(GRHandle: Integer): Float", kGroup),
    Row<&T<&SetArrowAngle>::ByHandle>("procedure SetGroupSTArrowAngleByHandle(GRHandle: Integer; Angle: Float)",
                                      kGroup),
    Row<&T<&CollectingCount>::ByHandle>("function GetGroupStateCollectingCounterByHandle(GRHandle: integer): Integer",
                                        kGroup),
    Row<&T<&Get<&P::CCDirToPos>>::ByHandle>("function GetGroupCCDirToPosByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&T<&Set<&P::CCDirToPos>>::ByHandle>(
        "procedure SetGroupCCDirToPosByHandle(GRHandle: Integer; CCDirToPos: Boolean)", kGroup),
    Row<&T<&CancelCollecting>::ByHandle>("procedure SetGroupCancelCollectingByHandle(GrHandle: Integer)", kGroup),
    Row<&T<&SetCollectingState>::ByHandle>(
        "procedure SetGroupOnStateCollectingPointReachedByHandle(GrHandle: Integer; const State: String)", kGroup),
    Row<&T<&SetStretchMaterial>::ByHandle>(
        "procedure SetGroupStretchBrushMatName(GrHandle: Integer; const MatName: String)", kGroup),
    Row<&T<&StretchMaterial>::ByHandle>("function GetGroupStretchBrushMatName(GrHandle: Integer): String", kGroup),
    Row<&T<&SetFlagman>::ByHandle>("procedure SetGroupFlagmanHandleByHandle(GRHandle: Integer; GoHandle: Integer)",
                                   kGroup),
    Row<&T<&Flagman>::ByHandle>("function GetGroupFlagmanHandleByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&T<&Set<&P::ExtPointsBuild>>::ByHandle>(
        "procedure SetGroupExtPointsBuild(GRHandle : Integer; aValue : Boolean)", kGroup),
    Row<&T<&SetF<&P::ExtPointsMinDist>>::ByHandle>(
        "procedure SetGroupExtPointsMinDist(GRHandle : Integer; aValue : Float)", kGroup),
    Row<&T<&SetF<&P::ExtPointsMaxDist>>::ByHandle>(
        "procedure SetGroupExtPointsMaxDist(GRHandle : Integer; aValue : Float)", kGroup),
    Row<&T<&SetF<&P::ExtPointsAngle>>::ByHandle>("procedure SetGroupExtPointsAngle(GRHandle : Integer; aValue : Float)",
                                                 kGroup),
    Row<&T<&Get<&P::ExtPointsBuild>>::ByHandle>("function GetGroupExtPointsBuild(GRHandle : Integer) : Boolean)",
                                                kGroup),
    Row<&T<&GetF<&P::ExtPointsMinDist>>::ByHandle>("function GetGroupExtPointsMinDist(GRHandle : Integer) : Float)",
                                                   kGroup),
    Row<&T<&GetF<&P::ExtPointsMaxDist>>::ByHandle>("function GetGroupExtPointsMaxDist(GRHandle : Integer) : Float)",
                                                   kGroup),
    Row<&T<&GetF<&P::ExtPointsAngle>>::ByHandle>("function GetGroupExtPointsAngle(GRHandle : Integer) : Float)",
                                                 kGroup),
    Row<&T<&Get<&P::StretchAdditive>>::ByHandle>("function GetGroupStretchBrushTrackMode(GRHandle : Integer) : Boolean",
                                                 kGroup),
    Row<&T<&AddTrack>::ByHandle>("procedure GroupAddTrackPosition(GRHandle : Integer)", kGroup),
    Row<&T<&ClearTracks>::ByHandle>("procedure GroupClearTrackPosition(GRHandle : Integer)", kGroup),
    Row<&Z<&TrackPosition>::ByHandle>(
        "function GroupGetTrackPositionByIndex(GRHandle : Integer; aIndex: Integer; var aX, aZ: Float): Boolean",
        kGroupZeroed),
    Row<&Z<&TrackAngle>::ByHandle>(
        "function GroupGetTrackAngleByIndex(GRHandle : Integer; aIndex: Integer; var aAngle: Float): Boolean",
        kGroupZeroed),
    Row<&Z<&TrackCols>::ByHandle>(
        "function GroupGetTrackColsByIndex(GRHandle : Integer; aIndex: Integer; var aCols: Integer): Boolean",
        kGroupZeroed),
    Row<&T<&TrackCount>::ByHandle>("function GroupGetTrackPositionCount(GRHandle : Integer): Integer", kGroup),
    Row<&T<&DeleteTrack>::ByHandle>("procedure GroupDeleteTrackByIndex(GRHandle : Integer; aIndex: Integer)", kGroup),
    Row<&T<&IsTrackMode>::ByHandle>("function GetGroupIsTrackMode(GRHandle : Integer) : Boolean", kGroup),
    Row<&Z<&TrackTarget>::ByHandle>("procedure GetGroupTrackTargetProp(GRHandle : Integer; var aX, aZ: Float; var "
                                    "aAngle: Float; var aCols: Integer)",
                                    kGroupZeroed),
    Row<&T<&Set<&P::EnabledAlignToFlagman>>::ByHandle>(
        "procedure SetGroupAlignmentToFlagmanByHandle(GRHandle : Integer; aEnabled: Boolean)", kGroup),
    Row<&T<&Get<&P::EnabledAlignToFlagman>>::ByHandle>(
        "function GetGroupAlignmentToFlagmanByHandle(GRHandle : Integer): Boolean", kGroup),
    Row<&T<&SetCollectingIndex>::ByHandle>(
        "procedure SetGroupCollectingIndexByHandle(GRHandle : Integer; aIndex: Integer)", kGroup),
    Row<&T<&CollectingIndex>::ByHandle>("function GetGroupCollectingIndexByHandle(GRHandle : Integer): Integer",
                                        kGroup),
    Row<&Z<&UnitsMinMax>::ByHandle>(
        "function GetGroupUnitsMinMaxDistanceByHandle(GRHandle : Integer; var aMin, aMax: Float): Boolean",
        kGroupZeroed),
    Row<&Z<&CalcUnitsMinMax>::ByHandle>(
        "procedure CalcGroupUnitsMinMaxDistanceByHandle(GRHandle : Integer; var aMin, aMax: Float)", kGroupZeroed),
});
static_assert(std::size(kRows) == 58, "the movement topic has 58 members");

}  // namespace

TApiTable GroupMovementRows() { return kRows; }

}  // namespace engine::scriptapi
