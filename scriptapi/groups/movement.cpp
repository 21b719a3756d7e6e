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

namespace groups_movement {
namespace {

// ---------------------------------------------------------------------------
// Options

// Value names in any case; any other text gives mmNone.
void SetMode(TXFormationGroup& g, TScriptStringRef name) { g.MovementMode = MovementModeFromName(name.view()); }
// The counterpart of SetMode. After an unknown name was set, this gives the name of mmNone and not
// the text the script passed.
std::string Mode(TXFormationGroup& g) { return MovementModeToName(g.MovementMode); }
// The field is a template argument, so each flag gets a function of its own at compile time, with
// an address that a row can hold. Get<&TXFormationGroup::FindPath>, for example, reads FindPath
// and nothing else.
template <bool TXFormationGroup::*Flag>
bool Get(TXFormationGroup& g) {
  return g.*Flag;
}
// Writes the field and does nothing more: no order is rebuilt by the change. Flags that have a Get
// row but no Set row, such as FindPath and DirectPath, can be read by scripts but not written
// here.
template <bool TXFormationGroup::*Flag>
void Set(TXFormationGroup& g, int32_t value) {
  // ArgBool reduces the script's integer to true or false before it is stored.
  g.*Flag = ArgBool(value);
}
// The same scheme as Get, for float fields. It has its own name because its template argument is a
// pointer to a float member.
template <float TXFormationGroup::*Value>
float GetF(TXFormationGroup& g) {
  return g.*Value;
}
// The number is stored as given, without limits: a negative distance or angle is not corrected
// here.
template <float TXFormationGroup::*Value>
void SetF(TXFormationGroup& g, float value) {
  g.*Value = value;
}
// This priority belongs to the group's collision interface. It is not the field g.Priority that
// SetGroupPriorityByHandle writes, and changing one leaves the other alone.
void SetCollisionPriority(TXFormationGroup& g, int32_t value) { g.CollisionInterface().Priority = value; }
int32_t CollisionPriority(TXFormationGroup& g) { return g.CollisionInterface().Priority; }
float ArrowAngle(TXFormationGroup& g) { return g.StateTargetArrowAngle; }
// Stores the angle without wrapping it into a range, so ArrowAngle gives back the number that was
// set.
void SetArrowAngle(TXFormationGroup& g, float value) { g.StateTargetArrowAngle = value; }

// ---------------------------------------------------------------------------
// State target: a group or a game object

int32_t TargetHandle(TXFormationGroup& g) {
  // The target is held through a common base, so its real type is found by casting. A null target
  // passes through both casts as null and ends at the 0 below.
  if (auto* group = dynamic_cast<TXGroup*>(g.StateTargetObject)) return GroupHandleEncode(group);
  if (auto* object = dynamic_cast<TXGameObject*>(g.StateTargetObject)) return object->ScriptId.Handle();
  // Reached without a target, or with one that is neither a group nor a game object.
  return 0;
}
// Tells which kind of target is held, so a script knows whether the number from TargetHandle is a
// group's or a game object's handle.
int32_t TargetKind(TXFormationGroup& g) { return StateTargetKind(g.StateTargetObject); }
// Tried as a group handle first, then as a game object's; else none.
void SetTarget(TXFormationGroup& g, int32_t handle) {
  // The order decides: a handle that resolves to a group is never tried as a game object. When
  // neither lookup finds anything, null is stored, so an unusable handle clears the earlier target
  // instead of keeping it. The group keeps a plain pointer and does not own its target.
  if (TXGroup* group = ResolveGroupHandle(handle))
    g.StateTargetObject = group;
  else
    g.StateTargetObject = CheckGameObjectHandle(handle);
}

// ---------------------------------------------------------------------------
// Collecting and the flagman

int32_t CollectingCount(TXFormationGroup& g) { return g.CollectingCount; }
// Script code may run inside this call, because cancelling runs the state set by
// SetCollectingState. Set or clear that state first if it should not be the old one.
void CancelCollecting(TXFormationGroup& g) { g.CancelCollecting(); }
// Stores the name and runs nothing. Whether the group's machine has such a state is not checked
// here.
void SetCollectingState(TXFormationGroup& g, TScriptStringRef state) {
  // The view is copied into an owned string, because the field has to outlive the script's
  // argument.
  g.StateCollectingPointReached = std::string(state.view());
}
// Goes through the group's method, like the reading form below; neither touches a field directly.
void SetCollectingIndex(TXFormationGroup& g, int32_t index) { g.SetCollectingIndex(index); }
int32_t CollectingIndex(TXFormationGroup& g) { return g.CollectingIndex(); }
// The material library of the bound project's stretch brush (the resource's
// brush materials); nullptr when there is none.
TXMaterialLibraryInterface* StretchLibrary() {
  // Looked up on each call instead of being kept, so the answer follows the project that is bound
  // at that moment.
  TXStretchBrush* brush = BoundStretchBrush();
  return brush ? brush->MaterialLibrary() : nullptr;
}
// The index of the named material in that library: -1 for a name it does
// not hold, or without a library.
void SetStretchMaterial(TXFormationGroup& g, TScriptStringRef name) {
  TXMaterialLibraryInterface* library = StretchLibrary();
  // The group keeps the position in the library and not the name. The index therefore has a
  // meaning only together with the library it was taken from.
  g.StretchMatIndex = library ? library->IndexOfMaterial(std::string(name.view())) : -1;
}
// Turns the stored index back into a name with the library bound now. The index may be the -1 that
// SetStretchMaterial leaves for an unknown name. Without a library the text is empty.
std::string StretchMaterial(TXFormationGroup& g) {
  TXMaterialLibraryInterface* library = StretchLibrary();
  return library ? library->GetMaterialName(g.StretchMatIndex) : std::string();
}
// A member becomes the flagman; a handle of no game object clears it; an
// object of another group changes nothing.
void SetFlagman(TXFormationGroup& g, int32_t handle) {
  TXGameObject* object = CheckGameObjectHandle(handle);
  // The null test stands first, so that no membership search is made for a missing object; the
  // null then goes to SetFlagman and clears the flagman. For a real object the index must be 0 or
  // more, which means it is a member.
  if (!object || g.IndexOfGameObject(object) >= 0) g.SetFlagman(object);
}
// Turns a pointer that may be null into a handle, with 0 for none.
int32_t HandleOf(const TXGameObject* o) { return o ? o->ScriptId.Handle() : 0; }
int32_t Flagman(TXFormationGroup& g) { return HandleOf(g.Flagman()); }

float AlignDistance(const TXGameObject* unit) {
  // Three things are needed: a unit, a track point of its own, and a held track. HeldTrack is
  // asked last because it takes the unit by reference, which must not come from a null pointer.
  const auto* track = unit && unit->HasOwnTrackPoint() ? HeldTrack(*unit) : nullptr;
  // 0.0 stands for no track as well as for a real distance of 0, so the number alone does not tell
  // the two apart.
  return track ? track->MoveDistanceToAlign : 0.0f;
}
bool UnitsMinMax(TXFormationGroup& g, float* minimum, float* maximum) {
  // The stored pair counts as a whole. If just one extreme is known, both outputs become 0 and the
  // result is false, even though one distance could be read.
  const bool both = g.UnitMinAlign && g.UnitMaxAlign;
  // An output pointer may be null and is then skipped. Reading changes nothing in the group: it
  // reports the extremes that NoteAlignDistance noted earlier.
  if (minimum) *minimum = both ? AlignDistance(g.UnitMinAlign) : 0;
  if (maximum) *maximum = both ? AlignDistance(g.UnitMaxAlign) : 0;
  return both;
}
// The members from the last to the first, each against the stored
// extremes; equal distances keep the stored member.
void CalcUnitsMinMax(TXFormationGroup& g, float* minimum, float* maximum) {
  // A reference to the group's own list, not a copy, so nothing in the loop may add or remove
  // members.
  const std::vector<TXGameObject*>& members = g.GameObjects();
  // Each call may replace g.UnitMinAlign or g.UnitMaxAlign, so this function changes the group and
  // a later UnitsMinMax sees the new pair. The direction settles ties: if the last and the first
  // member both stand at the largest distance of 4, the last one is noted first and stays. The old
  // extremes are not reset before the walk.
  for (auto it = members.rbegin(); it != members.rend(); ++it) g.NoteAlignDistance(*it);
  // Unlike UnitsMinMax, the two outputs are independent here: a missing extreme gives 0 for its
  // own value and leaves the other one intact.
  if (minimum) *minimum = AlignDistance(g.UnitMinAlign);
  if (maximum) *maximum = AlignDistance(g.UnitMaxAlign);
}

// ---------------------------------------------------------------------------
// Track positions

void AddTrack(TXFormationGroup& g) { g.AddTrackPosition(); }
// In a replay or a LAN game the list is still unchanged when this returns, so a script must not
// count on TrackCount being 0 on its next line. The same holds after AddTrack and DeleteTrack.
void ClearTracks(TXFormationGroup& g) { g.ClearTrackPositions(); }
void DeleteTrack(TXFormationGroup& g, int32_t index) { g.DeleteTrackPosition(index); }
int32_t TrackCount(TXFormationGroup& g) { return g.GetTrackPositionCount(); }
// Track mode is not a flag of its own: it follows from the list and ends when the last position is
// gone.
bool IsTrackMode(TXFormationGroup& g) { return g.GetTrackPositionCount() > 0; }
// Valid indexes run from 0 to the count minus 1. With 2 positions, 0 and 1 are inside while -1 and
// 2 are not; an empty list has no valid index.
bool Inside(TXFormationGroup& g, int32_t index) { return index >= 0 && index < g.GetTrackPositionCount(); }
bool TrackPosition(TXFormationGroup& g, int32_t index, float* x, float* z) {
  TVec3f p;
  // The group itself reports whether the index exists, so Inside is not needed here as it is for
  // the angle and the columns.
  const bool inside = g.GetTrackPosition(index, p);
  // The outputs are written whatever the result, so the caller has to look at the returned value
  // before using them. The height p.y is not passed on.
  if (x) *x = p.x;
  if (z) *z = p.z;
  return inside;
}
bool TrackAngle(TXFormationGroup& g, int32_t index, float* angle) {
  // The angle is asked for and written even when the index is outside. GetTrackAngle returns no
  // separate sign of failure, which is why Inside supplies the result.
  if (angle) *angle = g.GetTrackAngle(index);
  return Inside(g, index);
}
bool TrackCols(TXFormationGroup& g, int32_t index, int32_t* cols) {
  // Follows the same pattern as TrackAngle: the value is written first, and Inside then tells
  // whether it belongs to a real position.
  if (cols) *cols = g.GetTrackCols(index);
  return Inside(g, index);
}
// The last track position, or without one the group's place, the compass
// angle of its facing and its grid's columns.
void TrackTarget(TXFormationGroup& g, float* x, float* z, float* angle, int32_t* cols) {
  // With 3 positions this is 2; with none it is -1, which selects the fallback values below.
  const int32_t last = g.GetTrackPositionCount() - 1;
  // The three fallback values are filled in first and replaced together further down, so the
  // place, angle and columns always come from the same source.
  TVec3f p = g.FormationPosition;
  // Measured from the direction (0, 0, -1), so a group that faces exactly that way has the angle
  // 0. The minus sign turns the signed angle into the compass sense; without it, left and right
  // would be swapped.
  float a = -SignedAngleDeg({0, 0, -1}, g.FormationDirection);
  int32_t c = g.GameObjectsGrid().GridCols();
  if (last >= 0) {
    // The result can be ignored, because last is the highest valid index whenever it is not
    // negative.
    g.GetTrackPosition(last, p);
    a = g.GetTrackAngle(last);
    c = g.GetTrackCols(last);
  }
  // Each output may be left out by passing null. There is no result that tells a track position
  // from the fallback; IsTrackMode answers that.
  if (x) *x = p.x;
  if (z) *z = p.z;
  if (angle) *angle = a;
  if (cols) *cols = c;
}

// ---------------------------------------------------------------------------
// Rows

template <auto Body>
using Forms = Twins<FormationGroupOwner, Body>;
// For bodies that write through var parameters. The plain Forms would not ask for zeroed variables
// when the group handle fails, and the script would be left with whatever its variables held
// before.
template <auto Body>
using ZeroingForms = Twins<FormationGroupOwner, Body, 0, TVarsOnFailure::Zeroed>;

const TApiFailure kGroup = HandleArg(THandleKind::Group);
// Goes with ZeroingForms: the rows that use that wrapper name this failure, so the wrapper and the
// row agree on the outputs. Like kGroup, it has to stand above the table that uses it.
const TApiFailure kGroupZeroed = HandleArg(THandleKind::Group, 0, TVarsOnFailure::Zeroed);

// A getter and its setter for a plain field are two instances of the templates above, so a new
// option of type bool or float needs rows but no new function. Rows with var parameters take
// ZeroingForms together with kGroupZeroed; the others take Forms with kGroup. Mixing the pairs
// would make the wrapper and the row disagree about the outputs after a failure.
const auto kRows = Places<group_order::Movement + 1>({
    Row<&Forms<&SetMode>::ByHandle>(
        "procedure GroupSetMovementModeByHandle(GRHandle: Integer; const MovementMode: String)", kGroup),
    Row<&Forms<&Mode>::ByHandle>("function GroupGetMovementModeByHandle(GRHandle: Integer): String", kGroup),
    Row<&Forms<&Get<&TXFormationGroup::FindPath>>::ByHandle>(
        "function GroupGetFindPathByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&Get<&TXFormationGroup::DirectPath>>::ByHandle>(
        "function GroupGetDirectPathByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&Get<&TXFormationGroup::DirectPathColPointCancel>>::ByHandle>(
        "function GroupGetDirectPathColPointCancel(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&Set<&TXFormationGroup::DirectPathColPointCancel>>::ByHandle>(
        "procedure GroupSetDirectPathColPointCancel(GRHandle: Integer; DirectPathColPointCancel : Boolean)", kGroup),
    Row<&Forms<&Set<&TXFormationGroup::MakeCollectingPoints>>::ByHandle>(
        "procedure SetGroupMakeCollectingPointsByHandle(GRHandle: integer; MakeCollectingPoints: boolean)", kGroup),
    Row<&Forms<&Get<&TXFormationGroup::MakeCollectingPoints>>::ByHandle>(
        "function GetGroupMakeCollectingPointsByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&SetF<&TXFormationGroup::CollectingPointsMinAngle>>::ByHandle>(
        "procedure SetGroupCollectingPointsMinAngleByHandle(GRHandle: integer; aMinAngle: Float)", kGroup),
    Row<&Forms<&GetF<&TXFormationGroup::CollectingPointsMinAngle>>::ByHandle>(
        "function GetGroupCollectingPointsMinAngleByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&Set<&TXFormationGroup::SmoothPointsStart>>::ByHandle>(
        "procedure SetGroupSmoothPointsStartByHandle(GRHandle: integer; SmoothPointsStart: boolean)", kGroup),
    Row<&Forms<&Get<&TXFormationGroup::SmoothPointsStart>>::ByHandle>(
        "function GetGroupSmoothPointsStartByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&Set<&TXFormationGroup::SmoothPointsEnd>>::ByHandle>(
        "procedure SetGroupSmoothPointsEndByHandle(GRHandle: integer; SmoothPointsEnd: boolean)", kGroup),
    Row<&Forms<&Get<&TXFormationGroup::SmoothPointsEnd>>::ByHandle>(
        "function GetGroupSmoothPointsEndByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&Set<&TXFormationGroup::UseArrowAngle>>::ByHandle>(
        "procedure SetGroupUseArrowAngleByHandle(GRHandle: integer; UseArrowAngle: boolean)", kGroup),
    Row<&Forms<&Get<&TXFormationGroup::UseArrowAngle>>::ByHandle>(
        "function GetGroupUseArrowAngleByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&SetF<&TXFormationGroup::StretchFactor>>::ByHandle>(
        "procedure SetGroupStretchFactorByHandle(GRHandle: integer; StretchFactor: Float)", kGroup),
    Row<&Forms<&GetF<&TXFormationGroup::StretchFactor>>::ByHandle>(
        "function GetGroupStretchFactorByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&SetCollisionPriority>::ByHandle>(
        "procedure SetGroupCollisionPriorityByHandle(GRHandle: integer; CollisionPriority: Integer)", kGroup),
    Row<&Forms<&CollisionPriority>::ByHandle>("function GetGroupCollisionPriorityByHandle(GRHandle: Integer): Integer",
                                              kGroup),
    Row<&Forms<&TargetHandle>::ByHandle>("function GetGroupSTOHandleByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&Forms<&SetTarget>::ByHandle>("procedure SetGroupSTOHandleByHandle(GRHandle: Integer; STOHandle: Integer)",
                                      kGroup),
    Row<&Forms<&TargetKind>::ByHandle>("function GetGroupSTOTypeByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&Forms<&ArrowAngle>::ByHandle>("function GetGroupSTArrowAngleByHandle(GRHandle: Integer): Float", kGroup),
    Row<&Forms<&SetArrowAngle>::ByHandle>("procedure SetGroupSTArrowAngleByHandle(GRHandle: Integer; Angle: Float)",
                                          kGroup),
    Row<&Forms<&CollectingCount>::ByHandle>(
        "function GetGroupStateCollectingCounterByHandle(GRHandle: integer): Integer", kGroup),
    Row<&Forms<&Get<&TXFormationGroup::CCDirToPos>>::ByHandle>(
        "function GetGroupCCDirToPosByHandle(GRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&Set<&TXFormationGroup::CCDirToPos>>::ByHandle>(
        "procedure SetGroupCCDirToPosByHandle(GRHandle: Integer; CCDirToPos: Boolean)", kGroup),
    Row<&Forms<&CancelCollecting>::ByHandle>("procedure SetGroupCancelCollectingByHandle(GrHandle: Integer)", kGroup),
    Row<&Forms<&SetCollectingState>::ByHandle>(
        "procedure SetGroupOnStateCollectingPointReachedByHandle(GrHandle: Integer; const State: String)", kGroup),
    Row<&Forms<&SetStretchMaterial>::ByHandle>(
        "procedure SetGroupStretchBrushMatName(GrHandle: Integer; const MatName: String)", kGroup),
    Row<&Forms<&StretchMaterial>::ByHandle>("function GetGroupStretchBrushMatName(GrHandle: Integer): String", kGroup),
    Row<&Forms<&SetFlagman>::ByHandle>("procedure SetGroupFlagmanHandleByHandle(GRHandle: Integer; GoHandle: Integer)",
                                       kGroup),
    Row<&Forms<&Flagman>::ByHandle>("function GetGroupFlagmanHandleByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&Forms<&Set<&TXFormationGroup::ExtPointsBuild>>::ByHandle>(
        "procedure SetGroupExtPointsBuild(GRHandle : Integer; aValue : Boolean)", kGroup),
    Row<&Forms<&SetF<&TXFormationGroup::ExtPointsMinDist>>::ByHandle>(
        "procedure SetGroupExtPointsMinDist(GRHandle : Integer; aValue : Float)", kGroup),
    Row<&Forms<&SetF<&TXFormationGroup::ExtPointsMaxDist>>::ByHandle>(
        "procedure SetGroupExtPointsMaxDist(GRHandle : Integer; aValue : Float)", kGroup),
    Row<&Forms<&SetF<&TXFormationGroup::ExtPointsAngle>>::ByHandle>(
        "procedure SetGroupExtPointsAngle(GRHandle : Integer; aValue : Float)", kGroup),
    Row<&Forms<&Get<&TXFormationGroup::ExtPointsBuild>>::ByHandle>(
        "function GetGroupExtPointsBuild(GRHandle : Integer) : Boolean)", kGroup),
    Row<&Forms<&GetF<&TXFormationGroup::ExtPointsMinDist>>::ByHandle>(
        "function GetGroupExtPointsMinDist(GRHandle : Integer) : Float)", kGroup),
    Row<&Forms<&GetF<&TXFormationGroup::ExtPointsMaxDist>>::ByHandle>(
        "function GetGroupExtPointsMaxDist(GRHandle : Integer) : Float)", kGroup),
    Row<&Forms<&GetF<&TXFormationGroup::ExtPointsAngle>>::ByHandle>(
        "function GetGroupExtPointsAngle(GRHandle : Integer) : Float)", kGroup),
    Row<&Forms<&Get<&TXFormationGroup::StretchAdditive>>::ByHandle>(
        "function GetGroupStretchBrushTrackMode(GRHandle : Integer) : Boolean", kGroup),
    Row<&Forms<&AddTrack>::ByHandle>("procedure GroupAddTrackPosition(GRHandle : Integer)", kGroup),
    Row<&Forms<&ClearTracks>::ByHandle>("procedure GroupClearTrackPosition(GRHandle : Integer)", kGroup),
    Row<&ZeroingForms<&TrackPosition>::ByHandle>(
        "function GroupGetTrackPositionByIndex(GRHandle : Integer; aIndex: Integer; var aX, aZ: Float): Boolean",
        kGroupZeroed),
    Row<&ZeroingForms<&TrackAngle>::ByHandle>(
        "function GroupGetTrackAngleByIndex(GRHandle : Integer; aIndex: Integer; var aAngle: Float): Boolean",
        kGroupZeroed),
    Row<&ZeroingForms<&TrackCols>::ByHandle>(
        "function GroupGetTrackColsByIndex(GRHandle : Integer; aIndex: Integer; var aCols: Integer): Boolean",
        kGroupZeroed),
    Row<&Forms<&TrackCount>::ByHandle>("function GroupGetTrackPositionCount(GRHandle : Integer): Integer", kGroup),
    Row<&Forms<&DeleteTrack>::ByHandle>("procedure GroupDeleteTrackByIndex(GRHandle : Integer; aIndex: Integer)",
                                        kGroup),
    Row<&Forms<&IsTrackMode>::ByHandle>("function GetGroupIsTrackMode(GRHandle : Integer) : Boolean", kGroup),
    Row<&ZeroingForms<&TrackTarget>::ByHandle>(
        "procedure GetGroupTrackTargetProp(GRHandle : Integer; var aX, aZ: Float; var "
        "aAngle: Float; var aCols: Integer)",
        kGroupZeroed),
    Row<&Forms<&Set<&TXFormationGroup::EnabledAlignToFlagman>>::ByHandle>(
        "procedure SetGroupAlignmentToFlagmanByHandle(GRHandle : Integer; aEnabled: Boolean)", kGroup),
    Row<&Forms<&Get<&TXFormationGroup::EnabledAlignToFlagman>>::ByHandle>(
        "function GetGroupAlignmentToFlagmanByHandle(GRHandle : Integer): Boolean", kGroup),
    Row<&Forms<&SetCollectingIndex>::ByHandle>(
        "procedure SetGroupCollectingIndexByHandle(GRHandle : Integer; aIndex: Integer)", kGroup),
    Row<&Forms<&CollectingIndex>::ByHandle>("function GetGroupCollectingIndexByHandle(GRHandle : Integer): Integer",
                                            kGroup),
    Row<&ZeroingForms<&UnitsMinMax>::ByHandle>(
        "function GetGroupUnitsMinMaxDistanceByHandle(GRHandle : Integer; var aMin, aMax: Float): Boolean",
        kGroupZeroed),
    Row<&ZeroingForms<&CalcUnitsMinMax>::ByHandle>(
        "procedure CalcGroupUnitsMinMaxDistanceByHandle(GRHandle : Integer; var aMin, aMax: Float)", kGroupZeroed),
});
// The number has to be changed together with the table, so a row lost while editing stops the
// build.
static_assert(std::size(kRows) == 58, "the movement topic has 58 members");

}  // namespace
}  // namespace groups_movement

// The way out of the unnamed namespace for this table; GroupTables calls it to place movement
// after position.
TApiTable GroupMovementRows() { return groups_movement::kRows; }

}  // namespace engine::scriptapi
