// Helpers of the players and armies tests: a host that stands for the
// project (races, space partition, game clock, mode), a group with a fixed
// place, direction and square outline whose neighbour lists are measured
// between outlines as the movement code's are, and players made on them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/generalhelpers.h"
#include "base/ground/groundgeometry.h"
#include "content/races.h"
#include "project/camera/cameralist.h"
#include "project/camera/cameratracks.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/players/scenarios.h"
#include "script/gameclock.h"
#include "script/statemachine.h"
#include "terrain/space/spacepartition.h"

namespace engine::test {

struct TestPlayersHost : IXPlayersHost {
  TXRaces* races = nullptr;
  TXSpacePartition* space = nullptr;
  TXDateTimeManager* clock = nullptr;
  TXProjectMode mode = TXProjectMode::pmRun;
  std::vector<TXGameObject*> detached;
  TXCameraList* cameras = nullptr;
  TXCameraTrackList* tracks = nullptr;
  IXGameGround* ground = nullptr;
  TXRaces* Races() const override { return races; }
  IXGameGround* Ground() const override { return ground; }
  TXSpacePartition* SpacePartition() const override { return space; }
  TXDateTimeManager* DateTimeManager() const override { return clock; }
  TXWorld* World() const override { return nullptr; }
  TXProjectMode Mode() const override { return mode; }
  void GameObjectDetached(TXGameObject* object) override { detached.push_back(object); }
  void ApplyCameraPreset(const std::string& name) override {
    if (cameras) cameras->ApplyCameraInfoByName(name);
  }
  void PlayCameraTrack(const std::string& name) override {
    if (tracks) tracks->PlayTrack(name);
  }
};

// A group standing still: centre, direction, first-row centre and a square
// outline of half side Half around the centre.
class FixtureGroup : public TXGroup {
 public:
  TVec3f Centre{0, 0, 0}, Facing{0, 0, 1};
  TVec3f FirstRow{0, 0, 0};
  float Half = 1;
  int32_t Objects = 1;
  bool LineFree = true;
  bool HasMachine = false;
  TXStateMachine Machine;
  int32_t CurrentStateRuns = 0;
  std::vector<int32_t> IndexRuns;
  std::vector<TXGameObject*> Removed;
  TXGroupOrder Order;                  // what GetOrder gives and ApplyOrder sets
  std::function<void()> OnRun;         // called inside every current-state run
  std::vector<std::string> RunStates;  // the state of each current-state run

  // Places it; the first row lies on the centre.
  void Place(float x, float z, TVec3f facing = {0, 0, 1}) {
    Centre = FirstRow = {x, 0, z};
    Facing = facing;
  }
  TQuadCorners Outline() const {
    return {TVec3f{Centre.x - Half, 0, Centre.z - Half}, TVec3f{Centre.x + Half, 0, Centre.z - Half},
            TVec3f{Centre.x + Half, 0, Centre.z + Half}, TVec3f{Centre.x - Half, 0, Centre.z + Half}};
  }

  int32_t GetCountGameObjects() const override { return Objects; }
  void RemoveGameObject(TXGameObject* object) override { Removed.push_back(object); }
  void FastCalcCentralPosition() override {
    CentralPosition = Centre;
    Direction = Facing;
  }
  TVec3f GetFirstRowCenter() override { return FirstRow; }
  bool IsLineFree(const TVec3f&, const TVec3f&, float) override { return LineFree; }

  void UpdateFriendNeighbours(float maxDistance) override {
    friends_.clear();
    TXPlayer* player = GetPlayer();
    if (!player) return;
    Collect(player, maxDistance, friends_);
    for (int32_t i = 0; i < player->GetFriendCount(); ++i) Collect(player->GetFriendAt(i), maxDistance, friends_);
  }
  int32_t GetFriendNeighbourCount() const override { return int32_t(friends_.size()); }
  TXGroup* GetFriendNeighbour(int32_t i) const override {
    return InRange(friends_, i) ? friends_[size_t(i)].first : nullptr;
  }
  float GetFriendNeighbourDistance(int32_t i) const override {
    return InRange(friends_, i) ? friends_[size_t(i)].second : 3.4e38f;
  }
  void UpdateEnemyNeighbours(float maxDistance) override {
    enemies_.clear();
    TXPlayer* player = GetPlayer();
    if (!player) return;
    for (int32_t i = 0; i < player->GetEnemyCount(); ++i) Collect(player->GetEnemyAt(i), maxDistance, enemies_);
  }
  int32_t GetEnemyNeighbourCount() const override { return int32_t(enemies_.size()); }
  TXGroup* GetEnemyNeighbour(int32_t i) const override {
    return InRange(enemies_, i) ? enemies_[size_t(i)].first : nullptr;
  }

  void SetStateMachine(const TXStateMachine* machine) override {
    Machine.AssignFrom(machine);
    Machine.OwnerObject = this;
    HasMachine = true;
  }
  TXStateMachine* GetStateMachine() const override {
    return HasMachine ? const_cast<TXStateMachine*>(&Machine) : nullptr;
  }
  void RunCurrentState() override {
    ++CurrentStateRuns;
    RunStates.push_back(HasMachine ? Machine.GetCurrentStateName() : std::string());
    if (OnRun) OnRun();
  }
  // A state run by name as the movement code's groups run one: selected,
  // then run inside the scenario record scope.
  void RunStateByName(const std::string& name) {
    Machine.SelectStateByName(name);
    TXScenarioRecordScope scope(this);
    RunCurrentState();
  }
  void GetOrder(TXGroupOrder& order) const override {
    order = Order;
    order.Enabled = Enabled;
  }
  void ApplyOrder(const TXGroupOrder& order) override {
    Order = order;
    Enabled = order.Enabled;
  }
  void RunStateIndex(int32_t index) override { IndexRuns.push_back(index); }

  void WriteToStream(TStream& stream, uint8_t) override { StreamWriteString(&stream, Name); }
  void ReadFromStream(TStream& stream, uint8_t) override { Name = StreamReadString(&stream); }

 private:
  using Neighbours = std::vector<std::pair<TXGroup*, float>>;
  static bool InRange(const Neighbours& list, int32_t i) { return i >= 0 && i < int32_t(list.size()); }
  void Collect(TXPlayer* player, float maxDistance, Neighbours& out) {
    for (int32_t i = 0; i < player->Groups().GetCount(); ++i) {
      auto* other = static_cast<FixtureGroup*>(player->Groups().GetGroup(i));
      if (other == this || other->Objects == 0 || !other->Enabled) continue;
      const float d = QuadDistance2D(Outline(), other->Outline());
      if (d <= maxDistance) out.emplace_back(other, d);
    }
  }
  Neighbours friends_, enemies_;
};

// Registers the fixture group as the group class for the test's life, then
// gives back the factory that was there (the movement code's, which the
// test program installs at start as the engine does).
struct FixtureGroupFactory {
  FixtureGroupFactory() : previous(GroupFactory()) {
    SetGroupFactory([] { return std::make_unique<FixtureGroup>(); });
  }
  ~FixtureGroupFactory() { SetGroupFactory(previous); }
  TXGroupFactory previous;
};

// Players on a host with one race, a space partition and a game clock;
// Base is the test fixture below (a folder of its own, for instance).
template <class Base = ::testing::Test>
class PlayersOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    races.AddRace()->Name = "Men";
    host.races = &races;
    host.space = &space;
    host.clock = &clock;
    players.SetHost(&host);
  }
  void TearDown() override {
    players.ClearPlayers();
    Base::TearDown();
  }

  FixtureGroup* AddGroup(TXPlayer* player, float x, float z, TVec3f facing = {0, 0, 1}) {
    auto* group = static_cast<FixtureGroup*>(player->AddGroup());
    group->Place(x, z, facing);
    group->Name = "G" + std::to_string(player->Groups().GetCount());
    return group;
  }

  FixtureGroupFactory factory;
  TXRaces races;
  TXSpacePartition space;
  TXDateTimeManager clock;
  TestPlayersHost host;
  TXPlayers players;
};
using PlayersTest = PlayersOn<>;

}  // namespace engine::test
