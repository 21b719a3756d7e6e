// Groups of real game objects on players whose host stands for the
// project: the frame's time, the AI regions' leave notices and the record
// manager's gate.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../project/players/players_fixture.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "movement/groups/group.h"
#include "objects/gameobject.h"
#include "project/roles/projectobjects.h"

namespace engine::test {

// The record manager's gate for grid rebuilds, counting its questions.
class GateRecords : public IXRecordManager {
 public:
  bool allowRebuild = true;
  int32_t rebuildAsks = 0;
  std::vector<TXGameObject*> tracks;
  bool AllowGridRebuild(TXGroup*) override {
    ++rebuildAsks;
    return allowRebuild;
  }
  void RecordGroupMemberTrack(TXGameObject* member) override { tracks.push_back(member); }
  // Every other gate answers allow and notes its question.
  bool allow = true;
  std::vector<std::string> asked;
  bool AllowApplyStretch(TXGroup*) override { return Note("stretch"); }
  bool AllowAddTrackPosition(TXGroup*) override { return Note("add"); }
  bool AllowClearTrackPositions(TXGroup*) override { return Note("clear"); }
  bool AllowDeleteTrackPosition(TXGroup*, int32_t index) override { return Note("delete " + std::to_string(index)); }
  bool AllowGroupApply(TXGroup*) override { return Note("apply"); }
  bool AllowGroupApplyExt(TXGroup*) override { return Note("applyext"); }
  // The move order's gate keeps the target and the route it was handed.
  std::vector<TVec3f> moveTargets;
  std::vector<std::vector<TVec3f>> moveRoutes;
  bool AllowGroupSetPosition(TXGroup*, const TVec3f& target, const std::vector<TVec3f>* route) override {
    moveTargets.push_back(target);
    moveRoutes.push_back(route ? *route : std::vector<TVec3f>{});
    return Note("setposition");
  }
  bool Note(const std::string& what) {
    asked.push_back(what);
    return allow;
  }
};

struct GroupsHost : TestPlayersHost {
  double now = 1;
  TXWorld* world = nullptr;
  TXWorld* World() const override { return world; }
  IXGameGround* ground = nullptr;
  IXGameGround* Ground() const override { return ground; }
  std::vector<TXGameObject*> leaving;
  GateRecords* records = nullptr;
  void GroupMemberLeaves(TXGameObject* object) override { leaving.push_back(object); }
  double NewTime() const override { return now; }
  IXRecordManager* RecordManager() const override { return records; }
  // The object the game manager's ray finds, and the segments asked.
  TXGameObject* picked = nullptr;
  mutable std::vector<std::pair<TVec3f, TVec3f>> pickedSegments;
  TXGameObject* PickObjectOnSegment(const TVec3f& from, const TVec3f& to) const override {
    pickedSegments.emplace_back(from, to);
    return picked;
  }
  // The map's walls.
  std::vector<TXWallSegment> walls;
  const std::vector<TXWallSegment>& WallSegments() const override { return walls; }
};

// Two players on the host; Member makes game objects owned by the test.
// Base is the test fixture below (a script folder, for instance).
template <class Base = ::testing::Test>
class GroupsOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    RegisterFormationGroups();
    races.AddRace()->Name = "Men";
    host.races = &races;
    host.space = &space;
    host.clock = &clock;
    host.records = &records;
    players.SetHost(&host);
    red = players.AddPlayer();
    blue = players.AddPlayer();
  }
  void TearDown() override {
    players.ClearPlayers();
    Base::TearDown();
  }

  TXFormationGroup* NewGroup(TXPlayer* player = nullptr) {
    return static_cast<TXFormationGroup*>((player ? player : red)->AddGroup());
  }
  // A game object at (x, 0, z) facing d, with a main property of that
  // priority.
  TXGameObject* Member(float x = 0, float z = 0, int32_t priority = 0, TVec3f d = {1, 0, 0}) {
    auto object = std::make_unique<TXGameObject>();
    object->SetOwnProperties(std::make_unique<TXProperties>());
    TXMainProperty* main = object->Properties()->MainProperty();
    main->Enabled = true;
    main->Priority = priority;
    object->Position().SetPoint(x, 0, z);
    Face(object.get(), d);
    objects.push_back(std::move(object));
    return objects.back().get();
  }
  static void Face(TXGameObject* object, const TVec3f& d) {
    object->Direction().SetVector(0, 1, 0);
    object->Up().SetVector(d.z, 0, -d.x);
    object->VirtualAxesChanged = true;
  }
  std::vector<TXGameObject*> Members(TXFormationGroup* group, int32_t n, int32_t priority = 0) {
    std::vector<TXGameObject*> made;
    for (int32_t i = 0; i < n; ++i) {
      made.push_back(Member(float(i), 0, priority));
      group->AddGameObject(made.back());
    }
    return made;
  }

  // Freed after the players, whose groups let them go first.
  std::vector<std::unique_ptr<TXGameObject>> objects;
  GateRecords records;
  TXRaces races;
  TXSpacePartition space;
  TXDateTimeManager clock;
  GroupsHost host;
  TXPlayers players;
  TXPlayer* red = nullptr;
  TXPlayer* blue = nullptr;
};
using GroupsTest = GroupsOn<>;

}  // namespace engine::test
