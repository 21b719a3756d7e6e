// What a group's scripts read of its surroundings: distances, quarters and
// angles to other groups and points, the enemy and friend tables (filled
// by one call, then read by index, quarter and distance), the groups that
// stand between two others, where to come to, evade to or retreat to,
// lines of sight and straight paths, and the objects and groups in an area
// (the group's nearest-object list and the scripts' own group list).
//
// The tables and lists are snapshots held by identity: an entry whose group
// or object was freed since reads as missing (handle 0, distance 3.4e38,
// quarter 0) and the searches and counts pass over it.
//
// Rows with two group handles fail when either is not found. Besides the
// family's defaults: the fast distance of a missing group is 3.4e38, the
// index searches answer -1, and the come-to, evade and retreat procedures
// set their var parameters to 0.
//
// Sections: helpers | distances and quarters | tables | groups between |
// proposals and lines | areas | rows
#include <cmath>
#include <vector>

#include "movement/groups/group.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/groups/groups.h"
#include "terrain/space/spacepartition.h"

namespace engine::scriptapi {

namespace groups_neighbours {
namespace {

// Shares the tables' own no-entry distance, so a script can test a missing group and a missing
// table entry the same way. A range test such as dist < 50 is false for it, which is what keeps a
// missing group from counting as near.
constexpr float kFar = TXGroupTable::NoDistance;

// ---------------------------------------------------------------------------
// Helpers

int32_t HandleOf(const TXGroup* group) { return group ? GroupHandleEncode(group) : 0; }
// Looks up the second group of a pair; null means not found. The first group is resolved before a
// body taking TXFormationGroup& runs, so those bodies have just this one pointer to test.
TXFormationGroup* Other(int32_t handle) { return FormationGroupByHandle(handle); }

// Runs body(g, other) when the other group is found; fallback otherwise.
template <class R, class F>
R WithOther(TXFormationGroup& g, int32_t other, F&& body, R fallback = R{}) {
  // R has to be spelled out by the caller, as in WithOther<float>, because it can't be deduced
  // from a default argument. The callers here all leave fallback out, so a missing other group
  // gives 0, 0.0 or false, depending on R.
  TXFormationGroup* o = Other(other);
  return o ? body(g, *o) : fallback;
}

// ---------------------------------------------------------------------------
// Distances and quarters

float Distance(TXFormationGroup& g, int32_t other) {
  // A missing other group gives 0, the same number as two groups on one spot. Use FastDistance
  // where a script has to tell the two apart by the value.
  return WithOther<float>(g, other, [](TXFormationGroup& a, TXFormationGroup& b) { return a.GetDistanceToGroup(&b); });
}
// The relation is asked from the side of g's player towards the other's, and EnemyInArea asks it
// in the same direction. A group without a player has no enemies, so the answer is false before
// the other player is looked at.
bool IsEnemy(TXFormationGroup& g, int32_t other) {
  return WithOther<bool>(g, other, [](TXFormationGroup& a, TXFormationGroup& b) {
    TXPlayer* mine = a.GetPlayer();
    return mine && mine->IsEnemy(b.GetPlayer());
  });
}
// The answer is relative to g, so swapping the two handles asks a different question. With the
// other group missing it is 0, the value a missing table entry also has.
int32_t Quarter(TXFormationGroup& g, int32_t other, float fov) {
  return WithOther<int32_t>(g, other,
                            [fov](TXFormationGroup& a, TXFormationGroup& b) { return a.GetRelativeQuarter(&b, fov); });
}
// There is no second group to look up, so the call always reaches the group's own calculation. The
// script declaration names the second coordinate Y, but it arrives here as z: scripts give a
// ground position as X and Y, the engine as x and z.
int32_t PointQuarter(TXFormationGroup& g, float x, float z, float fov) {
  return g.GetRelativeQuarterOfPoint(x, z, fov);
}
float AngleTo(TXFormationGroup& g, int32_t other) {
  return WithOther<float>(g, other, [](TXFormationGroup& a, TXFormationGroup& b) { return a.GetAngleToGroup(&b); });
}
// 3.4e38 when either group is missing (the family's 0 would read as "on
// top of each other").
float FastDistance(int32_t handle, int32_t other) noexcept {
  // Takes both handles raw and resolves them itself, as WithOther's default of 0 would not do
  // here. Either lookup failing gives kFar, and the row carries the same value as its failure
  // result.
  TXFormationGroup* g = FormationGroupByHandle(handle);
  TXFormationGroup* o = Other(other);
  return g && o ? g->GetFastDistanceToGroup(o) : kFar;
}

// ---------------------------------------------------------------------------
// Tables

void CalcEnemies(TXFormationGroup& g, float maxDist) { g.CalcEnemyGroupData(maxDist); }
// Fills the friend table as CalcEnemies fills the enemy one. The readers below don't refresh
// anything: they see the groups, distances and quarters as they stood at the last fill, so a
// script has to call this again once groups have moved.
void CalcFriends(TXFormationGroup& g, float maxDist) { g.CalcFriendGroupData(maxDist); }

// Picks the table at compile time, so that one body serves both the enemy row and the friend row.
// It returns a reference to the group's own table, not a copy, so a later fill shows through it.
template <bool Enemies>
const TXGroupTable& Table(TXFormationGroup& g) {
  return Enemies ? g.EnemyGroupData() : g.FriendGroupData();
}
template <bool Enemies>
int32_t Count(TXFormationGroup& g) {
  return Table<Enemies>(g).Count();
}
template <bool Enemies>
int32_t EntryHandle(TXFormationGroup& g, int32_t index) {
  // An entry whose group is gone comes back as null and so as handle 0. A script walking the
  // indices should test for 0 before it uses the handle.
  return HandleOf(Table<Enemies>(g).Group(index));
}
template <bool Enemies>
float EntryDist(TXFormationGroup& g, int32_t index) {
  return Table<Enemies>(g).Dist(index);
}
template <bool Enemies>
int32_t EntryMyRQ(TXFormationGroup& g, int32_t index) {
  return Table<Enemies>(g).MyRQ(index);
}
template <bool Enemies>
int32_t EntryHisRQ(TXFormationGroup& g, int32_t index) {
  return Table<Enemies>(g).HisRQ(index);
}
template <bool Enemies>
int32_t MinDistIndex(TXFormationGroup& g) {
  // This reads a field of the table and runs no search. The distance and the group that belong to
  // the nearest entry are asked for separately by MinDist and MinDistHandle.
  return Table<Enemies>(g).MinDistIndex;
}
template <bool Enemies>
float MinDist(TXFormationGroup& g) {
  return Table<Enemies>(g).MinDist();
}
template <bool Enemies>
int32_t MinDistHandle(TXFormationGroup& g) {
  return HandleOf(Table<Enemies>(g).MinDistGroup());
}
template <bool Enemies>
int32_t CountInQuarter(TXFormationGroup& g, float dist, int32_t rq) {
  // The search sees just what the last fill put in the table, so a dist larger than the maxDist of
  // that fill brings in no further groups.
  return Table<Enemies>(g).CountInQuarter(dist, rq);
}
template <bool Enemies>
int32_t NearestInQuarter(TXFormationGroup& g, float dist, int32_t rq) {
  // The result is an index into the same table, meant for EntryHandle, EntryDist and the quarter
  // readers with the same Enemies value. An enemy index used on the friend table would name an
  // unrelated group. No match is -1, since 0 is a valid index.
  return Table<Enemies>(g).NearestIndexInQuarter(dist, rq);
}
template <bool Enemies>
int32_t NearestInDist(TXFormationGroup& g, float dist) {
  return Table<Enemies>(g).NearestIndex(dist);
}
template <bool Enemies>
bool ExistInDist(TXFormationGroup& g, float dist) {
  return Table<Enemies>(g).ExistInDist(dist);
}
template <bool Enemies>
bool ExistInQuarter(TXFormationGroup& g, float dist, int32_t rq) {
  return Table<Enemies>(g).ExistInQuarter(dist, rq);
}
// Unlike the searches above, the two front searches are methods of the group, not of the table,
// and exist for enemies alone, hence no template. Their result is an enemy index, so it goes with
// the enemy readers.
int32_t NearestInFront(TXFormationGroup& g, float dist) { return g.GetNearestEnemyIndexInFront(dist); }
int32_t NearestInMyFront(TXFormationGroup& g, float dist) { return g.GetNearestEnemyIndexInMyFront(dist); }

// ---------------------------------------------------------------------------
// Groups between

template <TXGroup* (TXFormationGroup::*Between)(TXGroup*)>
int32_t BetweenGroups(TXFormationGroup& g, int32_t other) {
  // Four rows share this body and differ in the member function passed as Between: friend or
  // enemy, each with and without the line form. Handle 0 stands both for nobody between and for a
  // missing other group.
  return WithOther<int32_t>(g, other,
                            [](TXFormationGroup& a, TXFormationGroup& b) { return HandleOf((a.*Between)(&b)); });
}
// A second template is needed because the in-FOV searches take an extra float, so their member
// pointers don't fit BetweenGroups.
template <TXGroup* (TXFormationGroup::*Between)(TXGroup*, float)>
int32_t BetweenInFOV(TXFormationGroup& g, int32_t other, float fov) {
  return WithOther<int32_t>(
      g, other, [fov](TXFormationGroup& a, TXFormationGroup& b) { return HandleOf((a.*Between)(&b, fov)); });
}
int32_t BetweenCoords(TXFormationGroup& g, float startX, float startZ, float endX, float endZ) {
  // The segment is built at height 0 from ground coordinates: 10, 20, 50, 60 becomes {10, 0, 20}
  // to {50, 0, 60}. Giving the numbers in the order x, x, z, z would describe another segment
  // without any error.
  return HandleOf(g.FindGroupOnSegment({startX, 0, startZ}, {endX, 0, endZ}));
}
// Asks whether g is in front of the other group, not the reverse, so the order of the handles
// matters.
bool InFrontOf(TXFormationGroup& g, int32_t other) {
  return WithOther<bool>(g, other, [](TXFormationGroup& a, TXFormationGroup& b) { return a.IsInFrontOf(&b); });
}

// ---------------------------------------------------------------------------
// Proposals and lines

// x, z := the point proposal gives, or 0 and 0 when the other group is
// missing.
template <void (TXFormationGroup::*Proposal)(TXGroup*, float, TVec3f&)>
void Propose(TXFormationGroup& g, int32_t other, float maxDist, float* x, float* z) {
  // The zeros are the answer for a missing other group, as the proposal is then not called. A
  // missing first group never gets here; ZeroingForms and kGroupZeroed cover that case.
  TVec3f pos{0, 0, 0};
  if (TXFormationGroup* o = Other(other)) (g.*Proposal)(o, maxDist, pos);
  // Each output pointer is tested on its own, so a caller may leave one out. The height in pos is
  // dropped, because these procedures hand scripts a ground point.
  if (x) *x = pos.x;
  if (z) *z = pos.z;
}
// No other group is involved, and unlike Propose this hands out all three components, height
// included. A missing group is dealt with by the row's zeroing form, before this body runs.
void Retreat(TXFormationGroup& g, float radius, float distance, float* x, float* y, float* z) {
  TVec3f pos;
  g.GetRetreatVector(radius, distance, pos);
  if (x) *x = pos.x;
  if (y) *y = pos.y;
  if (z) *z = pos.z;
}
bool DirectPath(TXFormationGroup& g, int32_t other) {
  return WithOther<bool>(g, other, [](TXFormationGroup& a, TXFormationGroup& b) { return a.IsDirectPathToGroup(&b); });
}
// False covers a missing other group as well as a blocked view, so it doesn't prove that something
// stands between the two. CheckLine and DirectPath answer in the same way.
bool DirectVisible(TXFormationGroup& g, int32_t other, float offset, int32_t priority) {
  return WithOther<bool>(g, other, [offset, priority](TXFormationGroup& a, TXFormationGroup& b) {
    return a.IsDirectVisibleGroup(&b, offset, priority);
  });
}
bool CheckLine(TXFormationGroup& g, int32_t other, int32_t priority) {
  return WithOther<bool>(
      g, other, [priority](TXFormationGroup& a, TXFormationGroup& b) { return a.CheckLineToGroup(&b, priority); });
}

// ---------------------------------------------------------------------------
// Areas: the rectangle of width x height centred on (x, z), gathered from
// the space partition's sectors that overlap it.

int32_t NearestCount(TXFormationGroup& g) { return g.CountNearestObjects(); }
void ClearNearest(TXFormationGroup& g) { g.ClearNearestObjects(); }
// Writes to a list the group itself holds, which NearestCount and NearestObject then read by
// index. It is separate from the scripts' group list filled by GatherGroups.
void GatherNearest(TXFormationGroup& g, float x, float z, float width, float height) {
  g.GetNearestObjectsInArea(x, z, width, height);
}
int32_t NearestObject(TXFormationGroup& g, int32_t index) {
  // The list can give null for an index, for instance when the object was freed after the
  // gathering; that reads as handle 0.
  const TXGameObject* object = g.GetNearestObject(index);
  return object ? object->ScriptId.Handle() : 0;
}

// The group of the first gathered object whose group passes test.
template <class F>
int32_t FirstGroupInArea(TXFormationGroup& g, float x, float z, float width, float height, F&& test) {
  // The search goes through the group's own nearest-object list. EnemyInArea and FriendInArea
  // therefore change what NearestCount and NearestObject report afterwards, and a script that
  // still needs its gathered list should read it first.
  g.GetNearestObjectsInArea(x, z, width, height);
  TXPlayer* mine = g.GetPlayer();
  // Without an own player there is nobody to compare with, so nothing can match. The list has been
  // gathered by then all the same.
  if (!mine) return 0;
  for (int32_t i = 0; i < g.CountNearestObjects(); ++i) {
    const TXGameObject* object = g.GetNearestObject(i);
    // Freed objects and objects without a group are skipped here, so test can take both its
    // arguments as references.
    TXGroup* group = object ? GroupOf(*object) : nullptr;
    // The first match in list order wins, with no comparison of distances. If the objects belong
    // in turn to a friend's group, enemy group 1 and enemy group 2, EnemyInArea returns enemy
    // group 1 even if group 2 is closer.
    if (group && test(*mine, *group)) return HandleOf(group);
  }
  return 0;
}
// An enabled group of an enemy player.
int32_t EnemyInArea(TXFormationGroup& g, float x, float z, float width, float height) {
  return FirstGroupInArea(g, x, z, width, height, [](TXPlayer& mine, TXGroup& group) {
    // A disabled enemy group doesn't end the search; the loop goes on to the next object.
    return group.Enabled && mine.IsEnemy(group.GetPlayer());
  });
}
// Any group of the own player (this group too) or of a friend.
int32_t FriendInArea(TXFormationGroup& g, float x, float z, float width, float height) {
  return FirstGroupInArea(g, x, z, width, height, [](TXPlayer& mine, TXGroup& group) {
    TXPlayer* player = group.GetPlayer();
    // There is no Enabled test here, unlike in EnemyInArea, so disabled groups count too. The own
    // player is compared by address, apart from the friend relation. As the asking group qualifies
    // as well, it can be the answer when its own objects are met first.
    return player == &mine || mine.IsFriend(player);
  });
}

// The scripts' group list: every group that owns a visible game object in
// the area, once, in the order met, whatever its player. Kept until the
// next gathering (and emptied when the family is registered again).
TXCheckedList<TXGroup>& GroupList() {
  // One list for the whole program, built on first use. It belongs to no group or script, so a
  // gathering by one script replaces what another was reading; gather and read in one go.
  static TXCheckedList<TXGroup> list;
  return list;
}
void GatherGroups(float x, float z, float width, float height) {
  TXCheckedList<TXGroup>& list = GroupList();
  // Cleared before the world is checked, so that with no players or no space partition the list
  // ends up empty instead of keeping the previous area's groups.
  list.Clear();
  TXPlayers* players = GetProjectPlayers();
  TXSpacePartition* space = players ? players->SpacePartition() : nullptr;
  if (!space) return;
  std::vector<TXGameObject*> found;
  // Turns centre and size into two corners. For x 100, z 50, width 40 and height 20 they are (80,
  // 40) and (120, 60). No position is tested in this function afterwards, so the partition's
  // answer alone decides which objects are in the area.
  GetGameObjectsInSectors(*space, x - width / 2, z - height / 2, x + width / 2, z + height / 2, found);
  for (const TXGameObject* object : found) {
    // Visibility is asked of the object, not the group: one visible member is enough to list a
    // group whose other members are hidden. Pointers in found are taken as non-null.
    TXGroup* group = object->Visible() ? GroupOf(*object) : nullptr;
    // A group with ten visible objects is met ten times, and the Contains test keeps it to one
    // entry. The group is stored together with its script handle, the identity by which a freed
    // group can later be told from a live one.
    if (group && !list.Contains(group)) list.Add(group, group->ScriptId.Handle());
  }
}
int32_t GroupListCount() { return GroupList().Count(); }
// An index that yields no group gives 0, so scripts should check the handle even for indices below
// GroupListCount.
int32_t GroupListHandle(int32_t index) { return HandleOf(GroupList().Get(index)); }

// ---------------------------------------------------------------------------
// Rows

template <auto Body>
using Forms = Twins<FormationGroupOwner, Body>;
// The index searches: -1 for a missing group as for no match.
template <auto Body>
using MinusOneForms = Twins<FormationGroupOwner, Body, -1>;
// For bodies with var parameters: when the own group is missing the body doesn't run, so the zeros
// have to come from this form. Propose sets them itself when just the other group is missing.
template <auto Body>
using ZeroingForms = Twins<FormationGroupOwner, Body, 0, TVarsOnFailure::Zeroed>;

// A row names its failure twice, in the form it uses and in the value given here, and the two have
// to agree: Forms with kGroup, MinusOneForms with kGroupSearch, ZeroingForms with kGroupZeroed.
// Change one and the other must follow.
const TApiFailure kGroup = HandleArg(THandleKind::Group);
const TApiFailure kGroupSearch = HandleArg(THandleKind::Group, -1, TVarsOnFailure::Left);
const TApiFailure kGroupZeroed = HandleArg(THandleKind::Group, 0, TVarsOnFailure::Zeroed);
// Used by the FastDistance row alone, whose body resolves its handles itself and goes through none
// of the forms.
const TApiFailure kGroupFar = HandleArgFloat(THandleKind::Group, kFar);

// Short names for the Enemies argument, so that Count<E> and Count<F> stay readable in the rows.
// The type parameter F of WithOther and FirstGroupInArea is unrelated.
constexpr bool E = true, F = false;

// Each row ties a body to the declaration scripts see. The declared parameters after the first
// group handle must follow the body's in order and type: (GRHandle1, GRHandle2, FOV) goes with
// Quarter(g, other, fov). In the area rows the declared Y is the body's z. The three group-list
// rows take no group handle, so they name the function directly and give no failure value.
const auto kRows = Places<group_order::Neighbours + 1>({
    Row<&Forms<&Distance>::ByHandle>(
        "function GroupGetDistanceByHandle(GRHandle: Integer; GRHandleTarget: Integer): Float", kGroup),
    Row<&Forms<&IsEnemy>::ByHandle>(
        "function GroupGetIsEnemyByHandle(GRHandle: Integer; EnemyGRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&NearestCount>::ByHandle>("function GetGroupCountNearestObjectsByHandle(GRHandle: Integer): Integer",
                                         kGroup),
    Row<&Forms<&ClearNearest>::ByHandle>("procedure GroupClearNearestObjectsByHandle(GRHandle: Integer)", kGroup),
    Row<&Forms<&GatherNearest>::ByHandle>("procedure GroupGetNearestObjectsInAreaByHandle(GRHandle: Integer; X: Float; "
                                          "Y: Float; Width: Float; Height: Float)",
                                          kGroup),
    Row<&Forms<&NearestObject>::ByHandle>(
        "function GetGroupNearestObjectsByHandle(GRHandle: Integer; Index: Integer): Integer", kGroup),
    Row<&Forms<&Quarter>::ByHandle>(
        "function GetGroupRelativeQuarterExtByHandle(GRHandle1: integer; GRHandle2: integer; FOV: Float): integer",
        kGroup),
    Row<&Forms<&PointQuarter>::ByHandle>(
        "function GetGroupRelativeQuarterPointExtByHandle(GRHandle: integer; X: Float; Y: Float; FOV: Float): integer",
        kGroup),
    Row<&Forms<&EnemyInArea>::ByHandle>("function GetGroupEnemyGRHandleInAreaByHandle(GRHandle: Integer; X: Float; Y: "
                                        "Float; Width: Float; Height: Float): Integer",
                                        kGroup),
    Row<&Forms<&FriendInArea>::ByHandle>(
        "function GetGroupFriendGRHandleInAreaByHandle(GRHandle: Integer; X: Float; Y: "
        "Float; Width: Float; Height: Float): Integer",
        kGroup),
    Row<&Forms<&AngleTo>::ByHandle>("function GroupGetAngleToGroup(GRHandle: Integer; ToGRHandle: Integer): Float",
                                    kGroup),
    Row<&Forms<&CalcEnemies>::ByHandle>("procedure GroupCalcEnemyGroupDataByHandle(GRHandle: Integer; maxDist: Float)",
                                        kGroup),
    Row<&Forms<&Count<E>>::ByHandle>("function GetGroupCountOfEnemyGroupByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&Forms<&EntryHandle<E>>::ByHandle>(
        "function GetGroupEnemyGroupDataHandleByHandle(GRHandle: Integer; Index: Integer): Integer", kGroup),
    Row<&Forms<&EntryDist<E>>::ByHandle>(
        "function GetGroupEnemyGroupDataDistByHandle(GRHandle: Integer; Index: Integer): Float", kGroup),
    Row<&Forms<&EntryMyRQ<E>>::ByHandle>(
        "function GetGroupEnemyGroupDataMyRQByHandle(GRHandle: Integer; Index: Integer): Integer", kGroup),
    Row<&Forms<&EntryHisRQ<E>>::ByHandle>(
        "function GetGroupEnemyGroupDataHisRQByHandle(GRHandle: Integer; Index: Integer): Integer", kGroup),
    Row<&Forms<&CalcFriends>::ByHandle>("procedure GroupCalcFriendGroupDataByHandle(GRHandle: Integer; maxDist: Float)",
                                        kGroup),
    Row<&Forms<&Count<F>>::ByHandle>("function GetGroupCountOfFriendGroupByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&Forms<&EntryHandle<F>>::ByHandle>(
        "function GetGroupFriendGroupDataHandleByHandle(GRHandle: Integer; Index: Integer): Integer", kGroup),
    Row<&Forms<&EntryDist<F>>::ByHandle>(
        "function GetGroupFriendGroupDataDistByHandle(GRHandle: Integer; Index: Integer): Float", kGroup),
    Row<&Forms<&EntryMyRQ<F>>::ByHandle>(
        "function GetGroupFriendGroupDataMyRQByHandle(GRHandle: Integer; Index: Integer): Integer", kGroup),
    Row<&Forms<&EntryHisRQ<F>>::ByHandle>(
        "function GetGroupFriendGroupDataHisRQByHandle(GRHandle: Integer; Index: Integer): Integer", kGroup),
    Row<&Forms<&DirectPath>::ByHandle>(
        "function GetGroupDirectPathToGroup(GRHandle: Integer; ToGRHandle: Integer): Boolean", kGroup),
    Row<&FastDistance>("function GetGroupFastDistanceToGroupByHandle(GRHandle: Integer; ToGRHandle: Integer): Float",
                       kGroupFar),
    Row<&Forms<&BetweenGroups<&TXFormationGroup::FindFriendGroupBetween>>::ByHandle>(
        "function GetGroupFriendGroupBetweenGroupByHandle(GRHandle: Integer; ToGRHandle: Integer): Integer", kGroup),
    Row<&Forms<&BetweenGroups<&TXFormationGroup::FindFriendGroupBetweenOnLine>>::ByHandle>(
        "function GetGroupFriendGroupBetweenGroupLineByHandle(GRHandle: Integer; ToGRHandle: Integer): Integer",
        kGroup),
    Row<&Forms<&BetweenInFOV<&TXFormationGroup::FindFriendGroupBetweenInFOV>>::ByHandle>(
        "function GetGroupFriendGroupBetweenGroupInMyFOVByHandle(GRHandle: Integer; ToGRHandle: Integer; aFOV: "
        "Float): Integer",
        kGroup),
    Row<&Forms<&BetweenGroups<&TXFormationGroup::FindEnemyGroupBetween>>::ByHandle>(
        "function GetEnemyGroupBetweenGroupByHandle(GRHandle: Integer; ToGRHandle: Integer): Integer", kGroup),
    Row<&Forms<&BetweenGroups<&TXFormationGroup::FindEnemyGroupBetweenOnLine>>::ByHandle>(
        "function GetEnemyGroupBetweenGroupLineByHandle(GRHandle: Integer; ToGRHandle: Integer): Integer", kGroup),
    Row<&Forms<&BetweenInFOV<&TXFormationGroup::FindEnemyGroupBetweenInFOV>>::ByHandle>(
        "function GetEnemyGroupBetweenGroupInMyFOVByHandle(GRHandle: Integer; ToGRHandle: Integer; aFov: Float): "
        "Integer",
        kGroup),
    Row<&Forms<&BetweenCoords>::ByHandle>(
        "function GetGroupBetweenCoordsHandle(GRHandle: Integer; StartX, StartZ, EndX, EndZ : Float): Integer", kGroup),
    Row<&Forms<&MinDistIndex<E>>::ByHandle>(
        "function GetGroupMinDistIndexToEnemyGroupByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&Forms<&MinDist<E>>::ByHandle>("function GetGroupMinDistToEnemyGroupByHandle(GRHandle: Integer): Float",
                                       kGroup),
    Row<&Forms<&MinDistHandle<E>>::ByHandle>(
        "function GetGroupMinDistHandleToEnemyGroupByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&Forms<&MinDistIndex<F>>::ByHandle>(
        "function GetGroupMinDistIndexToFriendGroupByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&Forms<&MinDist<F>>::ByHandle>("function GetGroupMinDistToFriendGroupByHandle(GRHandle: Integer): Float",
                                       kGroup),
    Row<&Forms<&MinDistHandle<F>>::ByHandle>(
        "function GetGroupMinDistHandleToFriendGroupByHandle(GRHandle: Integer): Integer", kGroup),
    Row<&Forms<&InFrontOf>::ByHandle>(
        "function GetGroupInFrontOfGroupByHandle(GRHandle: Integer; ToGRHandle: Integer): Boolean", kGroup),
    Row<&Forms<&CountInQuarter<F>>::ByHandle>(
        "function GetGroupFriendCountInQuarterByHandle(GRHandle: Integer; dist: Float; rq: Integer): Integer", kGroup),
    Row<&Forms<&CountInQuarter<E>>::ByHandle>(
        "function GetGroupEnemyCountInQuarterByHandle(GRHandle: Integer; dist: Float; rq: Integer): Integer", kGroup),
    Row<&MinusOneForms<&NearestInQuarter<F>>::ByHandle>(
        "function GetGroupNearestFriendIndexInQuarterByHandle(GRHandle: Integer; dist: Float; rq: Integer): Integer",
        kGroupSearch),
    Row<&MinusOneForms<&NearestInQuarter<E>>::ByHandle>(
        "function GetGroupNearestEnemyIndexInQuarterByHandle(GRHandle: Integer; dist: Float; rq: Integer): Integer",
        kGroupSearch),
    Row<&MinusOneForms<&NearestInDist<F>>::ByHandle>(
        "function GetGroupNearestFriendIndexInDistByHandle(GRHandle: Integer; dist: Float): Integer", kGroupSearch),
    Row<&MinusOneForms<&NearestInDist<E>>::ByHandle>(
        "function GetGroupNearestEnemyIndexInDistByHandle(GRHandle: Integer; dist: Float): Integer", kGroupSearch),
    Row<&Forms<&ExistInDist<F>>::ByHandle>(
        "function GetGroupExistFriendInDistByHandle(GRHandle: Integer; dist: Float): Boolean", kGroup),
    Row<&Forms<&ExistInDist<E>>::ByHandle>(
        "function GetGroupExistEnemyInDistByHandle(GRHandle: Integer; dist: Float): Boolean", kGroup),
    Row<&Forms<&ExistInQuarter<F>>::ByHandle>(
        "function GetGroupExistFriendInQuarterByHandle(GRHandle: Integer; dist: Float; rq: Integer): Boolean", kGroup),
    Row<&Forms<&ExistInQuarter<E>>::ByHandle>(
        "function GetGroupExistEnemyInQuarterByHandle(GRHandle: Integer; dist: Float; rq: Integer): Boolean", kGroup),
    Row<&MinusOneForms<&NearestInFront>::ByHandle>(
        "function GetGroupNearestEnemyIndexInFrontByHandle(GRHandle: Integer; dist: Float): Integer", kGroupSearch),
    Row<&ZeroingForms<&Propose<&TXFormationGroup::GetEvadePoint>>::ByHandle>(
        "procedure GetGroupEvadeFromGroupByHandle(GRHandle: Integer; "
        "fromGRHandle: Integer; maxEvadeDist: Float; var X: Float; var "
        "Z: Float)",
        kGroupZeroed),
    Row<&MinusOneForms<&NearestInMyFront>::ByHandle>(
        "function GetGroupNearestEnemyIndexInMyFrontByHandle(GRHandle: Integer; dist: Float): Integer", kGroupSearch),
    Row<&ZeroingForms<&Propose<&TXFormationGroup::GetComeToGroupPoint>>::ByHandle>(
        "procedure GetGroupComeToGroupByHandle(GRHandle: Integer; "
        "toGRHandle: Integer; maxComeDist: Float; var X: Float; var Z: "
        "Float)",
        kGroupZeroed),
    Row<&ZeroingForms<&Propose<&TXFormationGroup::GetComeToGroupPointNoTest>>::ByHandle>(
        "procedure GetGroupComeToGroupNoTestByHandle(GRHandle: "
        "Integer; toGRHandle: Integer; maxComeDist: Float; var X: "
        "Float; var Z: Float)",
        kGroupZeroed),
    Row<&Forms<&DirectVisible>::ByHandle>("function GetGroupDirectVisibleGroupByHandle(GrHandle1: Integer; GrHandle2: "
                                          "Integer; Offset: Float; Priority : integer): Boolean",
                                          kGroup),
    Row<&Forms<&CheckLine>::ByHandle>(
        "function GetGroupCheckLineToGroup(GrHandle1: Integer; GrHandle2: Integer; Priority : integer): Boolean",
        kGroup),
    Row<&GatherGroups>("procedure GetGroupsListInArea(X: Float; Y: Float; Width: Float; Height: Float)"),
    Row<&GroupListCount>("function GetGroupsListCount: Integer"),
    Row<&GroupListHandle>("function GetGroupsListGroupHandleByIndex(aIndex: Integer): Integer"),
    Row<&ZeroingForms<&Retreat>::ByHandle>(
        "procedure GetGroupRetreatVector(GRHandle : Integer; Radius, RetreatDistance : Float; var x,y,z : Float)",
        kGroupZeroed),
});
// Stops the build when a row is added or lost without the number being changed. It checks the
// count only, so two rows swapped by mistake would pass.
static_assert(std::size(kRows) == 60, "the neighbourhood topic has 60 members");

}  // namespace
}  // namespace groups_neighbours

// The rows and their bodies sit in an unnamed namespace, so this function is how other source
// files reach them.
TApiTable GroupNeighbourRows() { return groups_neighbours::kRows; }

// The script passed in is not used: there is a single list, so clearing it affects all scripts.
// Without this, groups gathered earlier would still be readable after a new registration, since
// the static outlives it.
void ResetGroupList(TXDMScript&) { groups_neighbours::GroupList().Clear(); }

}  // namespace engine::scriptapi
