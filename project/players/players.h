// The players of the running map.
//
// TXPlayers holds the players and is advanced by the project's frame clock
// while a map is edited or played; TXPlayer is one player: its race, name,
// control mode, global and group state machines, groups, game objects (in
// its update partition), one-way friend and enemy lists, own and enemy
// armies, a seeded generator with two dice, and the countdowns that run a
// state of a game object or a group once a delay has run out.
//
// Sections: IXPlayersHost | TXPlayer | TXPlayers
//
// Ownership: TXPlayers owns its players. A player owns its state machines,
// groups, armies, update partition and lists, and frees its game objects
// when it goes; the game objects are scene children of the space partition
// and know their player. Friends, enemies, countdown entries and the race
// are references.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/updateable.h"
#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "objects/gameobjectsite.h"
#include "objects/world/gamelinks.h"
#include "project/players/scenarios.h"
#include "project/roles/gamelinks.h"
#include "script/symbols/handles.h"

namespace engine {

class TKRTScene;
class TStream;
class TStringList;
class TXAnimationsLibrary;
class TXMaterialLibraryInterfaceCollection;
class TXArmies;
class TXCollisionInterface;
class TXDateTimeManager;
class TXDecalManager;
class TXGameObject;
class TXGroup;
class IXRecordManager;
class IXWallConstructor;
class TXGroups;
class TXPlayer;
class TXPlayers;
class IXStretchGroups;
class TXProgressPartition;
class TXProject;
class TXRace;
class TXRaces;
class TXScenario;
class TXScenarioList;
class TXSpacePartition;
class TXStateMachine;
class TXWorld;

// ---------------------------------------------------------------------------
// IXPlayersHost

// A wall of the map as a segment on the ground with its width; the
// formation logics keep groups from being set behind one.
struct TXWallSegment {
  TVec3f Start{0, 0, 0}, End{0, 0, 0};
  float Width = 0;
};

// What the players read of their project. SetProject installs the
// project's own; tests give one of theirs with SetHost.
class IXPlayersHost {
 public:
  virtual ~IXPlayersHost() = default;
  virtual TXRaces* Races() const = 0;
  // The libraries the players' objects take animations and materials from.
  virtual TXAnimationsLibrary* AnimationsLibrary() const { return nullptr; }
  virtual TXMaterialLibraryInterfaceCollection* MaterialLibraries() const { return nullptr; }
  virtual TXSpacePartition* SpacePartition() const = 0;
  virtual TXDateTimeManager* DateTimeManager() const = 0;
  virtual TXWorld* World() const = 0;
  virtual TXProjectMode Mode() const = 0;
  // The map's current season: 0 summer, 1 autumn, 2 winter, 3 spring.
  virtual int32_t CurrentSeason() const { return 0; }
  // Whether the players' own logic (state machines) runs this frame: the
  // record manager's say (not while a replay or a LAN client runs it).
  virtual bool AutonomousLogicAllowed() const { return true; }
  // A LAN session exists (loaded players become cmNone).
  virtual bool InLanSession() const { return false; }
  // The player goes: a manager holding it as its current player lets go.
  virtual void PlayerDeleted(TXPlayer* player) { (void)player; }
  // The object leaves its player: out of the managers' picked sets.
  virtual void GameObjectDetached(TXGameObject* object) { (void)object; }
  // The scene whose change notices a map load holds; nullptr for none.
  virtual TKRTScene* Scene() const { return nullptr; }
  // The scenarios' camera actions: the camera preset of that name applied,
  // the camera track of that name played (nothing when there is none).
  virtual void ApplyCameraPreset(const std::string& name) { (void)name; }
  virtual void PlayCameraTrack(const std::string& name) { (void)name; }
  // The ground of the map the players' objects stand on; nullptr for none.
  virtual IXGameGround* Ground() const { return nullptr; }
  // The group is about to be freed: out of the AI regions and the picked
  // sets.
  virtual void GroupFreed(TXGroup* group) { (void)group; }
  // A game object leaves its group: the AI regions run their leave state.
  virtual void GroupMemberLeaves(TXGameObject* object) { (void)object; }
  // The project's time of the current frame (seconds).
  virtual double NewTime() const { return 0; }
  // The record manager whose gates group actions pass; nullptr: every
  // action runs now.
  virtual IXRecordManager* RecordManager() const { return nullptr; }
  // The nearest game object on the segment from..to that takes part in ray
  // tests (the game manager's ray trace); nullptr when none.
  virtual TXGameObject* PickObjectOnSegment(const TVec3f& from, const TVec3f& to) const {
    (void)from, (void)to;
    return nullptr;
  }
  // The same with the point where the segment meets the object (to when
  // nothing is met).
  virtual TXGameObject* PickObjectOnRay(const TVec3f& from, const TVec3f& to, TVec3f& hit) const {
    hit = to;
    return PickObjectOnSegment(from, to);
  }
  // The project's wall constructor; nullptr for none.
  virtual IXWallConstructor* WallConstructor() const { return nullptr; }
  // The map's decal manager, which owns the decals under the objects;
  // nullptr for none.
  virtual TXDecalManager* DecalManager() const { return nullptr; }
  // The map's wall segments (none until walls are built).
  virtual const std::vector<TXWallSegment>& WallSegments() const {
    static const std::vector<TXWallSegment> none;
    return none;
  }
};

// ---------------------------------------------------------------------------
// TXPlayer

class TXPlayer : public TObject, public IXGamePlayer {
 public:
  ENGINE_CLASS(TXPlayer)
  // Named "Player" + the count of players before it; the first race; a
  // random key drawn from the process generator and the dice cast once.
  explicit TXPlayer(TXPlayers* players);
  // Countdowns cleared, game objects freed, then what it owns.
  ~TXPlayer() override;
  TXPlayer(const TXPlayer&) = delete;
  TXPlayer& operator=(const TXPlayer&) = delete;

  // The player's script handle for its lifetime.
  TScriptObjectId ScriptId{this};

  // --- Read through the owner
  TXPlayers* Players() const { return players_; }
  TXRaces* Races() const;
  TXWorld* World() const;
  TXSpacePartition* SpacePartition() const;
  TXDateTimeManager* DateTimeManager() const;
  TXProjectMode ProjectMode() const;
  int32_t PlayerIndex() const;

  // --- Settings
  std::string PlayerName;
  TXControlMode ControlMode = TXControlMode::cmPlayer;
  int32_t Priority = 0;
  bool Selectable = true;
  bool StaticPlayer = false;  // left out of the players section of map files
  // The stored switch; reads False unless game clock, space partition and
  // race exist.
  bool GetEnabled() const;
  bool EnabledField = true;
  void SetEnabled(bool value) { EnabledField = value; }

  TXRace* PlayerRace() const { return race_; }
  // Nothing for nullptr or the current race. Otherwise both machines, their
  // enables and intervals (through the setters) come from the race and
  // both delta times are reset.
  void SetPlayerRace(TXRace* race);
  // No race: the player keeps its machines and takes no part in the
  // players' frames (a player without a race is never enabled).
  void ClearPlayerRace() { race_ = nullptr; }

  // --- State machines (owned; setting copies)
  TXStateMachine& GlobalStateMachine() const { return *globalMachine_; }
  TXStateMachine& GroupsStateMachine() const { return *groupsMachine_; }
  void SetGlobalStateMachine(const TXStateMachine* machine);
  void SetGroupsStateMachine(const TXStateMachine* machine);
  bool GlobalStateMachineEnabled = false;
  bool GroupsStateMachineEnabled = false;
  int32_t GlobalStateMachineInterval() const { return globalInterval_; }
  int32_t GroupsStateMachineInterval() const { return groupsInterval_; }
  // Values of 0 or below are ignored.
  void SetGlobalStateMachineInterval(int32_t ms);
  void SetGroupsStateMachineInterval(int32_t ms);
  // Stored as read from files, without the setters' check.
  void SetIntervalsRaw(int32_t global, int32_t groups) { globalInterval_ = global, groupsInterval_ = groups; }
  float GlobalStateMachineDeltaTime = 0;
  float GroupsStateMachineDeltaTime = 0;
  std::string GlobalBeforeSaveStateName = "OnBeforeSave", GroupsBeforeSaveStateName = "OnBeforeSave";
  std::string GlobalAfterLoadStateName = "OnAfterLoad", GroupsAfterLoadStateName = "OnAfterLoad";
  void SelectGlobalState(const std::string& name);
  void SelectGlobalStateIndex(int32_t index);
  // Owner := the player, the index selected, run through the record gate.
  void ExecuteGlobalStateIndex(int32_t index);

  // --- Update partition settings (kept in the partition)
  TXProgressPartition& Partition() const { return *partition_; }
  bool GetUpdateSection() const;
  void SetUpdateSection(bool value);
  bool GetAutoClearSection() const;
  void SetAutoClearSection(bool value);
  int32_t GetAutoClearInterval() const;
  void SetAutoClearInterval(int32_t value);

  // --- Relations (one-way; no duplicates)
  void AddFriend(TXPlayer* other);
  void RemoveFriend(TXPlayer* other);
  void ClearFriends() { friends_.clear(); }
  int32_t GetFriendCount() const { return int32_t(friends_.size()); }
  TXPlayer* GetFriendAt(int32_t index) const;
  bool IsFriend(const TXPlayer* other) const;
  void AddEnemy(TXPlayer* other);
  void RemoveEnemy(TXPlayer* other);
  void ClearEnemies() { enemies_.clear(); }
  int32_t GetEnemyCount() const { return int32_t(enemies_.size()); }
  TXPlayer* GetEnemyAt(int32_t index) const;
  bool IsEnemy(const TXPlayer* other) const;
  bool IsNeutral(const TXPlayer* other) const { return !IsFriend(other) && !IsEnemy(other); }

  // --- Game objects
  int32_t GetGameObjectCount() const;
  TXGameObject* GetGameObjectAt(int32_t index) const;
  int32_t IndexOfGameObject(const TXGameObject* object) const;
  // Custom name, ASCII case ignored; nullptr when none.
  TXGameObject* FindGameObjectByName(const std::string& name) const;
  // Filed into the partition (out of another player's first, into the
  // section of its interval); gives its index.
  int32_t AddGameObject(TXGameObject* object);
  // A world object of the race's class of that base name made in the space
  // partition for this player at position; nullptr (nothing made) without
  // space partition or races, or for an unknown race or class.
  TXGameObject* CreateGameObject(const std::string& raceName, const std::string& itemName, const TVec3f& position);
  // Out of its group, the picked sets, the partition and the countdowns
  // (its countdown is reset).
  void DetachGameObject(TXGameObject* object) override;
  // Detached here, then the other player's; a pending countdown goes along.
  void MoveGameObjectToPlayer(TXGameObject* object, TXPlayer* other);
  void FreeGameObject(TXGameObject* object);
  void FreeAllGameObjects();

  // --- Groups
  TXGroups& Groups() const { return *groups_; }
  // The groups of the player's stretch orders (made by the stretch groups
  // factory, with the player as owner).
  IXStretchGroups& StretchGroups() const { return *stretchGroups_; }
  // A new group with a copy of GroupsStateMachine; nullptr when no group
  // factory is registered.
  TXGroup* AddGroup();

  // --- Armies (owned)
  TXArmies& Armies() const { return *armies_; }
  TXArmies& EnemyArmies() const { return *enemyArmies_; }

  // --- Countdowns. A second one while one is pending is ignored.
  void SetGameObjectCountdown(TXGameObject* object, int32_t stateIndex, float seconds);
  void CancelGameObjectCountdown(TXGameObject* object);
  void SetGroupCountdown(TXGroup* group, int32_t stateIndex, float seconds);
  void CancelGroupCountdown(TXGroup* group);
  int32_t GetObjectCountdownCount() const { return int32_t(objectCountdowns_.size()); }
  int32_t GetGroupCountdownCount() const { return int32_t(groupCountdowns_.size()); }

  // --- Seeded generator: key := (key x 9301 + 49297) mod 233280.
  int32_t RandomKey = 0;
  int32_t FirstCube = 1, SecondCube = 1;
  float NextRandomValue();
  float GetRandomValue() const { return float(RandomKey) / 233280.0f; }
  // Each die := Trunc(NextRandomValue x 5.999) + 1.
  void CastCubes();

  // Everything to other: objects, groups (each with a pending countdown)
  // and own armies. Nothing for nullptr or itself.
  void MoveToPlayer(TXPlayer* other);

  // The frame step (see players.cpp).
  void DoProgress(const TKRTProgressTimes& times);

  // --- Scenarios (the players' shared list)
  TXScenarioList* ScenarioList() const;
  // The list's current scenario and its mode (spmNone without one).
  TXScenario* Scenario() const;
  TXScenarioProgressMode ScenarioProgressMode() const;

  // --- The player record of map files and of the editor's player export
  // (see playersfile.cpp)
  void WriteToStream(TStream& stream);
  // Frees the player's game objects first. A record whose markers are
  // missing stops where the marker was looked for; counts the bytes left
  // cannot hold raise EReadError.
  void ReadFromStream(TStream& stream);
  // One player record in the file; False when the name is refused (a
  // name inside the game folder or the save folder only) or the file
  // cannot be made.
  bool SaveToFile(const std::string& fileName);
  // Reads one player record from the file when it exists.
  void LoadFromFile(const std::string& fileName);

  // --- IXGamePlayer
  bool IsEnemy(const IXPlayerLink* other) const override;
  bool IsFriend(const IXPlayerLink* other) const override;
  std::string GetName() const override { return PlayerName; }
  TXDateTimeManager* GetDateTimeManager() const override { return DateTimeManager(); }
  int32_t GetCurrentSeason() const override;
  IXGameGround* GetGround() const override;
  TXWorld* GetWorld() const override { return World(); }
  void AddDelayedState(TXGameObject* object, int32_t stateIndex, float seconds) override {
    SetGameObjectCountdown(object, stateIndex, seconds);
  }
  void CancelDelayedState(TXGameObject* object) override { CancelGameObjectCountdown(object); }
  void FileInProgressPartition(TXGameObject* object) override { AddGameObject(object); }
  void MoveGameObject(TXGameObject* object, IXGamePlayer* other) override;
  IXGamePlayer* FindFellowPlayer(const std::string& name) const override;
  TXRaces* GetRaces() const override { return Races(); }
  void SetPartitionChanged(bool value) override { SetUpdateSection(value); }
  // The players' site; nullptr while they have no host.
  IXGameObjectSite* OwnGameObjectSite() const override;

 private:
  void GlobalStateStep(const TKRTProgressTimes& times, double factor);
  void CountdownStep(const TKRTProgressTimes& times, double factor);
  double IntervalFactor() const;

  TXPlayers* players_;                             // the owner; not owned
  TXRace* race_ = nullptr;                         // not owned
  std::unique_ptr<TXStateMachine> globalMachine_;  // owned
  std::unique_ptr<TXStateMachine> groupsMachine_;  // owned
  int32_t globalInterval_ = 500, groupsInterval_ = 500;
  std::unique_ptr<TXProgressPartition> partition_;  // owned; the objects are the player's
  std::unique_ptr<TXGroups> groups_;                // owned
  std::unique_ptr<IXStretchGroups> stretchGroups_;  // owned; references groups
  std::unique_ptr<TXArmies> armies_, enemyArmies_;  // owned
  std::vector<TXPlayer*> friends_, enemies_;        // not owned
  std::vector<TXGameObject*> objectCountdowns_;     // not owned; order not kept
  std::vector<TXGroup*> groupCountdowns_;           // not owned; order not kept
};

// ---------------------------------------------------------------------------
// TXPlayers

class TXPlayers : public TKRTCadenceAbleComponent {
 public:
  ENGINE_CLASS(TXPlayers)
  explicit TXPlayers(TComponent* owner = nullptr);
  ~TXPlayers() override;

  // --- The project and what is read through it
  TXProject* Project() const { return project_; }
  // A different project first deletes all players; installs the project's
  // host (owned from then on).
  void SetProject(TXProject* project, std::unique_ptr<IXPlayersHost> host);
  // A host of the caller's (not owned); nullptr removes it.
  void SetHost(IXPlayersHost* host);
  IXPlayersHost* Host() const { return host_; }
  // What the players' game objects read of the project, through the host;
  // nullptr without a host.
  IXGameObjectSite* ObjectSite() const { return host_ ? objectSite_.get() : nullptr; }
  TXRaces* Races() const;
  TXSpacePartition* SpacePartition() const;
  TXDateTimeManager* DateTimeManager() const;
  TXWorld* World() const;
  TXProjectMode ProjectMode() const;

  // --- Settings (the partition settings are copied to every player)
  bool GetUpdateSection() const { return updateSection_; }
  void SetUpdateSection(bool value);
  bool GetAutoClearSection() const { return autoClearSection_; }
  void SetAutoClearSection(bool value);
  int32_t GetAutoClearInterval() const { return autoClearInterval_; }
  void SetAutoClearInterval(int32_t value);
  // Stored without passing them on (the players section reads them before
  // any player exists).
  void SetSectionSettingsRaw(bool update, bool autoClear, int32_t interval);
  // The stored switch; reads False without a host.
  bool GetEnabled() const { return EnabledField && host_; }
  bool EnabledField = true;
  float InitialArmyDist = 8.0f;
  float ArmyDistKoef = 0.2f;

  // --- The players
  int32_t GetPlayerCount() const { return int32_t(players_.size()); }
  TXPlayer* GetPlayerAt(int32_t index) const;
  int32_t IndexOfPlayer(const TXPlayer* player) const;
  TXPlayer* FindPlayerByName(const std::string& name) const;
  TXGameObject* FindGameObjectByNames(const std::string& playerName, const std::string& objectName) const;
  // The group of that name (any case) of the first player of that name;
  // nullptr when either is missing.
  TXGroup* FindGroupByNames(const std::string& playerName, const std::string& groupName) const;
  // The user's player: that name when it is cmPlayer, else the first
  // cmPlayer player, else the player of that name.
  TXPlayer* FindUserPlayer(const std::string& name) const;
  void GetPlayerNamesByControlMode(TStringList* list, TXControlMode mode) const;
  TXPlayer* AddPlayer();
  // Out of every friend and enemy list, freed, removed; a bad index does
  // nothing.
  void DeletePlayer(int32_t index);
  // The same without the freeing: the caller owns the player (nullptr for a
  // bad index). A player taken out while one of its states runs is freed
  // once the run has returned.
  std::unique_ptr<TXPlayer> ExtractPlayer(int32_t index);
  void RemovePlayer(TXPlayer* player) { DeletePlayer(IndexOfPlayer(player)); }
  void ClearPlayers();
  int32_t FindUniqueIdOf(const TXGameObject* object) const;
  TXGameObject* GetObjectByUniqueId(int32_t id) const;

  // The players section of map files, "PlayersBegin" to "PlayersEnd" (see
  // playersfile.cpp): the settings, every player that is not static, the
  // friend and enemy tables over all players, the scenario list.
  void WriteToStream(TStream& stream);
  // The section with only the players of that control mode and no
  // relations (replays keep the neutral players).
  void WriteToStreamByControlMode(TStream& stream, TXControlMode mode);
  // Replaces every player with those of the section (cmNone ones in a LAN
  // session). Counts the bytes left cannot hold raise EReadError.
  void ReadFromStream(TStream& stream);
  // The states the players run around saving and after loading a map:
  // each object's, group's and player's named state is run directly, and
  // the machine keeps its former current state and owner.
  void RunBeforeSaveStates();
  void RunAfterLoadStates();

  // The collision interfaces the formation logics test lines and search
  // paths with: the classic attack's and the point logic's. Made of the
  // installed collision class on first use; their first user binds them to
  // a world.
  TXCollisionInterface& AttackLogicInterface();
  TXCollisionInterface& PointLogicInterface();

  // The formation logics every player's stretch orders share, one of each
  // kind, made by the installed factory when the players object is made
  // (stand-ins that lay nothing without one) and freed with it.
  IXFormationLogic& FormationLogic(TXFormationLogicKind kind) const { return *formationLogics_[size_t(kind)]; }
  // Each of the twelve under the name the game's data and scripts know it by.
  IXFormationLogic& SLogicFrmClassicDefence() const { return FormationLogic(TXFormationLogicKind::flkClassicDefence); }
  IXFormationLogic& SLogicFrmClassicAttack() const { return FormationLogic(TXFormationLogicKind::flkClassicAttack); }
  IXFormationLogic& SLogicFrmDeepDefence() const { return FormationLogic(TXFormationLogicKind::flkDeepDefence); }
  IXFormationLogic& SLogicFrmDeepAttack() const { return FormationLogic(TXFormationLogicKind::flkDeepAttack); }
  IXFormationLogic& SLogicFrmRightFlankDefence() const {
    return FormationLogic(TXFormationLogicKind::flkRightFlankDefence);
  }
  IXFormationLogic& SLogicFrmRightFlankAttack() const {
    return FormationLogic(TXFormationLogicKind::flkRightFlankAttack);
  }
  IXFormationLogic& SLogicFrmLeftFlankDefence() const {
    return FormationLogic(TXFormationLogicKind::flkLeftFlankDefence);
  }
  IXFormationLogic& SLogicFrmLeftFlankAttack() const {
    return FormationLogic(TXFormationLogicKind::flkLeftFlankAttack);
  }
  IXFormationLogic& SLogicFrmAntiCover() const { return FormationLogic(TXFormationLogicKind::flkAntiCover); }
  IXFormationLogic& SLogicFrmLine() const { return FormationLogic(TXFormationLogicKind::flkLine); }
  IXFormationLogic& SLogicFrmPoint() const { return FormationLogic(TXFormationLogicKind::flkPoint); }
  IXFormationLogic& SLogicFrmPointDot() const { return FormationLogic(TXFormationLogicKind::flkPointDot); }
  // The lines collection that lays a drag's groups in lines, made by the
  // same factory (kind flkStretchLines) before the twelve.
  IXFormationLogic& StretchLogicLines() const { return *stretchLogicLines_; }

  // The scenarios shared by all players (owned).
  TXScenarioList& ScenarioList() const { return *scenarioList_; }

  // Nothing unless enabled; the scenario list's step, then every player's
  // DoProgress, last first.
  void ProgressFrame(const TKRTProgressTimes& times) override;

 private:
  // The host lets go of the player, which leaves every friend and enemy
  // list.
  void ForgetPlayer(TXPlayer* player);

  TXProject* project_ = nullptr;                // the owner; not owned
  std::unique_ptr<IXPlayersHost> projectHost_;  // owned: reads the project
  IXPlayersHost* host_ = nullptr;               // projectHost_ or the caller's
  bool updateSection_ = true, autoClearSection_ = true;
  int32_t autoClearInterval_ = 60000;
  std::vector<std::unique_ptr<TXPlayer>> players_;  // owned; the index is the player's
  std::unique_ptr<TXScenarioList> scenarioList_;    // owned
  std::unique_ptr<IXGameObjectSite> objectSite_;    // owned
  std::unique_ptr<TXCollisionInterface> attackLogicInterface_, pointLogicInterface_;        // owned
  std::unique_ptr<IXFormationLogic> stretchLogicLines_;                                     // owned
  std::array<std::unique_ptr<IXFormationLogic>, FormationLogicKindCount> formationLogics_;  // owned
};

// "pmEdit" for 1, "pmRun" for 2, "pmNone" for anything else.
std::string ProjectModeToText(int32_t mode);

}  // namespace engine
