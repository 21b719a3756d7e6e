/*
 * Takes a behaviour from the collection it sits in to its owning game object, and on through the
 * player to the project's terrain, partition and decals. The lookups build on one another, and
 * each passes a missing link on as nullptr, so a caller tests just the final result. Game object
 * records keep ids and names instead of pointers and are resolved when needed, from the running
 * project or from an owner. The interval timer carries its accumulator and last time from frame to
 * frame.
 */
#include "behaviours/core/behaviourlinks.h"

#include <cmath>

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "objects/gameobject.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/project.h"
#include "scene/tree/behaviours.h"
#include "script/gameclock.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXIntervalTimer

bool TXIntervalTimer::Advance(const TKRTProgressTimes& times, float intervalMs, bool ready) {
  // The negated comparison also turns away a time that is not a number. While ready is false
  // nothing is added, and the waiting time is not made up later, since a step counts just its own
  // frame's DeltaTime.
  if (!(times.NewTime > LastProgressTime) || !ready) return false;
  Accumulator += float(ClockIntervalStep(CurrentDateTimeManager(), times.DeltaTime, double(intervalMs)));
  LastProgressTime = times.NewTime;
  // Reaching exactly 1 is not enough; the action then waits for the next frame that adds
  // something.
  if (!(Accumulator > 1)) return false;
  // Whole steps are dropped together: 0.4 plus a step of 2.9 gives 3.3, the action is due once and
  // 0.3 stays.
  Accumulator -= std::trunc(Accumulator);
  return true;
}

// ---------------------------------------------------------------------------
// Game time

double GameDeltaTime(double deltaTime) {
  // With an interval factor of 2, a frame of 0.05 s counts as 0.1 s of game time.
  const TXDateTimeManager* clock = CurrentDateTimeManager();
  return (clock ? double(clock->GetCurrentIntervalFactor()) : 1.0) * deltaTime;
}

// ---------------------------------------------------------------------------
// Owner links

TXGameObject* OwnerGameObject(const TKRTBaseBehaviour& behaviour) {
  return dynamic_cast<TXGameObject*>(behaviour.GetOrigin());
}

// Both members start as nullptr, so a behaviour in no collection gets nullptr without a lookup. A
// failed lookup is kept as well, until the collection changes.
TXGameObject* TXOwnerLink::Get(const TKRTBaseBehaviour& behaviour) {
  if (behaviour.Collection() != collection_) {
    collection_ = behaviour.Collection();
    owner_ = OwnerGameObject(behaviour);
  }
  return owner_;
}

// A player object that is not a TXPlayer, such as a site of another class, gives nullptr here; the
// lookups below therefore ask for the site before they come to this.
TXPlayer* PlayerOf(const TXGameObject* object) {
  return object ? dynamic_cast<TXPlayer*>(object->GetGamePlayer()) : nullptr;
}

TXProject* ProjectOf(const TXGameObject* object) {
  TXPlayer* player = PlayerOf(object);
  return player && player->Players() ? player->Players()->Project() : nullptr;
}

// A site's answer is final: when it returns nullptr, the project is not tried. The site is cast
// from the game player itself, so it need not be a TXPlayer.
TXDecalManager* DecalManagerOf(const TXGameObject* object) {
  if (auto* site = object ? dynamic_cast<IXBehaviourSite*>(object->GetGamePlayer()) : nullptr)
    return site->BehaviourDecalManager();
  TXProject* project = ProjectOf(object);
  return project ? &project->Map().DecalManager() : nullptr;
}

// Without a site the partition comes from the player directly, so this path does not need
// ProjectOf to succeed.
TXSpacePartition* SpacePartitionOf(const TXGameObject* object) {
  if (auto* site = object ? dynamic_cast<IXBehaviourSite*>(object->GetGamePlayer()) : nullptr)
    return site->BehaviourSpacePartition();
  TXPlayer* player = PlayerOf(object);
  return player ? player->SpacePartition() : nullptr;
}

TXTerrain* TerrainOf(const TXGameObject* object) {
  if (auto* site = object ? dynamic_cast<IXBehaviourSite*>(object->GetGamePlayer()) : nullptr)
    return site->BehaviourTerrain();
  TXProject* project = ProjectOf(object);
  // A project terrain of another class counts as no terrain.
  return project ? dynamic_cast<TXTerrain*>(project->Terrain()) : nullptr;
}

// The terrain's queries take the map frame: a world point (x, z) is
// (x, -z) there.
bool GroundHeightAt(const TXGameObject* object, float x, float z, float& height) {
  TXTerrain* terrain = TerrainOf(object);
  if (!terrain) return false;
  // The world point (10, 5) is asked for as (10, -5).
  height = terrain->GetHeightAt(x, -z);
  return true;
}

bool GroundNormalAt(const TXGameObject* object, float x, float z, TVec3f& normal) {
  TXTerrain* terrain = TerrainOf(object);
  if (!terrain) return false;
  terrain->GetNormalAt(normal, x, -z);
  return true;
}

// Starts from the running project, not from an owner, so no player or site is consulted.
TXSpacePartition* CurrentSpacePartition() {
  TXProject* project = CurrentProject();
  return project ? project->SpacePartition() : nullptr;
}

TXDecalManager* CurrentDecalManager() {
  TXProject* project = CurrentProject();
  return project ? &project->Map().DecalManager() : nullptr;
}

TXGameObject* FindRecordedGameObject(const TXGameObject* owner, int32_t uniqueId, const std::string& playerName,
                                     const std::string& customName) {
  if (!owner) return nullptr;
  if (uniqueId > 0)
    if (TXSpacePartition* space = SpacePartitionOf(owner))
      return dynamic_cast<TXGameObject*>(space->GetObjectByUniqueId(uniqueId));
  // An object without a custom name cannot be told from others by names, so the search ends before
  // the players are asked.
  if (customName.empty()) return nullptr;
  TXPlayer* player = PlayerOf(owner);
  TXPlayers* players = player ? player->Players() : nullptr;
  return players ? players->FindGameObjectByNames(playerName, customName) : nullptr;
}

// ---------------------------------------------------------------------------
// TXGameObjectRecord

const TXGameObjectRecordKeys TXGameObjectRecord::kObjectKeys = {"Parent",  "ObjectUID",  "ObjectPlayer", "ObjectCustom",
                                                                "RootUID", "RootPlayer", "RootCustom"};
// The initializers are matched to the struct's fields by position, so the order here must follow
// TXGameObjectRecordKeys.
const TXGameObjectRecordKeys TXGameObjectRecord::kReachedKeys = {
    "ReachObjIsParent", "ReachObjUniqId", "ReachObjPlayerName", "ReachObjCustomName",
    "RootUniqId",       "RootPlayerName", "RootCustomName"};

namespace {

// Shared by Of and OfReached; rootOfWorldObject decides whether a world object's root fields are
// filled or keep their defaults.
void FillRecord(TXGameObjectRecord& record, TXGameObject& object, bool rootOfWorldObject) {
  record.IsWorldObject = object.IsWorldObject();
  record.UniqueId = object.UniqueId;
  record.PlayerName = object.GetPlayerName();
  record.CustomName = object.GetCustomName();
  if (record.IsWorldObject && !rootOfWorldObject) return;
  TXGameObject* root = object.GetRootObject();
  // An object without a root stands as its own root, so the root fields still name something to
  // search for.
  if (!root) root = &object;
  record.RootUniqueId = root->UniqueId;
  record.RootPlayerName = root->GetPlayerName();
  record.RootCustomName = root->GetCustomName();
}

// Unlike FindRecordedGameObject, an id that finds no game object falls through to the names.
TXGameObject* FindWorldObject(TXProject& project, int32_t uniqueId, const std::string& player,
                              const std::string& custom) {
  if (uniqueId > 0)
    if (TXSpacePartition* space = project.SpacePartition())
      if (auto* object = dynamic_cast<TXGameObject*>(space->GetObjectByUniqueId(uniqueId))) return object;
  return project.Players().FindGameObjectByNames(player, custom);
}

}  // namespace

TXGameObjectRecord TXGameObjectRecord::Of(TXGameObject& object) {
  TXGameObjectRecord record;
  FillRecord(record, object, true);
  return record;
}

TXGameObjectRecord TXGameObjectRecord::OfReached(TXGameObject* object) {
  TXGameObjectRecord record;
  if (object) FillRecord(record, *object, false);
  return record;
}

TXGameObject* TXGameObjectRecord::Resolve() const {
  TXProject* project = CurrentProject();
  // The partition is required even for a record that would be found by names alone.
  if (!project || !project->SpacePartition()) return nullptr;
  if (IsWorldObject) return FindWorldObject(*project, UniqueId, PlayerName, CustomName);
  TXGameObject* root = FindWorldObject(*project, RootUniqueId, RootPlayerName, RootCustomName);
  return root ? root->FindChildByCustomName(CustomName, true) : nullptr;
}

TXGameObject* TXGameObjectRecord::ResolveFrom(const TXGameObject* owner) const {
  if (!owner) return nullptr;
  if (IsWorldObject) return FindRecordedGameObject(owner, UniqueId, PlayerName, CustomName);
  TXGameObject* root = FindRecordedGameObject(owner, RootUniqueId, RootPlayerName, RootCustomName);
  // An empty custom name gives nullptr here before the children are searched.
  return root && !CustomName.empty() ? root->FindChildByCustomName(CustomName, true) : nullptr;
}

// ReadFields does not take the leading integer, so whoever reads this form must read it first.
void TXGameObjectRecord::Write(TVirtualWriter& writer) const {
  writer.WriteIntValue(0);
  WriteFields(writer);
}

// The values carry no names, so ReadFields must take them in exactly this order and with the same
// types.
void TXGameObjectRecord::WriteFields(TVirtualWriter& writer) const {
  writer.WriteBoolValue(IsWorldObject);
  writer.WriteIntValue(UniqueId);
  writer.WriteStrValue(PlayerName);
  writer.WriteStrValue(CustomName);
  writer.WriteIntValue(RootUniqueId);
  writer.WriteStrValue(RootPlayerName);
  writer.WriteStrValue(RootCustomName);
}

void TXGameObjectRecord::ReadFields(TVirtualReader& reader) {
  IsWorldObject = reader.ReadBoolValue();
  UniqueId = reader.ReadIntValue();
  PlayerName = reader.ReadStrValue();
  CustomName = reader.ReadStrValue();
  RootUniqueId = reader.ReadIntValue();
  RootPlayerName = reader.ReadStrValue();
  RootCustomName = reader.ReadStrValue();
}

void TXGameObjectRecord::WriteTo(TKRTParserStruct& node, const TXGameObjectRecordKeys& keys) const {
  node.WriteBoolean(keys.IsWorldObject, IsWorldObject);
  node.WriteInteger(keys.UniqueId, UniqueId);
  node.WriteString(keys.PlayerName, PlayerName);
  node.WriteString(keys.CustomName, CustomName);
  node.WriteInteger(keys.RootUniqueId, RootUniqueId);
  node.WriteString(keys.RootPlayerName, RootPlayerName);
  node.WriteString(keys.RootCustomName, RootCustomName);
}

// Every field is overwritten: a missing key gives the field's default, not the value it held
// before.
void TXGameObjectRecord::ReadFrom(const TKRTParserStruct& node, const TXGameObjectRecordKeys& keys) {
  IsWorldObject = node.ReadBoolean(keys.IsWorldObject, false);
  UniqueId = node.ReadInteger(keys.UniqueId, 0);
  PlayerName = node.ReadString(keys.PlayerName, "");
  CustomName = node.ReadString(keys.CustomName, "");
  RootUniqueId = node.ReadInteger(keys.RootUniqueId, 0);
  RootPlayerName = node.ReadString(keys.RootPlayerName, "");
  RootCustomName = node.ReadString(keys.RootCustomName, "");
}

}  // namespace engine
