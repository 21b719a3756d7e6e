// A player's movable groups as the players and armies use them. The groups
// themselves (formations, orders, movement) belong to the movement code,
// which lives above this folder: it derives its group from TXGroup and
// registers the factory with which a player's group collection makes new
// groups (SetGroupFactory).
//
// Sections: TXGroup | TXGroups | group factory
//
// Ownership: a player owns its TXGroups, which owns its groups. Neighbour
// lists, game objects and army members are references.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/classes/updateable.h"
#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "objects/world/gamelinks.h"
#include "script/symbols/handles.h"

namespace engine {

class TStream;
class TXCmds;
class TXGameObject;
class TXGroup;
class TXGroups;
class TXPlayer;
class TXStateMachine;

// ---------------------------------------------------------------------------
// TXGroupOrder

// A group's order as a scenario records and replays it: its state target,
// formation placement, formation grid and stretch brush. The movement
// code's group fills it from its settings and applies it through its
// setters.
struct TXGroupOrder {
  bool Enabled = true;
  TObject* StateTargetObject = nullptr;  // a group or a game object; not owned
  TVec4f StateTargetPosition{0, 0, 0, 1};
  float StateTargetArrowAngle = 0;
  float MinX = 0, MinY = 0, OffsetX = 0, OffsetY = 0;
  bool RandomOffset = false;
  float Angle = 0;
  bool PermitWidthReflection = false, PermitHeightReflection = false;
  bool MakeCollectingPoints = false;
  bool SmoothPointsEnd = false, SmoothPointsStart = false, UseArrowAngle = false;
  float StretchFactor = 0;
  // The formation grid.
  int32_t GridCols = 0;
  bool GridNeedDefragmentation = false;
  TXGridFormat GridFormat = TXGridFormat::gfNone;
  int32_t GridMinCols = 0, GridMaxCols = 0;
  // The stretch brush.
  int32_t StretchBrushCols = 0;
  TVec3f StretchBrushTrgPos{0, 0, 0};
  float StretchBrushTrgAngle = 0;
  TVec3f StretchBrushHDir{0, 0, 0};
  int32_t StretchBrushTag = 0;
};

// ---------------------------------------------------------------------------
// TXGroup

// Hears of a group's end: whoever keeps a group by reference (the group
// banners of the GUI) registers with it and lets go when told.
class IXGroupWatcher {
 public:
  virtual ~IXGroupWatcher() = default;
  // Called once from the group's destructor; the group is no longer whole
  // and may only be compared with.
  virtual void GroupDestroyed(TXGroup* group) = 0;
};

// The TagControl value that leaves a group out of the armies and of the
// camera's bounded area.
inline constexpr int32_t GroupTagControlExcluded = 8;

class TXGroup : public TObject, public IXMemberGroup {
 public:
  ENGINE_CLASS(TXGroup)
  TXGroup() = default;
  // Tells every watcher, last registered first.
  ~TXGroup() override;
  TXGroup(const TXGroup&) = delete;
  TXGroup& operator=(const TXGroup&) = delete;

  std::string Name;
  bool Enabled = true;
  int32_t Tag = 0;         // working mark of the army clustering
  int32_t TagControl = 0;  // GroupTagControlExcluded: no armies
  int32_t ArmyIndex = -1;  // index of its army in its player's Armies
  int32_t Interval = 100;  // ms between two runs of its state
  float DeltaTime = 0;     // run accumulator
  // A countdown: seconds left (-1 none) and the state index to run (-1 none).
  float DirectDelayExecuteTime = -1;
  int32_t DirectDelayExecuteState = -1;

  // The script id of the group (checked references to it go through it).
  TScriptObjectId ScriptId{this};

  // The picked mark of the game manager's selection; the movement code's
  // group copies it to every game object of the group.
  bool Picked() const { return picked_; }
  virtual void SetPicked(bool value) { picked_ = value; }
  // The direction (degrees) an arrow order gives the group's state.
  float StateTargetArrowAngle = 0;
  // The commands the group offers; nullptr when none.
  virtual TXCmds* GetCmds() const { return nullptr; }
  // The group takes the result of its stretch order.
  virtual void ApplyStretch() {}

  // The collection that owns it; its player through it.
  TXGroups* Groups() const { return groups_; }
  // The number the collection gave the group when it joined: unique among
  // the collection's groups and never given again.
  int32_t CollectionId() const { return collectionId_; }
  TXPlayer* GetPlayer() const;
  std::string GetPlayerName() const;

  // --- Game objects
  virtual int32_t GetCountGameObjects() const = 0;
  // Takes the object into the group (pattern stamping's groups); the
  // groups of the movement layer keep it, the base keeps nothing.
  virtual void AddGameObject(TXGameObject* /*object*/) {}
  // Takes the object out of the group (nothing when it is not a member).
  virtual void RemoveGameObject(TXGameObject* object) = 0;
  // The member at index; nullptr outside 0..count-1 (the base keeps none).
  virtual TXGameObject* GetGameObject(int32_t index) const {
    (void)index;
    return nullptr;
  }
  // Shown in the world; the overlays that mark groups skip a hidden one.
  virtual bool Visible() const { return true; }

  // --- Positions on the ground
  // Refreshes CentralPosition and Direction.
  virtual void FastCalcCentralPosition() = 0;
  virtual TVec3f GetFirstRowCenter() = 0;
  // Refreshes CentralPosition from every member (the mean of their ground
  // positions, y 0); the base takes the fast refresh.
  virtual void CalcCentralPosition() { FastCalcCentralPosition(); }
  TVec3f CentralPosition{0, 0, 0};
  // IXMemberGroup: the members' directions from the group start at the
  // central position as last refreshed.
  TVec3f GetReferencePoint() const override { return CentralPosition; }
  // The member that carries the group's flag; nullptr when none.
  virtual TXGameObject* Flagman() const { return nullptr; }
  // The point the group's state goes for; the base keeps none.
  virtual void SetStateTargetPosition(const TVec3f& position) { (void)position; }
  TVec3f Direction{1, 0, 0};
  // Ground distance of the two central positions after refreshing both.
  float GroupDistance(TXGroup* other);
  // Whether the straight line from..to is free for the group, tested every
  // step units.
  virtual bool IsLineFree(const TVec3f& from, const TVec3f& to, float step) = 0;

  // --- Neighbour lists: the other groups within maxDistance of the
  // group's outline, with their outline distance (0 when they overlap).
  // Friendly: groups of the own player and its friends that have game
  // objects and are Enabled; enemy: the same over the enemy players.
  // Rebuilt at most once per game time stamp. Out of range: nullptr and
  // the largest float.
  virtual void UpdateFriendNeighbours(float maxDistance) = 0;
  virtual int32_t GetFriendNeighbourCount() const = 0;
  virtual TXGroup* GetFriendNeighbour(int32_t index) const = 0;
  virtual float GetFriendNeighbourDistance(int32_t index) const = 0;
  virtual void UpdateEnemyNeighbours(float maxDistance) = 0;
  virtual int32_t GetEnemyNeighbourCount() const = 0;
  virtual TXGroup* GetEnemyNeighbour(int32_t index) const = 0;

  // --- State machine
  // Copies the machine into the group's own, with the group as owner.
  virtual void SetStateMachine(const TXStateMachine* machine) = 0;
  // The group's machine; nullptr when it has none.
  virtual TXStateMachine* GetStateMachine() const = 0;
  // Owner := the group, the current state run through the record gate.
  virtual void RunCurrentState() = 0;
  // Selects the state by index and runs it (recorded when the player's
  // scenario is recording: see TXScenarioRecordScope).
  virtual void RunStateIndex(int32_t index) = 0;
  // Selects the state by name and runs it the same way (nothing for an
  // unknown name or without a machine); SelectState only selects it.
  virtual void ExecuteState(const std::string& name);
  virtual void SelectState(const std::string& name);
  // One frame of the group's state machine: nothing unless Enabled, a game
  // clock exists and the group has a machine; DeltaTime grows by factor x
  // deltaTime x 1000 / Interval and above 1 the current state runs once,
  // DeltaTime keeping the fraction (an Interval of 0 or less runs it every
  // frame).
  void StepStateMachine(double deltaTime, double factor);

  // --- Order (scenarios record and replay it). The base gives and takes
  // Enabled only.
  virtual void GetOrder(TXGroupOrder& order) const { order.Enabled = Enabled; }
  // Applies every setting; the formation grid is rebuilt when it changed.
  virtual void ApplyOrder(const TXGroupOrder& order) { Enabled = order.Enabled; }

  // --- Record in map files (the record version of the player's record)
  virtual void WriteToStream(TStream& stream, uint8_t version) = 0;
  virtual void ReadFromStream(TStream& stream, uint8_t version) = 0;

  // --- Watchers of the group's end (not owned; each at most once).
  void AddWatcher(IXGroupWatcher* watcher);
  void RemoveWatcher(IXGroupWatcher* watcher);

 private:
  friend class TXGroups;
  std::vector<IXGroupWatcher*> watchers_;  // not owned
  TXGroups* groups_ = nullptr;             // the owner; not owned
  int32_t collectionId_ = 0;
  bool picked_ = false;
};

// The group's script handle: (its player's index OR 0x8000) in the low 16
// bits, (its index in its collection OR 0x8000) in the high 16 bits; 0 for
// nullptr.
int32_t GroupHandleEncode(const TXGroup* group);

// ---------------------------------------------------------------------------
// TXGroups

class TXGroups : public TObject {
 public:
  ENGINE_CLASS(TXGroups)
  explicit TXGroups(TXPlayer* player) : player_(player) {}
  ~TXGroups() override;
  TXGroups(const TXGroups&) = delete;
  TXGroups& operator=(const TXGroups&) = delete;

  TXPlayer* Player() const { return player_; }
  int32_t GetCount() const { return int32_t(groups_.size()); }
  // nullptr outside 0..count-1.
  TXGroup* GetGroup(int32_t index) const;
  int32_t IndexOf(const TXGroup* group) const;
  // The first group of that name, ASCII case ignored; nullptr when none.
  TXGroup* FindByName(const std::string& name) const;
  // A new group made by the registered factory, appended, named "Group"
  // and the count after adding, with the player's groups interval (100 ms
  // without a player); nullptr when no factory is registered.
  TXGroup* Add();
  // Frees every group.
  void Clear();
  void Delete(int32_t index);
  // As Delete, but the group is handed over instead of freed, belonging to
  // no collection (nullptr for an index outside the list).
  std::unique_ptr<TXGroup> Release(int32_t index);
  // Takes the group out without freeing it (nullptr when absent), and
  // appends a group taken from another collection.
  std::unique_ptr<TXGroup> Extract(TXGroup* group);
  void Adopt(std::unique_ptr<TXGroup> group);

  // Every group's StepStateMachine, in index order, when a game clock
  // exists.
  void ProgressGroups(const TKRTProgressTimes& times);

  // String player name, int32 count, each group's record. Reading clears
  // first, ignores the name and refuses a count larger than the bytes left.
  void WriteToStream(TStream& stream, uint8_t version);
  void ReadFromStream(TStream& stream, uint8_t version);

 private:
  // The references others keep to a group that leaves (the player's
  // countdowns, the AI regions, every player's armies).
  void DropReferences(TXGroup* group);

  TXPlayer* player_;                              // the owner; not owned
  std::vector<std::unique_ptr<TXGroup>> groups_;  // owned
  int32_t nextId_ = 0;                            // the next group's CollectionId
};

// Whether group records name their members by unique id (else by custom
// name): one switch for the whole process, which the map file code keeps;
// true for every file this engine writes.
bool& GroupMembersByUniqueId();

// ---------------------------------------------------------------------------
// Group factory

// Makes the movement code's groups; registered once by that code (and by
// tests). Without one a collection makes no groups.
using TXGroupFactory = std::function<std::unique_ptr<TXGroup>()>;
void SetGroupFactory(TXGroupFactory factory);
const TXGroupFactory& GroupFactory();

}  // namespace engine
