// A player's stretch collection and the players' shared formation logics:
// scripts fill the collection, read and overwrite each group's stretch
// target, run a logic (or the lines collection) on the collection and apply
// the result; the logics' settings are the players' and so every player's.
//
// Sections: the collection | a group's stretch target | running the logics
// | the logics' settings | rows
#include <cmath>

#include "base/maths/detmath.h"
#include "core/exception.h"
#include "movement/groups/group.h"
#include "movement/stretch/formationlogics.h"
#include "movement/stretch/stretchgroups.h"
#include "movement/stretch/stretchlines.h"
#include "project/managers/gamemanager.h"
#include "project/project.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/players/players.h"

namespace engine::scriptapi {

namespace players_stretch {
namespace {

// ---------------------------------------------------------------------------
// The collection

// The player's stretch collection; none for the stand-in.
TXStretchGroupCollection* CollectionOf(TXPlayer& p) { return StretchGroupsOf(p); }

// The body on the player's collection; the row's default without one.
template <class R, class F>
R OnCollection(TXPlayer& p, F&& body) {
  // The body runs only with a collection at hand, so the lambdas below use it without a check.
  // Without one nothing is written, and variables passed by pointer, as in GetLT or GetUseOffset,
  // keep what they held.
  TXStretchGroupCollection* c = CollectionOf(p);
  if (!c) return Fallback<R>();
  return body(*c);
}

// The count goes on as the script gave it; no range is checked here.
void SetRowsCount(TXPlayer& p, int32_t count) {
  OnCollection<void>(p, [&](TXStretchGroupCollection& c) { c.SetRowsCount(count); });
}
int32_t RowsCount(TXPlayer& p) {
  return OnCollection<int32_t>(p, [](TXStretchGroupCollection& c) { return c.GetRowsCount(); });
}
// Neither the row nor the priority is compared with RowsCount here; both reach the collection
// unchanged.
void SetRowPriority(TXPlayer& p, int32_t row, int32_t priority) {
  OnCollection<void>(p, [&](TXStretchGroupCollection& c) { c.SetRowPriority(row, priority); });
}
void ClearGroups(TXPlayer& p) {
  OnCollection<void>(p, [](TXStretchGroupCollection& c) { c.Clear(); });
}
// From the last group to the first, only a completed layout.
void ApplyPlayer(TXPlayer& p) {
  OnCollection<void>(p, [](TXStretchGroupCollection& c) {
    // AddGroup drops this flag, so after adding a group a script has to run a logic or set the
    // flag itself before applying does anything.
    if (!c.Completed) return;
    // The count is read once, before the first group is applied. With three groups the indices are
    // 2, 1, 0; an empty collection starts at -1 and the loop never runs. An index that yields no
    // group is passed over.
    for (int32_t i = c.GetCount() - 1; i >= 0; --i)
      if (TXFormationGroup* g = c.GetGroup(i)) g->ApplyStretch();
  });
}
// Writes the flag directly, without running a logic. ApplyPlayer looks at nothing else, so setting
// true lets it apply whatever targets the groups hold at that moment, for instance those set one
// by one with SetTargetPosition.
void SetCompleted(TXPlayer& p, bool value) {
  OnCollection<void>(p, [&](TXStretchGroupCollection& c) { c.Completed = value; });
}
// The same flag that the Run functions answer with, so a script can ask again later whether the
// layout still stands.
bool Completed(TXPlayer& p) {
  return OnCollection<bool>(p, [](TXStretchGroupCollection& c) { return c.Completed; });
}
int32_t GroupsCount(TXPlayer& p) {
  return OnCollection<int32_t>(p, [](TXStretchGroupCollection& c) { return c.GetCount(); });
}
// The index is not checked here. ApplyPlayer treats a null group as possible, and such a null
// would go straight into the handle encoding.
int32_t GroupHandleByIndex(TXPlayer& p, int32_t index) {
  return OnCollection<int32_t>(p, [&](TXStretchGroupCollection& c) { return GroupHandleEncode(c.GetGroup(index)); });
}
// Every record's target traced down from 100 units above by the game
// manager's ray (its pick list).
void RayTrace(TXPlayer& p) {
  // The ray belongs to the project's game manager, so without a bound project there is nothing to
  // trace with and the targets stay as they are.
  TXProject* project = BoundProject();
  if (!project) return;
  OnCollection<void>(p, [&](TXStretchGroupCollection& c) { project->GameManager().RayTraceStretchGroups(c); });
}
void SetAdditive(TXPlayer& p, bool value) {
  OnCollection<void>(p, [&](TXStretchGroupCollection& c) { c.AdditiveMode = value; });
}
bool Additive(TXPlayer& p) {
  return OnCollection<bool>(p, [](TXStretchGroupCollection& c) { return c.AdditiveMode; });
}
void SetRestrict(TXPlayer& p, bool value) {
  OnCollection<void>(p, [&](TXStretchGroupCollection& c) { c.RestrictMode = value; });
}
bool Restrict(TXPlayer& p) {
  return OnCollection<bool>(p, [](TXStretchGroupCollection& c) { return c.RestrictMode; });
}
// The restriction corners lie on the ground plane: the script's second number, called LTPointY in
// the row, is world z, and y is stored as 0. The two corners are set separately and are not put in
// order against each other.
void SetLT(TXPlayer& p, float x, float z) {
  OnCollection<void>(p, [&](TXStretchGroupCollection& c) { c.RestrictLTPoint = {x, 0, z}; });
}
void SetRB(TXPlayer& p, float x, float z) {
  OnCollection<void>(p, [&](TXStretchGroupCollection& c) { c.RestrictRBPoint = {x, 0, z}; });
}
// A null pointer means that the coordinate is not wanted. The rows of GetLT and GetRB ask for
// zeroed variables on failure, so a script with a bad handle reads 0 and 0 instead of its old
// values.
void GetLT(TXPlayer& p, float* x, float* z) {
  OnCollection<void>(p, [&](TXStretchGroupCollection& c) {
    if (x) *x = c.RestrictLTPoint.x;
    if (z) *z = c.RestrictLTPoint.z;
  });
}
void GetRB(TXPlayer& p, float* x, float* z) {
  OnCollection<void>(p, [&](TXStretchGroupCollection& c) {
    if (x) *x = c.RestrictRBPoint.x;
    if (z) *z = c.RestrictRBPoint.z;
  });
}
// Flag and offset are replaced together. Switching the offset off with 0, 0, 0 therefore also
// loses the stored numbers; to keep them, pass the ones GetUseOffset gave.
void SetUseOffset(TXPlayer& p, bool use, float x, float y, float z) {
  OnCollection<void>(p, [&](TXStretchGroupCollection& c) {
    c.UseOffset = use;
    c.Offset = {x, y, z};
  });
}
// Unlike GetLT and GetRB, its row keeps the default of leaving the variables alone on failure, so
// a script should set them before the call.
void GetUseOffset(TXPlayer& p, bool* use, float* x, float* y, float* z) {
  OnCollection<void>(p, [&](TXStretchGroupCollection& c) {
    if (use) *use = c.UseOffset;
    if (x) *x = c.Offset.x;
    if (y) *y = c.Offset.y;
    if (z) *z = c.Offset.z;
  });
}

// ---------------------------------------------------------------------------
// A group's stretch target

// The group's own player's collection; none for a group of no player.
TXStretchGroupCollection* CollectionOfGroup(TXGroup& g) {
  // A group need not have a player. The null then makes AddGroup and SetOnlyGroup do nothing,
  // without an error.
  TXPlayer* p = g.GetPlayer();
  return p ? CollectionOf(*p) : nullptr;
}
// Gives the functions below a reference they can use unchecked. For a group of another kind it
// throws before any field is read or written, so a failed setter changes nothing.
TXFormationGroup& Formation(TXGroup& g) {
  TXFormationGroup* f = AsFormationGroup(&g);
  if (!f) throw Exception("the group is no formation group");
  return *f;
}

// Once: a group already in the collection is not added again, but the
// layout is undone either way (the order changed).
void AddGroup(TXGroup& g) {
  // The collection comes from the group's own player, which is why the row takes a group handle
  // and no player handle. A negative index means the group is not in it yet.
  if (TXStretchGroupCollection* c = CollectionOfGroup(g)) {
    if (c->IndexOfGroup(&g) < 0) c->AddGroup(&g);
    c->Completed = false;
  }
}
void SetOnlyGroup(TXGroup& g) {
  if (TXStretchGroupCollection* c = CollectionOfGroup(g)) {
    // Emptying first also makes a duplicate impossible, so the search that AddGroup does is not
    // needed here.
    c->Clear();
    c->AddGroup(&g);
  }
}
// Works on the group alone: neither the collection nor its Completed flag is consulted, so this
// applies a target even where ApplyPlayer would do nothing.
void ApplyGroup(TXGroup& g) { Formation(g).ApplyStretch(); }
// The columns are a stored field that SetCols writes, while the rows come from a getter and have
// no setter here. The table gives both a failure answer of 1 instead of 0, as it does for TargetX
// and TargetZ.
int32_t Cols(TXGroup& g) { return Formation(g).StretchCols; }
int32_t Rows(TXGroup& g) { return Formation(g).GetStretchRows(); }
float TargetAngle(TXGroup& g) { return Formation(g).StretchArrowAngle; }
float TargetX(TXGroup& g) { return Formation(g).StretchPosition.x; }
// World z, although the script knows it as TargetPositionY.
float TargetZ(TXGroup& g) { return Formation(g).StretchPosition.z; }
void SetCols(TXGroup& g, int32_t cols) { Formation(g).StretchCols = cols; }
// The angle, and the direction along the front (-sin A, 0, cos A).
void SetTargetAngle(TXGroup& g, float angle) {
  // Angle and direction describe the same facing and have to change together; writing
  // StretchArrowAngle alone would leave the direction of the previous angle behind.
  TXFormationGroup& f = Formation(g);
  f.StretchArrowAngle = angle;
  // The script's angle is in degrees, the sine and cosine take radians. Angle 0 gives the
  // direction (0, 0, 1); angle 90 gives a = pi/2 and, up to rounding, (-1, 0, 0).
  const double a = double(angle) * 3.14159265358979323846 / 180;
  f.StretchDirection = {float(-DetSin(a)), 0, float(DetCos(a))};
}
// Stored as given: the clamping that RunLogic does to its target is not done here, and y is set to
// 0.
void SetTargetPosition(TXGroup& g, float x, float z) { Formation(g).StretchPosition = {x, 0, z}; }
void SetWallMode(TXGroup& g, bool value) { Formation(g).StretchWallMode = value; }
bool WallMode(TXGroup& g) { return Formation(g).StretchWallMode; }

// ---------------------------------------------------------------------------
// Running the logics

TXFormationLogicBase* Logic(TXFormationLogicKind kind) {
  // Looked up anew on each call instead of being kept, so a change of project cannot leave an old
  // pointer here. Null without a players list, and callers have to check for it.
  TXPlayers* players = GetProjectPlayers();
  return players ? FormationLogicOf(*players, kind) : nullptr;
}
TXFormationLogicPoint* PointLogic() {
  TXPlayers* players = GetProjectPlayers();
  return players ? PointLogicOf(*players) : nullptr;
}
// The lines collection is an object of its own, not one of the formation logic kinds, so loops
// over the kinds do not reach it and SetMinDistance has to name it separately.
TXStretchLogicLinesCollection* Lines() {
  TXPlayers* players = GetProjectPlayers();
  return players ? StretchLogicLinesOf(*players) : nullptr;
}

// The target clamped like the collection's targets; the direction as
// given; the logic's own use-direction flag put back after the run.
template <TXFormationLogicKind Kind>
bool RunLogic(TXPlayer& p, float x, float z, bool useDirection, float dx, float dz) {
  // Both the logic and the collection are found before anything is written, so a false from here
  // leaves the shared logic untouched. The kind is a template argument because a row is built from
  // a function's address, and each kind thus gets a function of its own.
  TXFormationLogicBase* logic = Logic(Kind);
  TXStretchGroupCollection* c = CollectionOf(p);
  if (!logic || !c) return false;
  // Target and direction stay in the logic after the run. Since the logic serves every player,
  // they must be written anew before each run and never taken as belonging to this player.
  logic->TargetPosition = {c->ClampX(x), 0, c->ClampZ(z)};
  logic->Direction = {dx, 0, dz};
  // The caller's choice holds for this one run; the setting kept in the shared logic must not
  // change with it.
  const bool saved = logic->UseDirection;
  logic->UseDirection = useDirection;
  logic->Process(*c);
  logic->UseDirection = saved;
  // Read after the run, so the answer is the state the logic left. On true a script can go on to
  // ApplyPlayer; the run itself does not call it.
  return c->Completed;
}
// Takes no direction from the script, so the logic runs with whatever Direction and UseDirection
// it already holds.
bool RunPointDot(TXPlayer& p, float x, float z) {
  TXFormationLogicBase* logic = Logic(TXFormationLogicKind::flkPointDot);
  TXStretchGroupCollection* c = CollectionOf(p);
  if (!logic || !c) return false;
  logic->TargetPosition = {c->ClampX(x), 0, c->ClampZ(z)};
  logic->Process(*c);
  return c->Completed;
}
// The script gives neither target nor direction; the collection is the only thing handed over, and
// the logic's own fields are left as they stand.
bool RunAntiCover(TXPlayer& p) {
  TXFormationLogicBase* logic = Logic(TXFormationLogicKind::flkAntiCover);
  TXStretchGroupCollection* c = CollectionOf(p);
  if (!logic || !c) return false;
  logic->Process(*c);
  return c->Completed;
}
bool RunLines(TXPlayer& p, float fromX, float fromZ, float toX, float toZ) {
  TXStretchLogicLinesCollection* lines = Lines();
  TXStretchGroupCollection* c = CollectionOf(p);
  if (!lines || !c) return false;
  // Each coordinate is clamped by itself, so a line reaching past the bounds can change its slope.
  // If x ended at 100 and z were free, a line from (0, 0) to (200, 100) would end at (100, 100),
  // not at (100, 50) on the original line.
  lines->LineFrom = {c->ClampX(fromX), 0, c->ClampZ(fromZ)};
  lines->LineTo = {c->ClampX(toX), 0, c->ClampZ(toZ)};
  lines->Process(*c);
  return c->Completed;
}

// ---------------------------------------------------------------------------
// The logics' settings

constexpr TXFormationLogicKind kRowLogics[] = {
    TXFormationLogicKind::flkClassicDefence,    TXFormationLogicKind::flkClassicAttack,
    TXFormationLogicKind::flkDeepDefence,       TXFormationLogicKind::flkDeepAttack,
    TXFormationLogicKind::flkRightFlankDefence, TXFormationLogicKind::flkRightFlankAttack,
    TXFormationLogicKind::flkLeftFlankDefence,  TXFormationLogicKind::flkLeftFlankAttack};

// The spacing of the lines and of every logic but the point logic, whose
// published MinDistance takes it.
void SetMinDistance(float value) {
  if (TXStretchLogicLinesCollection* lines = Lines()) lines->GroupSpacing = value;
  // Walks the kinds by number, so they have to run from 0 to FormationLogicKindCount - 1 without
  // gaps. A kind added within that range is picked up by itself.
  for (int32_t k = 0; k < FormationLogicKindCount; ++k) {
    if (TXFormationLogicKind(k) == TXFormationLogicKind::flkPoint) continue;
    if (TXFormationLogicBase* logic = Logic(TXFormationLogicKind(k))) logic->GroupSpacing = value;
  }
  // The same field that SetPoint writes, so of the two calls the later one decides the point
  // logic's minimum distance.
  if (auto* point = PointLogic()) point->MinDistance = value;
}
// Without a players list the answer is 0, which a script cannot tell from a stored 0.
float PointMaxDistance() {
  auto* point = PointLogic();
  return point ? point->MaxDistance : 0.0f;
}
void SetPointMaxDistance(float value) {
  if (auto* point = PointLogic()) point->MaxDistance = value;
}
float PointMaxAngle() {
  auto* point = PointLogic();
  return point ? point->MaxAngle : 0.0f;
}
void SetPointMaxAngle(float value) {
  if (auto* point = PointLogic()) point->MaxAngle = value;
}
// Sets in one call what SetMinDistance, SetPointMaxDistance and SetPointMaxAngle set apart, but
// leaves the spacing of the other logics alone. The three values are not checked against each
// other.
void SetPoint(float minDistance, float maxDistance, float maxAngle) {
  if (auto* point = PointLogic()) {
    point->MinDistance = minDistance;
    point->MaxDistance = maxDistance;
    point->MaxAngle = maxAngle;
  }
}
void GetPoint(float* minDistance, float* maxDistance, float* maxAngle) {
  auto* point = PointLogic();
  // Without the point logic the variables are not written, so the caller keeps its old values.
  if (!point) return;
  if (minDistance) *minDistance = point->MinDistance;
  if (maxDistance) *maxDistance = point->MaxDistance;
  if (maxAngle) *maxAngle = point->MaxAngle;
}
float MaxWidth() {
  // One logic answers for the eight in kRowLogics, which SetAllMaxWidth gives the same value. A
  // width changed in one of the other seven by other means would not show here.
  TXFormationLogicBase* logic = Logic(TXFormationLogicKind::flkClassicDefence);
  return logic ? logic->MaxWidth : 0.0f;
}
void SetAllMaxWidth(float value) {
  // Only the eight kinds of kRowLogics are reached; flkLine, flkPoint, flkPointDot and
  // flkAntiCover keep their own width.
  for (TXFormationLogicKind kind : kRowLogics)
    if (TXFormationLogicBase* logic = Logic(kind)) logic->MaxWidth = value;
}
// The player is not used: the lines are shared, so every valid player handle gives the same
// object. 0 stands for no lines collection as well as for no object set.
int32_t LinesObject(TXPlayer&) {
  TXStretchLogicLinesCollection* lines = Lines();
  TXGameObject* object = lines ? lines->WallObject() : nullptr;
  return object ? object->ScriptId.Handle() : 0;
}
// Although the script names a player, the object is changed for all of them. The handle is
// resolved only when there is a lines collection to take the result.
void SetLinesObject(TXPlayer&, int32_t handle) {
  if (TXStretchLogicLinesCollection* lines = Lines()) lines->SetWallObject(CheckGameObjectHandle(handle));
}
// Without a lines collection the answer is false, the same as with the mode switched off.
bool LinesWallMode() {
  TXStretchLogicLinesCollection* lines = Lines();
  return lines && lines->WallMode;
}
void SetLinesWallMode(bool value) {
  if (TXStretchLogicLinesCollection* lines = Lines()) lines->WallMode = value;
}
float TransferDist() {
  TXStretchLogicLinesCollection* lines = Lines();
  return lines ? lines->GetTransferDist() : 0.0f;
}
void SetTransferDist(float value) {
  if (TXStretchLogicLinesCollection* lines = Lines()) lines->SetTransferDist(value);
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kPlayer = HandleArg(THandleKind::Player);
const TApiFailure kGroup = HandleArg(THandleKind::Group);
// For the group rows that answer 1 on failure. The value is written twice, here and as the second
// argument of Group, as in Group<&Cols, 1>; change both together.
const TApiFailure kGroupOne = HandleArg(THandleKind::Group, 1, TVarsOnFailure::Left);

// Binds a body that takes a player to the lookup of its owner; the table uses the ByHandle form.
// Fail is the numeric answer on failure, and Vars says what becomes of the script's variables.
// Group below has no Vars because no group row hands variables back.
template <auto Body, int32_t Fail = 0, TVarsOnFailure Vars = TVarsOnFailure::Left>
using Pair = Twins<PlayerOwner, Body, Fail, Vars>;
template <auto Body, int32_t Fail = 0>
using Group = Twins<GroupOwner, Body, Fail>;

// Name has to be a string literal, as it is joined with the literals around it: "Line" yields
// ProcessPlayerSLogicFrmLine. Kind is the bare enumerator and picks the RunLogic instance. PosY
// and DirY of the declaration arrive as z and dz.
#define ENGINE_RUN_ROW(Name, Kind)                                   \
  Row<&Pair<&RunLogic<TXFormationLogicKind::Kind>>::ByHandle>(       \
      "function ProcessPlayerSLogicFrm" Name                         \
      "(PlHandle: Integer; PosX: Float; PosY: Float; UseDirection: " \
      "Boolean; DirX: Float; DirY: Float): Boolean",                 \
      kPlayer)

// A row's place follows from its position in this list, starting at Stretch + 1 = 1 and ending at
// 61. Moving or inserting a row shifts all those after it, and a 62nd would take the place where
// the armies' block begins.
const auto kRows = Places<player_order::Stretch + 1>({
    Row<&Pair<&SetRowsCount>::ByHandle>("procedure SetPlayerStretchBrushRowsCount(PlHandle: Integer; Count: Integer)",
                                        kPlayer),
    Row<&Pair<&RowsCount>::ByHandle>("function GetPlayerStretchBrushRowsCount(PlHandle: Integer): Integer", kPlayer),
    Row<&Pair<&SetRowPriority>::ByHandle>(
        "procedure SetPlayerStretchBrushRowPriority(PlHandle: Integer; Row: Integer; Priority: Integer)", kPlayer),
    Row<&Group<&AddGroup>::ByHandle>("procedure AddPlayerStretchBrushGroupHandle(GRHandle: Integer)", kGroup),
    Row<&Group<&SetOnlyGroup>::ByHandle>("procedure SetPlayerStretchBrushGroupHandle(GRHandle: Integer)", kGroup),
    Row<&Pair<&ClearGroups>::ByHandle>("procedure ClearPlayerStretchBrushGroups(PlHandle: Integer)", kPlayer),
    Row<&Pair<&ApplyPlayer>::ByHandle>("procedure ApplyPlayerStretchBrush(PlHandle: Integer)", kPlayer),
    Row<&Group<&ApplyGroup>::ByHandle>("procedure ApplyGroupStretchBrush(GRHandle: Integer)", kGroup),
    Row<&Pair<&SetCompleted>::ByHandle>("procedure SetPlayerStretchBrushCompleted(PlHandle: Integer; Value: Boolean)",
                                        kPlayer),
    Row<&Pair<&RayTrace>::ByHandle>("procedure PlayerStretchBrushRayTrace(PlHandle: Integer)", kPlayer),
    Row<&Pair<&GroupHandleByIndex>::ByHandle>(
        "function GetPlayerStretchBrushGroupHandleByIndex(PlHandle: Integer; Index: Integer): Integer", kPlayer),
    Row<&Pair<&Completed>::ByHandle>("function GetPlayerStretchBrushCompleted(PlHandle: Integer): Boolean", kPlayer),
    Row<&Pair<&GroupsCount>::ByHandle>("function GetPlayerStretchBrushGroupsCount(PlHandle: Integer): Integer",
                                       kPlayer),
    Row<&Group<&Cols, 1>::ByHandle>("function GetPlayerStretchBrushGroupCols(GRHandle: Integer): Integer", kGroupOne),
    Row<&Group<&Rows, 1>::ByHandle>("function GetPlayerStretchBrushGroupRows(GRHandle: Integer): Integer", kGroupOne),
    Row<&Group<&TargetAngle>::ByHandle>("function GetPlayerStretchBrushGroupTargetAngle(GRHandle: Integer): Float",
                                        kGroup),
    Row<&Group<&TargetX, 1>::ByHandle>("function GetPlayerStretchBrushGroupTargetPositionX(GRHandle: Integer): Float",
                                       kGroupOne),
    Row<&Group<&TargetZ, 1>::ByHandle>("function GetPlayerStretchBrushGroupTargetPositionY(GRHandle: Integer): Float",
                                       kGroupOne),
    Row<&Group<&SetCols>::ByHandle>("procedure SetPlayerStretchBrushGroupCols(GRHandle: Integer; Cols: Integer)",
                                    kGroup),
    Row<&Group<&SetTargetAngle>::ByHandle>(
        "procedure SetPlayerStretchBrushGroupTargetAngle(GRHandle: Integer; Angle: Float)", kGroup),
    Row<&Group<&SetTargetPosition>::ByHandle>(
        "procedure SetPlayerStretchBrushGroupTargetPosition(GRHandle: Integer; X: Float; Z: Float)", kGroup),
    Row<&Group<&SetWallMode>::ByHandle>(
        "procedure SetPlayerStretchBrushGroupWallMode(GRHandle: Integer; aVal: Boolean)", kGroup),
    Row<&Group<&WallMode>::ByHandle>("function GetPlayerStretchBrushGroupWallMode(GRHandle: Integer): Boolean", kGroup),
    Row<&Pair<&SetAdditive>::ByHandle>("procedure SetPlayerStretchBrushAdditiveMode(plHandle: Integer; aVal: Boolean)",
                                       kPlayer),
    Row<&Pair<&Additive>::ByHandle>("function GetPlayerStretchBrushAdditiveMode(plHandle: Integer): Boolean", kPlayer),
    ENGINE_RUN_ROW("ClassicDefence", flkClassicDefence),
    ENGINE_RUN_ROW("ClassicAttack", flkClassicAttack),
    ENGINE_RUN_ROW("DeepDefence", flkDeepDefence),
    ENGINE_RUN_ROW("DeepAttack", flkDeepAttack),
    ENGINE_RUN_ROW("RightFlankDefence", flkRightFlankDefence),
    ENGINE_RUN_ROW("RightFlankAttack", flkRightFlankAttack),
    ENGINE_RUN_ROW("LeftFlankDefence", flkLeftFlankDefence),
    ENGINE_RUN_ROW("LeftFlankAttack", flkLeftFlankAttack),
    ENGINE_RUN_ROW("Line", flkLine),
    ENGINE_RUN_ROW("Point", flkPoint),
    Row<&Pair<&RunPointDot>::ByHandle>(
        "function ProcessPlayerSLogicFrmPointDot(PlHandle: Integer; PosX: Float; PosY: Float): Boolean", kPlayer),
    Row<&Pair<&RunAntiCover>::ByHandle>("function ProcessPlayerSLogicFrmAntiCover(PlHandle: Integer): Boolean",
                                        kPlayer),
    Row<&Pair<&RunLines>::ByHandle>("function ProcessPlayerStretchBrushLogicLines(PlHandle: Integer; FromX: Float; "
                                    "FromY: Float; ToX: Float; ToY: Float): Boolean",
                                    kPlayer),
    Row<&SetMinDistance>("procedure SetPlayersStretchBrushesMinDistance(MinDistance: Float)"),
    Row<&PointMaxDistance>("function GetPlayersLogicPointMaxDistance : Float"),
    Row<&SetPointMaxDistance>("procedure SetPlayersLogicPointMaxDistance(aMaxDistance : Float)"),
    Row<&PointMaxAngle>("function GetPlayersLogicPointMaxAngle : Float"),
    Row<&SetPointMaxAngle>("procedure SetPlayersLogicPointMaxAngle(aMaxAngle : Float)"),
    Row<&Pair<&SetRestrict>::ByHandle>("procedure SetPlayerStretchBrushRestrictMode(PlHandle: Integer; Value: Boolean)",
                                       kPlayer),
    Row<&Pair<&Restrict>::ByHandle>("function GetPlayerStretchBrushRestrictMode(PlHandle: Integer): Boolean", kPlayer),
    Row<&Pair<&SetLT>::ByHandle>(
        "procedure SetPlayerStretchBrushRestrictLTPoint(PlHandle: Integer; LTPointX, LTPointY : Float)", kPlayer),
    Row<&Pair<&SetRB>::ByHandle>(
        "procedure SetPlayerStretchBrushRestrictRBPoint(PlHandle: Integer; RBPointX, RBPointY : Float)", kPlayer),
    Row<&Pair<&GetLT, 0, TVarsOnFailure::Zeroed>::ByHandle>(
        "procedure GetPlayerStretchBrushRestrictLTPoint(PlHandle: Integer; var LTPointX : Float; var LTPointY : Float)",
        HandleArg(THandleKind::Player, 0, TVarsOnFailure::Zeroed)),
    Row<&Pair<&GetRB, 0, TVarsOnFailure::Zeroed>::ByHandle>(
        "procedure GetPlayerStretchBrushRestrictRBPoint(PlHandle: Integer; var RBPointX : Float; var RBPointY : Float)",
        HandleArg(THandleKind::Player, 0, TVarsOnFailure::Zeroed)),
    Row<&SetPoint>("procedure SetPlayersSLogicFrmPoint(MinDistance, MaxDistance, MaxAngle: Float)"),
    Row<&GetPoint>("procedure GetPlayersSLogicFrmPoint(var MinDistance : Float; var MaxDistance : Float; var "
                   "MaxAngle: Float)"),
    Row<&Pair<&SetUseOffset>::ByHandle>("procedure SetPlayerStretchBrushUseOffset(plHandle: Integer; UseOffset: "
                                        "Boolean; OffsetX, OffsetY, OffsetZ : Float)",
                                        kPlayer),
    Row<&Pair<&GetUseOffset>::ByHandle>("procedure GetPlayerStretchBrushUseOffset(plHandle: Integer; var UseOffset: "
                                        "Boolean; var OffsetX : Float; var OffsetY : Float; var OffsetZ : Float)",
                                        kPlayer),
    Row<&MaxWidth>("function GetSLogicFrmMaxWidth : Float"),
    Row<&SetAllMaxWidth>("procedure SetAllFormationLogicsMaxWidth(cMaxWidth : Float)"),
    Row<&Pair<&LinesObject>::ByHandle>("function GetPlayerStretchLogicLinesGO(plHandle : Integer) : Integer", kPlayer),
    Row<&Pair<&SetLinesObject>::ByHandle>(
        "procedure SetPlayerStretchLogicLinesGO(plHandle : Integer; goHandle : Integer)", kPlayer),
    Row<&LinesWallMode>("function GetPlayersStretchLogicLinesWallMode : Boolean"),
    Row<&SetLinesWallMode>("procedure SetPlayersStretchLogicLinesWallMode(aWallMode : Boolean)"),
    Row<&TransferDist>("function GetPlayersStretchTransferDist : Float"),
    Row<&SetTransferDist>("procedure SetPlayersStretchTransferDist(aDist : Float)"),
});
#undef ENGINE_RUN_ROW
// The count is tied to player_order::Armies = 61, the base of the next block. Adding or removing a
// row means adjusting the bases in player_order too, not just this number.
static_assert(std::size(kRows) == 61, "the stretch brush and formation logics topic has 61 members");

}  // namespace
}  // namespace players_stretch

// The one way in from outside: the bodies above sit in an unnamed namespace and are reached only
// through the table.
TApiTable PlayerStretchRows() { return players_stretch::kRows; }

}  // namespace engine::scriptapi
