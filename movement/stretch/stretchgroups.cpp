/*
 * Holds the groups of a stretch order as records and moves their proposed placement between record
 * and group. A record is filled from the group's stretch fields when the group is added, and
 * reading it again overwrites whatever was changed in it, so changes meant to last must be written
 * back first. Edits to the order of records drop the completed flag, and the logic that places the
 * groups sets it again at its end. The collection also clamps points to the map or a rectangle,
 * and reaches the shared point and lines logics through its player.
 */
#include "movement/stretch/stretchgroups.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "movement/groups/group.h"
#include "movement/stretch/stretchlines.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"
#include "project/players/players.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXStretchGroupInfo

namespace {
// The height above the target from which the wall search looks down.
constexpr float kWallSearchHeight = 100;

// A missing link anywhere from group to player to players gives nullptr, and ReadFromGroup then
// skips its wall search.
IXPlayersHost* PlayersHostOf(const TXGroup* group) {
  const TXPlayer* player = group ? group->GetPlayer() : nullptr;
  const TXPlayers* players = player ? player->Players() : nullptr;
  return players ? players->Host() : nullptr;
}
}  // namespace

void TXStretchGroupInfo::ReadFromGroup() {
  if (!Group) return;
  TXFormationGroup& g = *Group;
  Cols = g.StretchCols;
  TargetAngle = g.StretchArrowAngle;
  Line = g.StretchLine;
  TargetPosition = g.StretchPosition;
  TargetDirection = g.StretchDirection;
  Additive = g.StretchAdditive;
  WallMode = g.StretchWallMode;
  // Needs Cols from above. With 5 columns and a MinX of 2 the width is 10; the depth follows in
  // the same way from the rows.
  Rows = g.GameObjectsGrid().CalcRows(Cols);
  Width = float(Cols) * g.MinX();
  Depth = float(Rows) * g.MinY();
  // Turned by -90 degrees about the vertical axis: x' = -z, z' = x.
  BackDirection = {-TargetDirection.z, TargetDirection.y, TargetDirection.x};
  CentralPosition = g.CentralPosition;
  // Cleared before the early returns, so a record read again never keeps the object found under an
  // earlier target. Check Intersected before using the point or the height, which may still be
  // old.
  Intersected = false;
  IntersectObject = nullptr;
  if (!WallMode) return;
  IXPlayersHost* host = PlayersHostOf(Group);
  if (!host) return;
  TVec3f hit;
  const TVec3f above{TargetPosition.x, TargetPosition.y + kWallSearchHeight, TargetPosition.z};
  if (TXGameObject* object = host->PickObjectOnRay(above, TargetPosition, hit)) {
    Intersected = true;
    IntersectObject = object;
    IntersectPoint = hit;
    IntersectHeight = hit.y;
  }
}

// Cols changed in a record leaves its Rows, Width and Depth as they were until the record is
// written here and read again.
void TXStretchGroupInfo::WriteToGroup() const {
  if (!Group) return;
  TXFormationGroup& g = *Group;
  g.StretchCols = Cols;
  g.StretchArrowAngle = TargetAngle;
  g.StretchLine = Line;
  g.StretchPosition = TargetPosition;
  g.StretchDirection = TargetDirection;
  g.StretchAdditive = Additive;
  g.StretchWallMode = WallMode;
}

// ---------------------------------------------------------------------------
// TXStretchGroupCollection

TXStretchGroupCollection::TXStretchGroupCollection(TXPlayer* player) { IXStretchGroups::SetPlayer(player); }

TXStretchGroupCollection::~TXStretchGroupCollection() { Clear(); }

void TXStretchGroupCollection::AssignSettings(const TXStretchGroupCollection& source) {
  RowPriorities = source.RowPriorities;
  AdditiveMode = source.AdditiveMode;
  RestrictMode = source.RestrictMode;
  RestrictLTPoint = source.RestrictLTPoint;
  RestrictRBPoint = source.RestrictRBPoint;
  UseOffset = source.UseOffset;
  Offset = source.Offset;
}

void TXStretchGroupCollection::AddGroup(TXGroup* group) {
  // The cast also turns a null group into nullptr, so one test covers both cases.
  auto* formation = dynamic_cast<TXFormationGroup*>(group);
  if (!formation) return;
  TXStretchGroupInfo info;
  info.Group = formation;
  info.ReadFromGroup();
  Items.push_back(info);
  Completed = false;
}

bool TXStretchGroupCollection::AssignGroups(const TXStretchGroupCollection& source) {
  // A copy first: the source may be this collection.
  const TXStretchGroupInfoArray items = source.Items;
  // Saved because Clear and every AddGroup reset the flag. Only the group pointers of the copy are
  // used; the other values are read afresh from the groups.
  const bool completed = source.Completed;
  Clear();
  for (const TXStretchGroupInfo& info : items) AddGroup(info.Group);
  Completed = completed;
  return Completed;
}

// Later records move down by one, so a loop that deletes while it walks must run from the last
// index to the first.
void TXStretchGroupCollection::DeleteGroup(int32_t index) {
  if (In(index)) Items.erase(Items.begin() + index);
}

void TXStretchGroupCollection::Clear() {
  Items.clear();
  Completed = false;
}

void TXStretchGroupCollection::Exchange(int32_t a, int32_t b) {
  if (!In(a) || !In(b)) return;
  std::swap(Items[size_t(a)], Items[size_t(b)]);
  // A logic that sorts with Exchange must set Completed after its last swap.
  Completed = false;
}

TXFormationGroup* TXStretchGroupCollection::GetGroup(int32_t index) const {
  return In(index) ? Items[size_t(index)].Group : nullptr;
}

int32_t TXStretchGroupCollection::IndexOfGroup(const TXGroup* group) const {
  for (int32_t i = GetCount() - 1; i >= 0; --i)
    if (Items[size_t(i)].Group == group) return i;
  return -1;
}

void TXStretchGroupCollection::SetRowsCount(int32_t count) {
  // Rows that remain keep their priorities; those cut off by a smaller count are lost.
  RowPriorities.resize(size_t(std::clamp(count, 1, MaxRows)), 0);
}

void TXStretchGroupCollection::SetRowPriority(int32_t row, int32_t value) {
  if (row >= 0 && row < GetRowsCount()) RowPriorities[size_t(row)] = value;
}

void TXStretchGroupCollection::ReadAllFromGroups() {
  for (int32_t i = GetCount() - 1; i >= 0; --i) Items[size_t(i)].ReadFromGroup();
}

void TXStretchGroupCollection::WriteAllToGroups() {
  for (int32_t i = GetCount() - 1; i >= 0; --i) Items[size_t(i)].WriteToGroup();
}

bool TXStretchGroupCollection::MapHalf(bool across, float& half) const {
  TXPlayer* player = Player();
  TXWorld* world = player ? player->World() : nullptr;
  if (!world) return false;
  // The world has two cells to the unit; the map's size in units, halved
  // in whole units (an odd 257 gives 128).
  const int32_t units = (across ? world->Width() : world->Height()) / 2;
  // A world 256 cells wide is 128 units, so x may run from -64 to 64.
  half = float(units / 2);
  return true;
}

float TXStretchGroupCollection::ClampX(float x) const {
  // Nested max and min accept corners in the wrong order, where std::clamp would be undefined; the
  // LT corner then wins. With LT 10 and RB 4, an x of 7 gives 10.
  if (RestrictMode) return std::max(RestrictLTPoint.x, std::min(x, RestrictRBPoint.x));
  float half;
  return MapHalf(true, half) ? std::clamp(x, -half, half) : x;
}

float TXStretchGroupCollection::ClampZ(float z) const {
  if (RestrictMode) return std::max(RestrictLTPoint.z, std::min(z, RestrictRBPoint.z));
  float half;
  return MapHalf(false, half) ? std::clamp(z, -half, half) : z;
}

void TXStretchGroupCollection::SetPlayer(TXPlayer* player) {
  // The records belong to the former player's order, so a change of player always starts from an
  // empty collection.
  Clear();
  IXStretchGroups::SetPlayer(player);
}

TXGroup* TXStretchGroupCollection::Group(int32_t index) const { return GetGroup(index); }

IXFormationLogic* TXStretchGroupCollection::PointLogic() {
  const TXPlayer* player = Player();
  const TXPlayers* players = player ? player->Players() : nullptr;
  return players ? &players->SLogicFrmPoint() : nullptr;
}

void TXStretchGroupCollection::LayAlongLine(const TVec3f& start, const TVec3f& end, IXFormationLogic* style) {
  const TXPlayer* player = Player();
  const TXPlayers* players = player ? player->Players() : nullptr;
  auto* lines = players ? dynamic_cast<TXStretchLogicLinesCollection*>(&players->StretchLogicLines()) : nullptr;
  if (!lines) return;
  // The lines collection belongs to the players object and is shared, so its ends and style are
  // set anew before each run. A style that is no TXFormationLogicBase becomes nullptr, which
  // leaves the groups in the even split without roles.
  lines->LineFrom = start;
  lines->LineTo = end;
  lines->SetStyle(dynamic_cast<TXFormationLogicBase*>(style));
  lines->Process(*this);
}

void TXStretchGroupCollection::ClampToMap(TVec3f& point) const {
  point.x = ClampX(point.x);
  point.z = ClampZ(point.z);
}

TVec3f TXStretchGroupCollection::TargetPoint(int32_t index) const {
  return In(index) ? Items[size_t(index)].TargetPosition : TVec3f{0, 0, 0};
}

void TXStretchGroupCollection::SetRayTraceResult(int32_t index, TObject* object, const TVec3f& point, bool hit,
                                                 float height) {
  if (!In(index)) return;
  TXStretchGroupInfo& info = Items[size_t(index)];
  // Lasts only until the record is read again, since ReadFromGroup clears the object and the hit.
  info.IntersectObject = dynamic_cast<TXGameObject*>(object);
  info.IntersectPoint = point;
  info.Intersected = hit;
  info.IntersectHeight = height;
}

TXStretchRect TXStretchGroupCollection::Rect(int32_t index) const {
  TXStretchRect rect;
  const TXFormationGroup* g = GetGroup(index);
  if (!g) return rect;
  // Read from the group itself rather than the record, so a placement shows here before Update has
  // run.
  rect.Position = g->StretchPosition;
  rect.Width = g->GetStretchWidth();
  rect.Depth = g->GetStretchDepth();
  rect.IntersectionKoef = g->IntersectionKoef;
  rect.Placed = g->TagFloat == 0;
  return rect;
}

// ---------------------------------------------------------------------------
// Registration

void RegisterStretchGroups() {
  // Made without a player; until SetPlayer supplies one, points are clamped only in RestrictMode.
  SetStretchGroupsFactory([] { return std::make_unique<TXStretchGroupCollection>(); });
}

}  // namespace engine
