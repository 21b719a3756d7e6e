// What behaviours share besides the collection item's shape: the interval
// timer of the timed behaviours, the game time of a frame, the way from an
// owner to its player's project (terrain, partition, decals), and the
// stored form of a reference to a game object.
//
// Sections: TXIntervalTimer | game time | owner links | TXGameObjectRecord
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/classes/updateable.h"

namespace engine {

class TKRTBaseBehaviour;
class TKRTCollection;
class TKRTParserStruct;
class TVirtualReader;
class TVirtualWriter;
class TXDecalManager;
class TXGameObject;
class TXPlayer;
class TXProject;
class TXSpacePartition;
class TXTerrain;
struct TVec3f;

// ---------------------------------------------------------------------------
// TXIntervalTimer

// The timer of behaviours that act every Interval milliseconds of game time,
// the same rule as a game object's own state-machine timer: a frame adds
// factor x elapsed ms / Interval to the accumulator, and once it passes 1
// the action runs once and the fraction is kept. At most one action runs
// per frame, however far the accumulator got.
struct TXIntervalTimer {
  double LastProgressTime = 0;  // seconds of the clock
  float Accumulator = 0;

  // Nothing at all unless times.NewTime is later than LastProgressTime and
  // ready holds (a second call with the same time does nothing); else the
  // step above, with LastProgressTime := times.NewTime. The timer is up to
  // date before the action runs, and the action is the last thing done,
  // so it may free the timer's owner. True when the action ran. (A
  // template, so that a frame's call makes no function object.)
  template <class Action>
  bool Progress(const TKRTProgressTimes& times, float intervalMs, bool ready, Action&& action) {
    if (!Advance(times, intervalMs, ready)) return false;
    action();
    return true;
  }
  // The step without the action: True when it is due.
  bool Advance(const TKRTProgressTimes& times, float intervalMs, bool ready);
};

// ---------------------------------------------------------------------------
// Game time

// The frame's time in game seconds: deltaTime times the current game
// clock's interval factor (1 without a clock).
double GameDeltaTime(double deltaTime);

// ---------------------------------------------------------------------------
// Owner links: each answers nullptr where a link is missing.

// What a player that belongs to no project (a scene's own stand-alone
// player) offers the behaviours of its game objects in place of the
// project's map and partition.
class IXBehaviourSite {
 public:
  virtual ~IXBehaviourSite() = default;
  virtual TXDecalManager* BehaviourDecalManager() const = 0;
  virtual TXSpacePartition* BehaviourSpacePartition() const = 0;
  virtual TXTerrain* BehaviourTerrain() const { return nullptr; }
};

TXGameObject* OwnerGameObject(const TKRTBaseBehaviour& behaviour);
// OwnerGameObject for behaviours that ask every frame: looked up again only
// when the behaviour is in another collection than at the last call (a
// collection keeps its owner for life, and its items die with it).
class TXOwnerLink {
 public:
  TXGameObject* Get(const TKRTBaseBehaviour& behaviour);

 private:
  const TKRTCollection* collection_ = nullptr;
  TXGameObject* owner_ = nullptr;
};
// The player that owns the game object, and the project that holds it.
// The decal manager and partition are the project's, or those of a player
// that is an IXBehaviourSite.
TXPlayer* PlayerOf(const TXGameObject* object);
TXProject* ProjectOf(const TXGameObject* object);
TXDecalManager* DecalManagerOf(const TXGameObject* object);
TXSpacePartition* SpacePartitionOf(const TXGameObject* object);
// The terrain the game object stands on: its player's project's (or its
// site's).
TXTerrain* TerrainOf(const TXGameObject* object);
// The ground height under the world point (x, z), and the upward normal of
// the ground triangle there (not of unit length); false, with the outputs
// unchanged, without a terrain.
bool GroundHeightAt(const TXGameObject* object, float x, float z, float& height);
bool GroundNormalAt(const TXGameObject* object, float x, float z, TVec3f& normal);
// The running project's (CurrentProject) space partition and decal manager.
TXSpacePartition* CurrentSpacePartition();
TXDecalManager* CurrentDecalManager();
// A game object a behaviour's record names, looked up from the behaviour's
// owner: by unique id in the owner's space partition when the id is
// positive and the owner has a partition (the names are not tried then,
// even when the id finds nothing), else by player and custom name among
// the players of the owner's player. nullptr for a nil owner or no match.
TXGameObject* FindRecordedGameObject(const TXGameObject* owner, int32_t uniqueId, const std::string& playerName,
                                     const std::string& customName);

// ---------------------------------------------------------------------------
// TXGameObjectRecord

// The tree keys of a record's seven fields, in field order: each record
// that stores a game object names them its own way.
struct TXGameObjectRecordKeys {
  const char* IsWorldObject;
  const char* UniqueId;
  const char* PlayerName;
  const char* CustomName;
  const char* RootUniqueId;
  const char* RootPlayerName;
  const char* RootCustomName;
};

// A game object as records name it: by unique id when it is a world object,
// else by player and custom name, or, for a child object, through its root
// object the same way and its custom name below that root.
struct TXGameObjectRecord {
  bool IsWorldObject = false;
  int32_t UniqueId = 0;
  std::string PlayerName, CustomName;
  int32_t RootUniqueId = 0;
  std::string RootPlayerName, RootCustomName;

  // "Parent", "ObjectUID", "ObjectPlayer", "ObjectCustom", "RootUID",
  // "RootPlayer", "RootCustom": the delayed-destroy lists.
  static const TXGameObjectRecordKeys kObjectKeys;
  // "ReachObjIsParent", "ReachObjUniqId", "ReachObjPlayerName",
  // "ReachObjCustomName", "RootUniqId", "RootPlayerName", "RootCustomName":
  // the object an effect runs states of.
  static const TXGameObjectRecordKeys kReachedKeys;

  // The object with its root (itself for a world object).
  static TXGameObjectRecord Of(TXGameObject& object);
  // The form of a reached object: the root's fields only for a child
  // object (zero and empty for a world object); all zero and empty for
  // nullptr.
  static TXGameObjectRecord OfReached(TXGameObject* object);
  // The object in the running project: a world object by its unique id
  // when that is positive and names a game object, else by its names; a
  // child through its root. nullptr without a project or when nothing
  // matches.
  TXGameObject* Resolve() const;
  // Looked up from owner (FindRecordedGameObject): a child object through
  // its root found the same way, by custom name below it. nullptr without
  // owner or match.
  TXGameObject* ResolveFrom(const TXGameObject* owner) const;
  // Integer 0, then the fields.
  void Write(TVirtualWriter& writer) const;
  // IsWorldObject, UniqueId, player and custom name, then the root's id
  // and names.
  void WriteFields(TVirtualWriter& writer) const;
  void ReadFields(TVirtualReader& reader);
  void WriteTo(TKRTParserStruct& node, const TXGameObjectRecordKeys& keys = kObjectKeys) const;
  void ReadFrom(const TKRTParserStruct& node, const TXGameObjectRecordKeys& keys = kObjectKeys);
};

}  // namespace engine
