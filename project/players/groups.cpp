// A player's group collection and the program's group factory.
#include "project/players/groups.h"

#include <algorithm>
#include <cmath>

#include "base/classes/classes.h"
#include "base/classes/format.h"
#include "base/generalhelpers.h"
#include "project/players/armies.h"
#include "project/players/players.h"
#include "script/gameclock.h"
#include "script/statemachine.h"

namespace engine {

namespace {

// Keeps a player's groups from their making to their removal, and steps and streams them in
// between. Add takes a new group from the registered factory, held in a function-local static so
// that it exists at its first use, even during static initialisation; Adopt then ties the group to
// the collection. Delete and Release first take a group off the list, then let DropReferences
// clear the pointers others hold to it. A group's own destructor tells its watchers last.
TXGroupFactory& Factory() {
  static TXGroupFactory factory;
  return factory;
}

}  // namespace

void SetGroupFactory(TXGroupFactory factory) { Factory() = std::move(factory); }
const TXGroupFactory& GroupFactory() { return Factory(); }

// ---------------------------------------------------------------------------
// TXGroup

TXGroup::~TXGroup() {
  // A watcher may remove itself or others while it is told.
  while (!watchers_.empty()) {
    // The entry is popped before the call, so a watcher that calls RemoveWatcher on itself finds
    // nothing left to remove, and the next turn reads the list afresh.
    IXGroupWatcher* watcher = watchers_.back();
    watchers_.pop_back();
    watcher->GroupDestroyed(this);
  }
}

void TXGroup::AddWatcher(IXGroupWatcher* watcher) {
  // The null test matters because the destructor calls each entry unchecked; the search keeps a
  // watcher from being told twice.
  if (watcher && std::find(watchers_.begin(), watchers_.end(), watcher) == watchers_.end())
    watchers_.push_back(watcher);
}

void TXGroup::RemoveWatcher(IXGroupWatcher* watcher) {
  watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), watcher), watchers_.end());
}

TXPlayer* TXGroup::GetPlayer() const { return groups_ ? groups_->Player() : nullptr; }

std::string TXGroup::GetPlayerName() const {
  const TXPlayer* player = GetPlayer();
  return player ? player->PlayerName : std::string();
}

float TXGroup::GroupDistance(TXGroup* other) {
  FastCalcCentralPosition();
  other->FastCalcCentralPosition();
  const double dx = double(CentralPosition.x) - other->CentralPosition.x;
  const double dz = double(CentralPosition.z) - other->CentralPosition.z;
  return float(std::sqrt(dx * dx + dz * dz));
}

void TXGroup::ExecuteState(const std::string& name) {
  TXStateMachine* machine = GetStateMachine();
  // A missing machine and an unknown name both give -1, so one test covers them.
  const int32_t index = machine ? machine->IndexOfState(name) : -1;
  if (index >= 0) RunStateIndex(index);
}

void TXGroup::SelectState(const std::string& name) {
  if (TXStateMachine* machine = GetStateMachine()) machine->SelectStateByName(name);
}

void TXGroup::StepStateMachine(double deltaTime, double factor) {
  if (!Enabled || !GetStateMachine()) return;
  if (Interval <= 0) {
    DeltaTime = 0;
    RunCurrentState();
    return;
  }
  // With Interval 100, factor 1 and frames of 0.016 s each frame adds 0.16, so the seventh reaches
  // 1.12, runs the state and leaves 0.12.
  DeltaTime += float(factor * deltaTime * 1000.0 / Interval);
  if (DeltaTime > 1.0f) {
    // Only the fraction survives, so a long frame that brings the sum to 3.4 still runs the state
    // once and keeps 0.4. It is taken before the run and stored after it: the state sees the full
    // 3.4, and whatever it writes to DeltaTime is overwritten.
    const float fraction = DeltaTime - std::trunc(DeltaTime);
    RunCurrentState();
    DeltaTime = fraction;
  }
}

bool& GroupMembersByUniqueId() {
  static bool byUniqueId = true;
  return byUniqueId;
}

int32_t GroupHandleEncode(const TXGroup* group) {
  if (!group) return 0;
  const TXPlayer* player = group->GetPlayer();
  const uint32_t playerIndex = player ? uint32_t(player->PlayerIndex()) & 0x7FFF : 0;
  const uint32_t groupIndex = group->Groups() ? uint32_t(group->Groups()->IndexOf(group)) & 0x7FFF : 0;
  // Player 1 and group 2 give 0x80028001. The mark bit in each half keeps a real handle from being
  // 0, and the 0x7FFF masks keep an index out of that bit.
  return int32_t(((groupIndex | 0x8000u) << 16) | (playerIndex | 0x8000u));
}

// ---------------------------------------------------------------------------
// TXGroups

TXGroups::~TXGroups() { Clear(); }

TXGroup* TXGroups::GetGroup(int32_t index) const {
  return index >= 0 && index < GetCount() ? groups_[size_t(index)].get() : nullptr;
}

int32_t TXGroups::IndexOf(const TXGroup* group) const {
  for (size_t i = 0; i < groups_.size(); ++i)
    if (groups_[i].get() == group) return int32_t(i);
  return -1;
}

TXGroup* TXGroups::FindByName(const std::string& name) const {
  for (const auto& group : groups_)
    if (SameText(group->Name, name)) return group.get();
  return nullptr;
}

TXGroup* TXGroups::Add() {
  if (!GroupFactory()) return nullptr;
  std::unique_ptr<TXGroup> group = GroupFactory()();
  if (!group) return nullptr;
  TXGroup* added = group.get();
  // Adopting comes before naming because the name uses the count including this group: the first
  // one is "Group1".
  Adopt(std::move(group));
  // Named by the count after adding (a deletion renames nobody, so two
  // groups may share a name); the player's interval, 100 ms without one.
  added->Name = "Group" + std::to_string(GetCount());
  added->Interval = player_ ? player_->GroupsStateMachineInterval() : 100;
  return added;
}

// Deleting from the end shifts no other group's index. The destructor comes through here as well,
// so a player passed to the constructor must still have its army lists when its collection dies.
void TXGroups::Clear() {
  while (!groups_.empty()) Delete(GetCount() - 1);
}

void TXGroups::Delete(int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  // The local pointer keeps the group alive while DropReferences runs, though the list no longer
  // shows it; it is freed on return, and its watchers hear of it then.
  std::unique_ptr<TXGroup> group = std::move(groups_[size_t(index)]);
  groups_.erase(groups_.begin() + index);
  DropReferences(group.get());
}

std::unique_ptr<TXGroup> TXGroups::Release(int32_t index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  std::unique_ptr<TXGroup> group = std::move(groups_[size_t(index)]);
  groups_.erase(groups_.begin() + index);
  // The owner link is cut only afterwards, so GetPlayer still answers while the references are
  // dropped. Watchers hear nothing, since the group lives on.
  DropReferences(group.get());
  group->groups_ = nullptr;
  return group;
}

void TXGroups::DropReferences(TXGroup* group) {
  if (!player_) return;
  player_->CancelGroupCountdown(group);
  // Whoever lists the group by reference (the AI regions) lets it go.
  if (const TXPlayers* players = player_->Players())
    if (IXPlayersHost* host = players->Host()) host->GroupFreed(group);
  // Armies hold their groups by reference: the player's own and those of
  // every player that counts it among its enemy armies.
  player_->Armies().RemoveGroup(group);
  // A group can sit in its own player's Armies and in the EnemyArmies of others, so both lists of
  // every player are swept; the loop below skips this player, already done here.
  player_->EnemyArmies().RemoveGroup(group);
  if (const TXPlayers* players = player_->Players())
    for (int32_t i = 0; i < players->GetPlayerCount(); ++i)
      if (TXPlayer* other = players->GetPlayerAt(i); other && other != player_) {
        other->Armies().RemoveGroup(group);
        other->EnemyArmies().RemoveGroup(group);
      }
}

// Unlike Release, this leaves countdowns, army lists and the host untouched, so they still refer
// to the group after the move.
std::unique_ptr<TXGroup> TXGroups::Extract(TXGroup* group) {
  const int32_t index = IndexOf(group);
  if (index < 0) return nullptr;
  std::unique_ptr<TXGroup> taken = std::move(groups_[size_t(index)]);
  groups_.erase(groups_.begin() + index);
  taken->groups_ = nullptr;
  return taken;
}

void TXGroups::Adopt(std::unique_ptr<TXGroup> group) {
  if (!group) return;
  group->groups_ = this;
  // Ids come from a counter that only grows, so a group moved here from another collection gets a
  // new one and its old number is lost.
  group->collectionId_ = nextId_++;
  groups_.push_back(std::move(group));
}

void TXGroups::ProgressGroups(const TKRTProgressTimes& times) {
  const TXDateTimeManager* clock = player_ ? player_->DateTimeManager() : nullptr;
  if (!clock) return;
  const double factor = clock->GetCurrentIntervalFactor();
  // The count is read again on each turn and groups are reached by index, so a state that adds
  // groups cannot invalidate the loop; the added ones are stepped in the same frame.
  for (int32_t i = 0; i < GetCount(); ++i) groups_[size_t(i)]->StepStateMachine(times.DeltaTime, factor);
}

void TXGroups::WriteToStream(TStream& stream, uint8_t version) {
  StreamWriteString(&stream, player_ ? player_->PlayerName : std::string());
  StreamWriteInt32(&stream, GetCount());
  for (const auto& group : groups_) group->WriteToStream(stream, version);
}

void TXGroups::ReadFromStream(TStream& stream, uint8_t version) {
  Clear();
  // The name is read only to move the stream on to the count.
  StreamReadString(&stream);
  const int32_t count = StreamReadInt32(&stream);
  // Every record takes at least one byte.
  if (count < 0 || int64_t(count) > stream.Remaining())
    throw EReadError(Format("Groups: %d groups cannot fit in the bytes left", count));
  for (int32_t i = 0; i < count; ++i) {
    TXGroup* group = Add();
    if (!group) throw EReadError("Groups: no group class is registered");
    // The record's machine holds the states the group shares with its
    // player's groups machine only by their places.
    if (player_) group->SetStateMachine(&player_->GroupsStateMachine());
    group->ReadFromStream(stream, version);
  }
}

}  // namespace engine
