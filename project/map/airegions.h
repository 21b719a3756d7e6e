// The map's AI regions: named rectangles on the ground (x from MinX to
// MaxX, z from MinY to MaxY) that tell the game's scripts which game
// objects or groups are inside.
//
// A scanning region (ScanObjects) collects its contents anew every
// Interval ms of game time and then runs its machine's current state. A
// notifying region keeps its contents current from the space partition's
// movement reports and runs the state OnInclude when an object (or, per
// ScanMode, a group) enters and OnDeclude when one leaves.
//
// Sections: TXAIRegionScanMode | TXAIRegion | TXAIRegions |
// TXAIRegionManager
//
// Ownership: the map owns the manager, the manager its collection, the
// collection its regions and each region its state machine. The contents
// (objects and groups) are references: the manager takes freed objects and
// freed groups out of every region. A region counts itself in the
// NotifyCount of the sectors it covers, and takes exactly those counts
// back when it moves or goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/files/gametypes.h"
#include "scene/tree/cadencer.h"
#include "script/symbols/handles.h"
#include "terrain/space/spacepartition.h"

namespace engine {

class TKRTParserStruct;
class TStream;
class TXAIRegionManager;
class TXAIRegions;
class TXDateTimeManager;
class TXGameObject;
class TXGroup;
class TXPlayer;
class TXPlayers;
class TXStateMachine;

// ---------------------------------------------------------------------------
// TXAIRegionScanMode

// Events per game object, or per group (a group enters with its first
// object and leaves with its last).
enum class TXAIRegionScanMode : uint8_t { airsmGameObjects, airsmGroups };
ENGINE_ENUM_NAMES(TXAIRegionScanMode, 2, "airsmGameObjects", "airsmGroups")

// ---------------------------------------------------------------------------
// TXAIRegion

class TXAIRegion : public TObject {
 public:
  ENGINE_CLASS(TXAIRegion)
  // Named "AIRegion" + its index; disabled, notifying, in airsmGroups mode,
  // Interval 1000; bounds (-1, -1)-(1, 1), registered.
  explicit TXAIRegion(TXAIRegions* collection, int32_t index = 0);
  // The sectors' counts taken back, then the lists and the machine go.
  ~TXAIRegion() override;
  TXAIRegion(const TXAIRegion&) = delete;
  TXAIRegion& operator=(const TXAIRegion&) = delete;

  // The region's script handle (withdrawn when it is freed).
  TScriptObjectId ScriptId{this};
  std::string Name;
  bool Enabled = false;
  bool ScanObjects = false;
  int32_t Interval = 1000;  // ms of game time between scans
  float DeltaTime = 0;      // scan accumulator
  std::string NotifyState, OnInclude, OnDeclude;
  TXAIRegionScanMode ScanMode = TXAIRegionScanMode::airsmGroups;

  // --- Bounds (y of the names is world z); each setter keeps the other
  // three and calls SetBounds.
  float MinX() const { return minX_; }
  float MinY() const { return minY_; }
  float MaxX() const { return maxX_; }
  float MaxY() const { return maxY_; }
  void SetMinX(float v) { SetBounds(v, minY_, maxX_, maxY_); }
  void SetMinY(float v) { SetBounds(minX_, v, maxX_, maxY_); }
  void SetMaxX(float v) { SetBounds(minX_, minY_, v, maxY_); }
  void SetMaxY(float v) { SetBounds(minX_, minY_, maxX_, v); }
  // The rectangle in sector indices (truncated and clamped to the grid).
  int32_t MinXIndex() const { return index_.MinX; }
  int32_t MinYIndex() const { return index_.MinY; }
  int32_t MaxXIndex() const { return index_.MaxX; }
  int32_t MaxYIndex() const { return index_.MaxY; }
  const TXSectorRect& IndexRect() const { return index_; }
  // Takes back the counts of the sectors it was counted in, stores the
  // bounds, computes the index rectangle, counts itself in its sectors
  // (none when a minimum exceeds its maximum) and rescans.
  void SetBounds(float minX, float minY, float maxX, float maxY);
  // The sectors the region is counted in now (EmptySectorRect when none).
  const TXSectorRect& RegisteredRect() const { return registered_; }
  // Takes its counts back (a destroyed or re-read region).
  void ReleaseBounds();
  // The partition made new sectors: the old counts went with them.
  void ForgetRegistration() { registered_ = EmptySectorRect; }

  // --- Links, read through the manager (nullptr without one)
  TXAIRegions* Collection() const { return collection_; }
  TXAIRegionManager* Manager() const;
  TXSpacePartition* SpacePartition() const;
  TXPlayers* Players() const;
  TXDateTimeManager* DateTimeManager() const;
  // Writing a different player also sets ScanPlayerName (empty for
  // nullptr); writing the name clears the player.
  TXPlayer* ScanPlayer() const { return scanPlayer_; }
  void SetScanPlayer(TXPlayer* player);
  const std::string& ScanPlayerName() const { return scanPlayerName_; }
  void SetScanPlayerName(const std::string& name);

  // --- State machine (owned; setting copies)
  TXStateMachine& StateMachine() const { return *machine_; }
  void SetStateMachine(const TXStateMachine* machine);
  // The current state's name; setting selects the state of that name.
  std::string ExecuteState() const;
  void SetExecuteState(const std::string& name);

  // --- Contents
  // Empties the contents and collects them anew from the space partition:
  // the colliding game objects (of the scan player, or of every player)
  // inside the bounds, and their groups. No events run. Nothing without a
  // partition or with inverted bounds.
  void Rescan();
  void ClearContents();
  int32_t GetObjectCount() const { return int32_t(objects_.size()); }
  TXGameObject* GetObjectAt(int32_t index) const;  // nullptr outside
  int32_t IndexOfObject(const TXGameObject* object) const;
  int32_t GetGroupCount() const { return int32_t(groups_.size()); }
  TXGroup* GetGroupAt(int32_t index) const;  // nullptr outside
  int32_t IndexOfGroup(const TXGroup* group) const;
  // How many of the group's objects are counted inside; 0 when unlisted.
  int32_t GetGroupRefCount(const TXGroup* group) const;
  // Name comparisons ignore ASCII case; lists are searched from 0.
  bool HasObjectOfPlayer(const std::string& playerName) const;
  bool HasObjectOfPlayerAndClass(const std::string& playerName, const std::string& baseName) const;
  int32_t IndexOfObjectOfPlayerAndClass(const std::string& playerName, const std::string& baseName) const;
  bool HasGroupOfPlayer(const std::string& playerName) const;
  bool HasGroupOfPlayerAndName(const std::string& playerName, const std::string& groupName) const;
  int32_t IndexOfGroupOfPlayerAndName(const std::string& playerName, const std::string& groupName) const;
  // Counting a group in and out: True when that made the group enter or
  // leave and the region reports groups.
  bool AddGroupRef(TXGroup* group);
  bool RemoveGroupRef(TXGroup* group);
  // True when the object entered or left (it counts its group in or out)
  // and that is an event: in airsmGameObjects mode always, in airsmGroups
  // mode when its group entered or left.
  bool AddObject(TXGameObject* object);
  bool RemoveObject(TXGameObject* object);
  // A freed object or group is taken out without events (nothing else of it
  // is read: it may be half destroyed).
  void ForgetObject(const TObject* object);
  void ForgetGroup(const TXGroup* group);

  // --- Steps
  // A scanning region's interval accumulator, its scan and its state.
  void ProgressFrame(const TKRTProgressTimes& times);
  // A notifying region's view of a movement report (old: the child's
  // sector rectangle before it moved).
  void SpaceChange(TXSpaceChild* child, const TXSectorRect& old);

  // Only from another region: name, switches, bounds, contents, machine,
  // interval, state names; the scan player cleared, ScanMode airsmGroups;
  // then registered and scanned.
  void Assign(const TXAIRegion& source);

  // --- Stream record: string Name; byte Enabled; float32 MinX, MinY, MaxX,
  // MaxY; byte ScanObjects; int32 Interval; float32 DeltaTime; the state
  // machine's record; strings NotifyState, ExecuteState, ScanPlayerName;
  // byte ScanMode; strings OnInclude, OnDeclude.
  void WriteToStream(TStream& stream);
  // Inverted pairs are swapped; a ScanMode byte outside the enumeration
  // raises EReadError.
  void ReadFromStream(TStream& stream);
  // The text form: the keys of the record by name, the machine in a child
  // "StateMachine", ScanMode by value name.
  void SaveToNode(TKRTParserStruct* node);
  void LoadFromNode(const TKRTParserStruct* node);

 private:
  friend class TXAIRegions;
  // The event of the region for object (and its group).
  void RunEvent(TXGameObject* object, TXGroup* group, bool include);
  void Register(const TXSectorRect& rect, int32_t delta);

  TXAIRegions* collection_;  // the owner; not owned
  float minX_ = -1, minY_ = -1, maxX_ = 1, maxY_ = 1;
  TXSectorRect index_ = EmptySectorRect;
  TXSectorRect registered_ = EmptySectorRect;  // the sectors counted in
  std::string scanPlayerName_;
  TXPlayer* scanPlayer_ = nullptr;  // not owned
  std::unique_ptr<TXStateMachine> machine_;
  std::vector<TXGameObject*> objects_;  // not owned
  std::vector<TXGroup*> groups_;        // not owned
  std::vector<int32_t> groupCounts_;    // parallel to groups_
};

// ---------------------------------------------------------------------------
// TXAIRegions

class TXAIRegions : public TObject {
 public:
  ENGINE_CLASS(TXAIRegions)
  TXAIRegions() = default;
  ~TXAIRegions() override;
  TXAIRegions(const TXAIRegions&) = delete;
  TXAIRegions& operator=(const TXAIRegions&) = delete;

  TXAIRegionManager* AIRegionManager = nullptr;  // not owned; the manager sets itself

  int32_t Count() const { return int32_t(regions_.size()); }
  TXAIRegion* GetRegionAt(int32_t index) const;  // nullptr outside
  int32_t IndexOf(const TXAIRegion* region) const;
  // A new region named after its index.
  TXAIRegion* Add();
  void Delete(int32_t index);
  void Clear();
  // The first region of that name, ASCII case ignored; nullptr when none.
  TXAIRegion* FindByName(const std::string& name) const;
  // The other's regions copied (and its manager taken).
  void Assign(const TXAIRegions& source);

  // int32 count, then the records. Reading clears first; a count the bytes
  // left cannot hold raises EReadError before anything is cleared.
  void WriteToStream(TStream& stream);
  void ReadFromStream(TStream& stream);
  // One child "*" per region.
  void SaveToNode(TKRTParserStruct* node);
  void LoadFromNode(const TKRTParserStruct* node);
  // The smallest region record in bytes.
  static constexpr int32_t MinRecordSize = 4 + 1 + 16 + 1 + 4 + 4 + 4 * 3 + 1 + 4 + 4;

 private:
  std::vector<std::unique_ptr<TXAIRegion>> regions_;
};

// ---------------------------------------------------------------------------
// TXAIRegionManager

class TXAIRegionManager : public TKRTCustomCadencedComponent {
 public:
  ENGINE_CLASS(TXAIRegionManager)
  explicit TXAIRegionManager(TComponent* owner = nullptr);
  ~TXAIRegionManager() override;

  TXPlayers* Players() const { return players_; }
  void SetPlayers(TXPlayers* players) { players_ = players; }
  // Installs the movement handler as the partition's OnChange (and takes
  // it off the old one); the regions register in the new partition.
  TXSpacePartition* SpacePartition() const { return spacePartition_; }
  void SetSpacePartition(TXSpacePartition* partition);
  // The partition made new sectors (a new size or step): every region
  // registers again and rescans.
  void SectorsRebuilt();

  bool Enabled = true;
  TXAIRegions& AIRegions() const { return *regions_; }
  // The region whose include or declude event runs, and which of the two.
  TXAIRegion* CurrentAIRegion() const { return current_; }
  bool CurrentIncludeEv() const { return currentInclude_; }

  // Nothing unless Enabled; every region's step, the last first.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // The partition's OnChange: a playable game object with a player and a
  // class moved between sectors.
  void ObjectMoved(TXSpaceChild* child, int32_t oldMinX, int32_t oldMinY, int32_t oldMaxX, int32_t oldMaxY);
  // A group lost an object: regions where that was the group's last
  // object run OnDeclude for the group (the object stays listed).
  void GroupObjectRemoved(TXGameObject* object);
  // A group is freed: out of every region, without events.
  void GroupFreed(const TXGroup* group);
  // A listed object is freed: out of every region, without events.
  void Notification(TComponent* component, TOperation operation) override;

  // byte Enabled, then the regions.
  void WriteToStream(TStream& stream);
  void ReadFromStream(TStream& stream);
  // A child "AIRegionManager" with "Enabled" and a child "AIRegions".
  void SaveToNode(TKRTParserStruct* node);
  void LoadFromNode(const TKRTParserStruct* node);
  // The text file. The name comes from scripts: one that leaves the data
  // tree or the save folder is refused (False, nothing written).
  bool SaveToFile(const std::string& fileName);
  // Nothing when the file is missing.
  void LoadFromFile(const std::string& fileName);

 private:
  friend class TXAIRegion;
  // A region listed the object: the manager hears when it is freed; once
  // no region lists it, the link goes.
  void WatchObject(TXGameObject* object);
  void SetCurrent(TXAIRegion* region, bool include) {
    current_ = region;
    currentInclude_ = include;
  }
  // A region's sectors changed: the per-sector lists are built again
  // before the next move is handled.
  void RegionsChanged() { ++regionsVersion_; }
  // Builds the per-sector lists when a region's sectors, the regions or
  // the grid changed since they were built.
  void IndexRegions();

  TXPlayers* players_ = nullptr;                // not owned
  TXSpacePartition* spacePartition_ = nullptr;  // not owned
  std::unique_ptr<TXAIRegions> regions_;
  std::unordered_set<const TObject*> watched_;  // objects linked for their free notification
  TXAIRegion* current_ = nullptr;               // during an event only
  bool currentInclude_ = false;
  // Per sector (row * columns + column), the indices of the regions whose
  // sectors take it in, highest first: those of sector s are
  // sectorRegions_[sectorStart_[s] .. sectorStart_[s + 1]). A move is only
  // told to the regions of the sectors at its old and new corners.
  std::vector<int32_t> sectorStart_, sectorRegions_;
  int64_t regionsVersion_ = 0, indexedVersion_ = -1;
  int32_t indexedColumns_ = 0, indexedRows_ = 0, indexedCount_ = 0;
};

}  // namespace engine
