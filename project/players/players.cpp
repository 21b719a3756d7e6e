// The players: their lookups, relations, game objects, countdowns, seeded
// dice and frame step.
//
// Sections: TXPlayer (creation, race and machines,
// partition settings, relations, game objects, countdowns, generator,
// moves, scenarios, frame step) | TXPlayers
#include "project/players/players.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/generalhelpers.h"
#include "content/objectcollection.h"
#include "content/properties/properties.h"
#include "content/races.h"
#include "objects/gameobject.h"
#include "objects/world/collisioninterface.h"
#include "project/players/armies.h"
#include "project/players/groups.h"
#include "project/players/objectsite_internal.h"
#include "project/players/updatepartition.h"
#include "project/roles/gamelinks.h"
#include "script/gameclock.h"
#include "script/scripthost.h"
#include "script/statemachine.h"
#include "terrain/space/spacepartition.h"

namespace engine {

// Looks after a map's players and moves them on one frame at a time. ProgressFrame steps the
// scenario list, then calls DoProgress on the players, which runs their state machines, countdowns
// and update partition. A player reaches clock, races, world and space partition through its
// TXPlayers and the host set there, so these reads give nullptr while no host is set. Countdown
// and relation lists hold plain pointers: objects must pass through DetachGameObject, and players
// through ForgetPlayer, before they are freed.
std::string ProjectModeToText(int32_t mode) {
  switch (mode) {
    case 1:
      return "pmEdit";
    case 2:
      return "pmRun";
    default:
      return "pmNone";
  }
}

namespace {

// The process's draw of a new player's key: a seed only, never a simulation
// generator (the key itself is stored with the player).
float ProcessRandom() {
  // Seeded once, at the first call, and shared by all later calls in the process.
  static std::mt19937 generator{std::random_device{}()};
  // Dropping the low 8 of 32 bits leaves 24, which a float holds exactly. The largest draw is
  // 16777215 / 16777216, so the result stays below 1; keeping all 32 bits could round up to 1.
  return float(generator() >> 8) * (1.0f / 16777216.0f);
}

// Removes all entries equal to item without keeping the order: the last entry fills the gap.
// Walking from the back means that the entry moved in has already been compared. Taking A out of
// A, B, C leaves C, B.
template <class T>
void RemoveSwapped(std::vector<T*>& list, const T* item) {
  for (size_t i = list.size(); i-- > 0;)
    if (list[i] == item) {
      list[i] = list.back();
      list.pop_back();
    }
}

template <class T>
bool Contains(const std::vector<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// ---------------------------------------------------------------------------
// TXPlayer: creation

TXPlayer::TXPlayer(TXPlayers* players)
    : players_(players),
      globalMachine_(std::make_unique<TXStateMachine>()),
      groupsMachine_(std::make_unique<TXStateMachine>()) {
  // Runs before groups_ is made, which is why SetGroupsStateMachine has to cope with a null
  // groups_. Without any race the player keeps its empty machines and GetEnabled stays False.
  if (TXRaces* races = Races(); races && races->RaceCount() > 0) SetPlayerRace(races->GetRace(0));
  // AddPlayer builds the player before listing it, so the first one is "Player0".
  PlayerName = "Player" + std::to_string(players_ ? players_->GetPlayerCount() : 0);
  partition_ = std::make_unique<TXProgressPartition>(this);
  groups_ = std::make_unique<TXGroups>(this);
  stretchGroups_ = NewStretchGroups();
  stretchGroups_->SetPlayer(this);
  // The partition starts with the settings the list has now; later changes reach it through the
  // setters of TXPlayers.
  if (players_) {
    partition_->UpdateSection = players_->GetUpdateSection();
    partition_->AutoClearSection = players_->GetAutoClearSection();
    partition_->AutoClearInterval = players_->GetAutoClearInterval();
  }
  // Gives a key from 0 to 1048576. That may lie above the generator's modulus, but the two draws
  // of CastCubes right after bring it below 233280.
  RandomKey = int32_t(std::lround(double(ProcessRandom()) * 1024.0 * 1024.0));
  CastCubes();
  armies_ = std::make_unique<TXArmies>(this);
  enemyArmies_ = std::make_unique<TXArmies>(this);
}

TXPlayer::~TXPlayer() {
  for (TXGameObject* object : objectCountdowns_) object->DelayTime = -1, object->DelayStateIndex = 0;
  objectCountdowns_.clear();
  groupCountdowns_.clear();
  // Has to come while groups and partition still exist: the count is read from the partition, and
  // each detach takes the object out of its group and out of the partition.
  FreeAllGameObjects();
  // The groups go first: they leave the armies as they go; the stretch
  // groups that refer to them before.
  stretchGroups_.reset();
  groups_.reset();
  armies_.reset();
  enemyArmies_.reset();
  partition_.reset();
}

// This and the next reads allow for a player made without a list: they give nullptr, pmNone or -1
// instead of failing.
TXRaces* TXPlayer::Races() const { return players_ ? players_->Races() : nullptr; }
TXWorld* TXPlayer::World() const { return players_ ? players_->World() : nullptr; }
TXSpacePartition* TXPlayer::SpacePartition() const { return players_ ? players_->SpacePartition() : nullptr; }
TXDateTimeManager* TXPlayer::DateTimeManager() const { return players_ ? players_->DateTimeManager() : nullptr; }
TXProjectMode TXPlayer::ProjectMode() const { return players_ ? players_->ProjectMode() : TXProjectMode::pmNone; }
int32_t TXPlayer::PlayerIndex() const { return players_ ? players_->IndexOfPlayer(this) : -1; }

IXGameObjectSite* TXPlayer::OwnGameObjectSite() const { return players_ ? players_->ObjectSite() : nullptr; }

bool TXPlayer::GetEnabled() const { return EnabledField && DateTimeManager() && SpacePartition() && race_; }

int32_t TXPlayer::GetCurrentSeason() const {
  return players_ && players_->Host() ? players_->Host()->CurrentSeason() : 0;
}

IXGameGround* TXPlayer::GetGround() const {
  return players_ && players_->Host() ? players_->Host()->Ground() : nullptr;
}

// ---------------------------------------------------------------------------
// Race and state machines

void TXPlayer::SetPlayerRace(TXRace* race) {
  // Setting the current race again changes nothing, so the machines keep the state they are in and
  // any states assigned since.
  if (!race || race == race_) return;
  race_ = race;
  SetGlobalStateMachine(race->GetGlobalStateMachine());
  SetGroupsStateMachine(race->GetGroupsStateMachine());
  GlobalStateMachineEnabled = race->GlobalStateMachineEnabled;
  GroupsStateMachineEnabled = race->GroupsStateMachineEnabled;
  SetGlobalStateMachineInterval(race->GlobalStateMachineInterval);
  SetGroupsStateMachineInterval(race->GroupsStateMachineInterval);
  // The delta times count in intervals, not in milliseconds. A leftover of 0.8 from an interval of
  // 500 would otherwise count as 0.8 of the new race's interval, however long that is.
  GlobalStateMachineDeltaTime = 0;
  GroupsStateMachineDeltaTime = 0;
}

void TXPlayer::SetGlobalStateMachine(const TXStateMachine* machine) {
  globalMachine_->AssignFrom(machine);
  globalMachine_->OwnerObject = this;
}

void TXPlayer::SetGroupsStateMachine(const TXStateMachine* machine) {
  // The groups share this machine's states, and it frees those it owns when
  // it takes others: the groups let go of the old states first and take the
  // new ones after, keeping their variables and their current state where
  // the new states have one of its name.
  const int32_t groups = groups_ ? groups_->GetCount() : 0;
  // What one group keeps across the change. Entry i belongs to group i, so the order of the groups
  // must stay the same between the two loops.
  struct Kept {
    std::string state;
    TXStateMachineStack variables;
  };
  std::vector<std::unique_ptr<Kept>> kept;
  const TXStateMachine none;
  for (int32_t i = 0; i < groups; ++i) {
    TXGroup* group = groups_->GetGroup(i);
    auto& own = kept.emplace_back(std::make_unique<Kept>());
    if (const TXStateMachine* current = group->GetStateMachine()) {
      own->state = current->GetCurrentStateName();
      own->variables.AssignFrom(*current->Variables);
    }
    // An empty machine in place of the old one makes the group drop the shared states before
    // AssignFrom below can free them.
    group->SetStateMachine(&none);
  }
  groupsMachine_->AssignFrom(machine);
  groupsMachine_->OwnerObject = this;
  for (int32_t i = 0; i < groups; ++i) {
    TXGroup* group = groups_->GetGroup(i);
    group->SetStateMachine(groupsMachine_.get());
    TXStateMachine* taken = group->GetStateMachine();
    if (!taken) continue;
    const std::string& state = kept[size_t(i)]->state;
    taken->Variables->AssignFrom(kept[size_t(i)]->variables);
    // The state is matched by name because its index may differ in the new machine: "Idle" may
    // have been state 2 and now be state 5. The first match is selected. Without a match, or when
    // the group had no current state, the group stays in the state that SetStateMachine left it
    // in.
    for (int32_t j = 0; !state.empty() && j < taken->GetStateCount(); ++j)
      if (SameText(taken->GetStateName(j), state)) {
        taken->SelectStateIndex(j);
        break;
      }
  }
}

void TXPlayer::SetGlobalStateMachineInterval(int32_t ms) {
  // Keeps the interval above 0, as GlobalStateStep divides by it.
  if (ms > 0) globalInterval_ = ms;
}

void TXPlayer::SetGroupsStateMachineInterval(int32_t ms) {
  if (ms > 0) groupsInterval_ = ms;
}

void TXPlayer::SelectGlobalState(const std::string& name) { globalMachine_->SelectStateByName(name); }
void TXPlayer::SelectGlobalStateIndex(int32_t index) { globalMachine_->SelectStateIndex(index); }

void TXPlayer::ExecuteGlobalStateIndex(int32_t index) {
  globalMachine_->OwnerObject = this;
  globalMachine_->SelectStateIndex(index);
  globalMachine_->ExecuteCurrentState();
}

// ---------------------------------------------------------------------------
// Partition settings

bool TXPlayer::GetUpdateSection() const { return partition_->UpdateSection; }
void TXPlayer::SetUpdateSection(bool value) { partition_->UpdateSection = value; }
bool TXPlayer::GetAutoClearSection() const { return partition_->AutoClearSection; }
void TXPlayer::SetAutoClearSection(bool value) { partition_->AutoClearSection = value; }
int32_t TXPlayer::GetAutoClearInterval() const { return partition_->AutoClearInterval; }
void TXPlayer::SetAutoClearInterval(int32_t value) { partition_->AutoClearInterval = value; }

// ---------------------------------------------------------------------------
// Relations

void TXPlayer::AddFriend(TXPlayer* other) {
  if (other && !Contains(friends_, other)) friends_.push_back(other);
}

// Does nothing when other is not listed. The other player's own list is left alone, since
// relations go one way.
void TXPlayer::RemoveFriend(TXPlayer* other) { std::erase(friends_, other); }

TXPlayer* TXPlayer::GetFriendAt(int32_t index) const {
  return index >= 0 && index < GetFriendCount() ? friends_[size_t(index)] : nullptr;
}

bool TXPlayer::IsFriend(const TXPlayer* other) const { return other && Contains(friends_, other); }

void TXPlayer::AddEnemy(TXPlayer* other) {
  if (other && !Contains(enemies_, other)) enemies_.push_back(other);
}

void TXPlayer::RemoveEnemy(TXPlayer* other) { std::erase(enemies_, other); }

TXPlayer* TXPlayer::GetEnemyAt(int32_t index) const {
  return index >= 0 && index < GetEnemyCount() ? enemies_[size_t(index)] : nullptr;
}

bool TXPlayer::IsEnemy(const TXPlayer* other) const { return other && Contains(enemies_, other); }

// A link that is not a TXPlayer casts to nullptr and so counts as neither enemy nor friend.
bool TXPlayer::IsEnemy(const IXPlayerLink* other) const { return IsEnemy(dynamic_cast<const TXPlayer*>(other)); }
bool TXPlayer::IsFriend(const IXPlayerLink* other) const { return IsFriend(dynamic_cast<const TXPlayer*>(other)); }

// ---------------------------------------------------------------------------
// Game objects

int32_t TXPlayer::GetGameObjectCount() const { return partition_->GetGameObjectCount(); }
TXGameObject* TXPlayer::GetGameObjectAt(int32_t index) const { return partition_->GetGameObjectAt(index); }
int32_t TXPlayer::IndexOfGameObject(const TXGameObject* object) const { return partition_->IndexOfGameObject(object); }
TXGameObject* TXPlayer::FindGameObjectByName(const std::string& name) const {
  return partition_->FindGameObjectByCustomName(name);
}

int32_t TXPlayer::AddGameObject(TXGameObject* object) { return partition_->AddGameObject(object); }

TXGameObject* TXPlayer::CreateGameObject(const std::string& raceName, const std::string& itemName,
                                         const TVec3f& position) {
  TXSpacePartition* space = SpacePartition();
  TXRaces* races = Races();
  if (!space || !races) return nullptr;
  TXRace* race = races->FindRace(raceName);
  TXObjectCollection* collection = race ? race->GetObjectCollection() : nullptr;
  TXObjectItem* item = collection ? race->FindObjectItem(itemName) : nullptr;
  if (!item) return nullptr;

  // All lookups are done by now, so an unknown name leaves no half-made object in the space
  // partition.
  auto* object = space->CreateChild<TXGameObject>();
  object->SetIsWorldObject(true);
  object->SetLODActor(item->GetLODActor());
  object->SetPlayer(this);
  // Its own definition with the class's as owner, then the class's set-up
  // (actor, material, scale, axes, state machine) at the position.
  object->SetupFromProperties(item->GetProperties(), position);
  AddGameObject(object);
  return object;
}

// Takes the object out of whatever refers to it through this player, but neither frees it nor
// changes its player. FreeGameObject deletes it afterwards, and MoveGameObjectToPlayer gives it
// its new player.
void TXPlayer::DetachGameObject(TXGameObject* object) {
  if (!object) return;
  if (auto* group = dynamic_cast<TXGroup*>(object->Group)) group->RemoveGameObject(object);
  if (players_ && players_->Host()) players_->Host()->GameObjectDetached(object);
  partition_->RemoveGameObject(object);
  // The countdown ends with the detach: a delay left above 0 would refuse
  // every later countdown of the object.
  RemoveSwapped(objectCountdowns_, object);
  object->DelayTime = -1;
  object->DelayStateIndex = 0;
}

void TXPlayer::MoveGameObjectToPlayer(TXGameObject* object, TXPlayer* other) {
  if (!object || !other) return;
  // Saved first because DetachGameObject resets both fields.
  const bool pending = object->DelayTime > 0;
  const float delay = object->DelayTime;
  const int32_t state = object->DelayStateIndex;
  DetachGameObject(object);
  object->SetPlayer(other);
  other->AddGameObject(object);
  if (pending) {
    // The fields are written back directly. SetGameObjectCountdown would add 1 to the index a
    // second time: state 2 is stored as 3, and passing that 3 on would store 4 and run state 3.
    object->DelayTime = delay;
    object->DelayStateIndex = state;
    if (!Contains(other->objectCountdowns_, object)) other->objectCountdowns_.push_back(object);
  }
}

void TXPlayer::MoveGameObject(TXGameObject* object, IXGamePlayer* other) {
  // Another kind of player, nullptr or this player itself leaves the object where it is, with its
  // group and countdown untouched.
  auto* player = dynamic_cast<TXPlayer*>(other);
  if (player && player != this) MoveGameObjectToPlayer(object, player);
}

IXGamePlayer* TXPlayer::FindFellowPlayer(const std::string& name) const {
  return players_ ? players_->FindPlayerByName(name) : nullptr;
}

void TXPlayer::FreeGameObject(TXGameObject* object) {
  if (!object) return;
  // Without the detach, the group, partition and countdown list would keep a pointer to the
  // deleted object.
  DetachGameObject(object);
  delete object;
}

void TXPlayer::FreeAllGameObjects() {
  // Freeing one object may take others with it, so the index is compared with the present count
  // again before use. Going from the last one down also copes with the list getting shorter.
  for (int32_t i = GetGameObjectCount() - 1; i >= 0; --i)
    if (i < GetGameObjectCount()) FreeGameObject(GetGameObjectAt(i));
}

// ---------------------------------------------------------------------------
// Groups

TXGroup* TXPlayer::AddGroup() {
  TXGroup* group = groups_->Add();
  if (group) group->SetStateMachine(groupsMachine_.get());
  return group;
}

// ---------------------------------------------------------------------------
// Countdowns

void TXPlayer::SetGameObjectCountdown(TXGameObject* object, int32_t stateIndex, float seconds) {
  // A delay above 0 marks a pending countdown; the first one stays and the new one is dropped.
  if (!object || object->DelayTime > 0) return;
  object->DelayTime = seconds;
  // Stored one higher so that 0 can mean no state. State 4 is kept as 5, and CountdownStep takes
  // the 1 off again before running it.
  object->DelayStateIndex = stateIndex + 1;
  // An object armed with a delay of 0 is listed but does not count as pending, so it can be armed
  // again before the next step. The check keeps it from being listed twice.
  if (!Contains(objectCountdowns_, object)) objectCountdowns_.push_back(object);
}

void TXPlayer::CancelGameObjectCountdown(TXGameObject* object) {
  if (!object || !(object->DelayTime > 0)) return;
  object->DelayTime = -1;
  object->DelayStateIndex = 0;
  RemoveSwapped(objectCountdowns_, object);
}

void TXPlayer::SetGroupCountdown(TXGroup* group, int32_t stateIndex, float seconds) {
  if (!group || group->DirectDelayExecuteTime > 0) return;
  group->DirectDelayExecuteTime = seconds;
  // Unlike a game object's, a group's state index is stored as it is, with -1 for none.
  group->DirectDelayExecuteState = stateIndex;
  if (!Contains(groupCountdowns_, group)) groupCountdowns_.push_back(group);
}

void TXPlayer::CancelGroupCountdown(TXGroup* group) {
  if (!group || !(group->DirectDelayExecuteTime > 0)) return;
  group->DirectDelayExecuteTime = -1;
  group->DirectDelayExecuteState = -1;
  RemoveSwapped(groupCountdowns_, group);
}

void TXPlayer::CountdownStep(const TKRTProgressTimes& times, double factor) {
  // Delays run in game time: at a factor of 2, a frame of 0.1 s takes 0.2 s off each.
  const float s = float(factor * times.DeltaTime);
  // A state run may arm, cancel or free countdowns: every index is checked
  // again before it is used.
  for (size_t i = objectCountdowns_.size(); i-- > 0;) {
    if (i >= objectCountdowns_.size()) continue;
    TXGameObject* object = objectCountdowns_[i];
    object->DelayTime -= s;
    if (object->DelayTime > 0) continue;
    // The entry goes and the fields are reset before the state runs, so that the state can arm a
    // new countdown for the same object. Resetting them afterwards would wipe that one out.
    objectCountdowns_[i] = objectCountdowns_.back();
    objectCountdowns_.pop_back();
    const int32_t k = object->DelayStateIndex;
    object->DelayStateIndex = 0;
    object->DelayTime = -1;
    // The object is not touched after this call, because its state may have freed it.
    if (k > 0) object->ExecuteStateByIndex(k - 1);
  }
  for (size_t i = groupCountdowns_.size(); i-- > 0;) {
    if (i >= groupCountdowns_.size()) continue;
    TXGroup* group = groupCountdowns_[i];
    group->DirectDelayExecuteTime -= s;
    if (group->DirectDelayExecuteTime > 0) continue;
    groupCountdowns_[i] = groupCountdowns_.back();
    groupCountdowns_.pop_back();
    const int32_t k = group->DirectDelayExecuteState;
    group->DirectDelayExecuteState = -1;
    group->DirectDelayExecuteTime = -1;
    // As with the objects, this is the last use of the group, and its countdown has been cleared
    // already so that the state may set another.
    if (k >= 0) group->RunStateIndex(k);
  }
}

// ---------------------------------------------------------------------------
// Seeded generator

float TXPlayer::NextRandomValue() {
  // The product needs 64 bits: 233279 x 9301 is already above the largest int32. A key of 1 gives
  // 58598 and so a value of about 0.2512. From a key of 0 or more, the new key lies from 0 to
  // 233279 and the value stays below 1.
  RandomKey = int32_t((int64_t(RandomKey) * 9301 + 49297) % 233280);
  return float(RandomKey) / 233280.0f;
}

void TXPlayer::CastCubes() {
  // The factor just under 6 keeps the truncated value at 0 to 5, so a die shows 1 to 6. From key 1
  // the draws are about 0.2512 and 0.5453, which give 1.507 and 3.271, so the dice show 2 and 4.
  // The key moves on by two draws, and the order of these lines decides which die gets which.
  FirstCube = int32_t(std::trunc(NextRandomValue() * 5.999f)) + 1;
  SecondCube = int32_t(std::trunc(NextRandomValue() * 5.999f)) + 1;
}

// ---------------------------------------------------------------------------
// Moving everything to another player

void TXPlayer::MoveToPlayer(TXPlayer* other) {
  // The enemy armies, relations, race, state machines and generator stay with this player.
  if (!other || other == this) return;
  for (int32_t i = GetGameObjectCount() - 1; i >= 0; --i) {
    TXGameObject* object = GetGameObjectAt(i);
    if (!object) continue;
    // The entry changes lists while the object keeps its delay and state, so the countdown goes on
    // where it was.
    if (object->DelayTime > 0 && Contains(objectCountdowns_, object)) {
      RemoveSwapped(objectCountdowns_, object);
      other->objectCountdowns_.push_back(object);
    }
    // DetachGameObject is not used here because it would take the object out of its group and end
    // its countdown. The groups move over whole in the next loop, with their members.
    partition_->RemoveGameObject(object);
    other->AddGameObject(object);
    object->SetPlayer(other);
  }
  for (int32_t i = groups_->GetCount() - 1; i >= 0; --i) {
    TXGroup* group = groups_->GetGroup(i);
    if (group->DirectDelayExecuteTime > 0 && Contains(groupCountdowns_, group)) {
      RemoveSwapped(groupCountdowns_, group);
      other->groupCountdowns_.push_back(group);
    }
    // Extract gives the group up and Adopt takes it over, so it changes owner without being freed.
    other->groups_->Adopt(groups_->Extract(group));
  }
  for (int32_t i = armies_->GetArmyCount() - 1; i >= 0; --i) armies_->GetArmy(i)->MoveTo(&other->Armies());
}

// ---------------------------------------------------------------------------
// Scenarios

TXScenarioList* TXPlayer::ScenarioList() const { return players_ ? &players_->ScenarioList() : nullptr; }

TXScenario* TXPlayer::Scenario() const { return players_ ? players_->ScenarioList().CurrentScenario() : nullptr; }

TXScenarioProgressMode TXPlayer::ScenarioProgressMode() const {
  return players_ ? players_->ScenarioList().CurrentScenarioProgressMode() : TXScenarioProgressMode::spmNone;
}

// ---------------------------------------------------------------------------
// Frame step

double TXPlayer::IntervalFactor() const {
  const TXDateTimeManager* clock = DateTimeManager();
  // Without a clock, time runs at its plain rate.
  return clock ? clock->GetCurrentIntervalFactor() : 1.0;
}

void TXPlayer::GlobalStateStep(const TKRTProgressTimes& times, double factor) {
  if (!GlobalStateMachineEnabled) return;
  // An interval of 0 or below (possible only from stored values) runs the
  // state once a step instead of dividing by zero.
  if (globalInterval_ <= 0) {
    GlobalStateMachineDeltaTime = 0;
    globalMachine_->OwnerObject = this;
    globalMachine_->ExecuteCurrentState();
    return;
  }
  // Counts how many intervals have gone by. With an interval of 500 ms and a factor of 1, a frame
  // of 1.3 s adds 2.6: the state runs twice and 0.6 is carried over.
  GlobalStateMachineDeltaTime += float(times.DeltaTime * 1000.0 * factor / globalInterval_);
  // Exactly 1 still waits for the next step; past this line there is at least one whole interval
  // to run.
  if (!(GlobalStateMachineDeltaTime > 1.0f)) return;
  const float whole = std::trunc(GlobalStateMachineDeltaTime);
  const float fraction = GlobalStateMachineDeltaTime - whole;
  for (int64_t n = int64_t(whole); n > 0; --n) {
    // Set before each run, so that an owner changed during one run does not carry into the next.
    globalMachine_->OwnerObject = this;
    globalMachine_->ExecuteCurrentState();
  }
  GlobalStateMachineDeltaTime = fraction;
}

void TXPlayer::DoProgress(const TKRTProgressTimes& times) {
  const bool enabled = GetEnabled();
  const TXProjectMode mode = ProjectMode();
  if (!enabled || mode == TXProjectMode::pmNone) return;
  const double factor = IntervalFactor();
  if (ControlMode != TXControlMode::cmNone) {
    // players_ cannot be null here: GetEnabled was True, which needs a clock, and the clock is
    // reached through players_.
    const IXPlayersHost* host = players_->Host();
    // While the map is edited, or while the host holds back the players' own logic, the state
    // machines stand still but countdowns and partition go on.
    if (mode != TXProjectMode::pmEdit && host && host->AutonomousLogicAllowed()) {
      GlobalStateStep(times, factor);
      if (GroupsStateMachineEnabled) groups_->ProgressGroups(times);
    }
    // Comes after the state machines, so a countdown armed by a state in this frame already loses
    // this frame's time.
    CountdownStep(times, factor);
    partition_->ProgressFrame(times, factor);
  } else {
    // A neutral player's countdowns run; its states and partition do not.
    CountdownStep(times, factor);
  }
}

// ---------------------------------------------------------------------------
// TXPlayers

TXPlayers::TXPlayers(TComponent* owner)
    : TKRTCadenceAbleComponent(owner),
      scenarioList_(std::make_unique<TXScenarioList>(this)),
      objectSite_(NewPlayersObjectSite(*this)),
      stretchLogicLines_(NewFormationLogic(TXFormationLogicKind::flkStretchLines)) {
  // FormationLogic uses the kind as an index and dereferences the slot unchecked, so each slot has
  // to be filled here.
  for (int32_t i = 0; i < FormationLogicKindCount; ++i)
    formationLogics_[size_t(i)] = NewFormationLogic(TXFormationLogicKind(i));
}

TXPlayers::~TXPlayers() {
  // Players taken out while a state ran go first: they still read this
  // list's host as they go.
  if (DMScriptInstanceExists()) DMScriptInstance().ReleaseHeld(this);
  // Done in the body, while the site, scenario list and host still exist. Left to the members' own
  // destruction, the players would go after the scenario list and the site, as these are declared
  // later.
  ClearPlayers();
}

void TXPlayers::SetProject(TXProject* project, std::unique_ptr<IXPlayersHost> host) {
  if (project == project_) return;
  // The old host is still installed at this point, so it hears of each player and object that
  // goes.
  ClearPlayers();
  project_ = project;
  projectHost_ = project ? std::move(host) : nullptr;
  // Also replaces a host given through SetHost.
  host_ = projectHost_.get();
}

// With nullptr the project's own host comes back, or none when there is no project. The players
// stay, and a host of the caller's must live as long as it is set.
void TXPlayers::SetHost(IXPlayersHost* host) { host_ = host ? host : projectHost_.get(); }

TXRaces* TXPlayers::Races() const { return host_ ? host_->Races() : nullptr; }
TXSpacePartition* TXPlayers::SpacePartition() const { return host_ ? host_->SpacePartition() : nullptr; }
TXDateTimeManager* TXPlayers::DateTimeManager() const { return host_ ? host_->DateTimeManager() : nullptr; }
TXWorld* TXPlayers::World() const { return host_ ? host_->World() : nullptr; }
TXProjectMode TXPlayers::ProjectMode() const { return host_ ? host_->Mode() : TXProjectMode::pmNone; }

// The stored value serves players added later, whose constructor reads it; the loop brings the
// present ones into line.
void TXPlayers::SetUpdateSection(bool value) {
  updateSection_ = value;
  for (const auto& player : players_) player->SetUpdateSection(value);
}

void TXPlayers::SetAutoClearSection(bool value) {
  autoClearSection_ = value;
  for (const auto& player : players_) player->SetAutoClearSection(value);
}

void TXPlayers::SetAutoClearInterval(int32_t value) {
  autoClearInterval_ = value;
  for (const auto& player : players_) player->SetAutoClearInterval(value);
}

void TXPlayers::SetSectionSettingsRaw(bool update, bool autoClear, int32_t interval) {
  updateSection_ = update;
  autoClearSection_ = autoClear;
  autoClearInterval_ = interval;
}

TXPlayer* TXPlayers::GetPlayerAt(int32_t index) const {
  return index >= 0 && index < GetPlayerCount() ? players_[size_t(index)].get() : nullptr;
}

int32_t TXPlayers::IndexOfPlayer(const TXPlayer* player) const {
  for (size_t i = 0; i < players_.size(); ++i)
    if (players_[i].get() == player) return int32_t(i);
  return -1;
}

// Names need not be unique: the first match in list order is given.
TXPlayer* TXPlayers::FindPlayerByName(const std::string& name) const {
  for (const auto& player : players_)
    if (SameText(player->PlayerName, name)) return player.get();
  return nullptr;
}

TXGameObject* TXPlayers::FindGameObjectByNames(const std::string& playerName, const std::string& objectName) const {
  const TXPlayer* player = FindPlayerByName(playerName);
  return player ? player->FindGameObjectByName(objectName) : nullptr;
}

TXGroup* TXPlayers::FindGroupByNames(const std::string& playerName, const std::string& groupName) const {
  const TXPlayer* player = FindPlayerByName(playerName);
  return player ? player->Groups().FindByName(groupName) : nullptr;
}

TXPlayer* TXPlayers::FindUserPlayer(const std::string& name) const {
  TXPlayer* named = FindPlayerByName(name);
  if (named && named->ControlMode == TXControlMode::cmPlayer) return named;
  for (const auto& player : players_)
    if (player->ControlMode == TXControlMode::cmPlayer) return player.get();
  return named;
}

void TXPlayers::GetPlayerNamesByControlMode(TStringList* list, TXControlMode mode) const {
  if (!list) return;
  // Emptied first, so a mode that no player has leaves an empty list and not the former names.
  list->Clear();
  for (const auto& player : players_)
    if (player->ControlMode == mode) list->Add(player->PlayerName);
}

TXPlayer* TXPlayers::AddPlayer() {
  // The name counts the players before this one.
  players_.push_back(std::make_unique<TXPlayer>(this));
  // The pointer stays good when the list grows, as the vector moves the owning pointers and not
  // the players.
  return players_.back().get();
}

// Must run while the player still exists. The player's own friend and enemy lists are kept, and it
// stays in players_ until the caller removes it.
void TXPlayers::ForgetPlayer(TXPlayer* player) {
  if (host_) host_->PlayerDeleted(player);
  for (const auto& other : players_) {
    other->RemoveFriend(player);
    other->RemoveEnemy(player);
  }
}

void TXPlayers::DeletePlayer(int32_t index) {
  TXPlayer* player = GetPlayerAt(index);
  if (!player) return;
  ForgetPlayer(player);
  // Freed while still listed (its objects' states may look it up), then
  // removed.
  players_[size_t(index)].reset();
  // Players behind this one move down by one, so indexes kept from before no longer fit them.
  players_.erase(players_.begin() + index);
}

// The player taken out still points to this list and reads the host through it, so it must be
// freed before the list is. IndexOfPlayer gives -1 for it from here on.
std::unique_ptr<TXPlayer> TXPlayers::ExtractPlayer(int32_t index) {
  TXPlayer* player = GetPlayerAt(index);
  if (!player) return nullptr;
  ForgetPlayer(player);
  std::unique_ptr<TXPlayer> taken = std::move(players_[size_t(index)]);
  players_.erase(players_.begin() + index);
  return taken;
}

TXCollisionInterface& TXPlayers::AttackLogicInterface() {
  if (!attackLogicInterface_) attackLogicInterface_.reset(NewCollisionInterface());
  return *attackLogicInterface_;
}

TXCollisionInterface& TXPlayers::PointLogicInterface() {
  if (!pointLogicInterface_) pointLogicInterface_.reset(NewCollisionInterface());
  return *pointLogicInterface_;
}

void TXPlayers::ClearPlayers() {
  // Going from the last one down leaves the indexes still to come unchanged, and DeletePlayer
  // ignores an index that has gone out of range in the meantime.
  for (int32_t i = GetPlayerCount() - 1; i >= 0; --i) DeletePlayer(i);
}

int32_t TXPlayers::FindUniqueIdOf(const TXGameObject* object) const {
  const TXSpacePartition* space = SpacePartition();
  // 0 stands for no id when there is no space partition.
  return space ? space->FindUniqueIdOf(object) : 0;
}

TXGameObject* TXPlayers::GetObjectByUniqueId(int32_t id) const {
  const TXSpacePartition* space = SpacePartition();
  // The partition may hold other kinds of children; an id that belongs to one of those gives
  // nullptr.
  return space ? dynamic_cast<TXGameObject*>(space->GetObjectByUniqueId(id)) : nullptr;
}

void TXPlayers::ProgressFrame(const TKRTProgressTimes& times) {
  // No state runs between frames: what scripts took out of objects while
  // their states ran can go now.
  if (DMScriptInstanceExists()) DMScriptInstance().ReleaseHeld();
  // Comes after the release above, so that held items are let go even while the players are
  // switched off.
  if (!GetEnabled()) return;
  scenarioList_->ProgressFrame(times);
  // Stepping from the last one down means that taking out the current player or a later one shifts
  // only entries already stepped. A player added during the loop goes to the end and has its first
  // step in the next frame.
  for (int32_t i = GetPlayerCount() - 1; i >= 0; --i)
    if (TXPlayer* player = GetPlayerAt(i)) player->DoProgress(times);
}

}  // namespace engine
