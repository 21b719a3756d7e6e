// Collision responses of game objects with compiled CollidedStateName and
// UncollidedStateName states: friends, enemies and neutral objects, the
// skip of moving objects, the quarter responses, the friend separation
// that always runs, and the stand counts that separations never take
// below 0.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../content/script_fixture.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "objects/gameobject.h"
#include "script/statemachine.h"
#include "side_fixture.h"

namespace engine {
namespace {

using namespace engine::test;

using Side = FixtureSide;

class MovingTrack : public TXTrackPoint {
 public:
  using TXTrackPoint::TXTrackPoint;
  bool moving = true;
  bool IsMoving() const override { return moving; }
};

class GameObjectCollision : public ScriptFolderTest {
 protected:
  void SetUp() override {
    ScriptFolderTest::SetUp();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterNoteTestNatives);
    g_scriptNotes.clear();
    red.friends = {&green};
    red.enemies = {&blue};
  }
  // A world object of player at x whose collided and uncollided states note
  // "hit" and "left".
  std::unique_ptr<TXGameObject> Make(Side& player, float x, bool rayCast = false) {
    auto object = std::make_unique<TXGameObject>();
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->SetIsWorldObject(true);
    object->SetPlayer(&player);
    object->SetPositionWithoutPlacement({x, 0, 0});
    TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
    sm->Enabled = sm->Active = true;
    sm->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
    for (const char* name : {"Idle", "Hit", "Left"})
      sm->GetStateMachine()->AddScriptState(name, std::string("Note('") + name + "');");
    object->SwitchToState("Idle");
    TXCollisionMeshProperty* mesh = object->Properties()->CollisionMeshProperty();
    mesh->Enabled = true;
    mesh->RayCastIntersect = rayCast;
    object->SetCollidedStateName("Hit");
    object->SetUncollidedStateName("Left");
    return object;
  }

  Side red, green, blue, grey;
};

TEST_F(GameObjectCollision, FriendsEnemiesAndNeutralsTakeTheirGroupsResponses) {
  auto self = Make(red, 0);
  auto mate = Make(red, 2);
  auto ally = Make(green, 2);
  auto foe = Make(blue, 2);
  auto stranger = Make(grey, 2);
  // Defaults: friends and enemies always, neutral objects never.
  for (TXGameObject* other : {mate.get(), ally.get(), foe.get(), stranger.get()}) self->OnCollide(other);
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"Hit", "Hit", "Hit"}));
  EXPECT_EQ(self->GetStateCollisionObject(), stranger.get());
  // An enemy whose group does not respond counts as neutral.
  g_scriptNotes.clear();
  self->CollisionResponses[crgEnemyCollide].Response = 4;
  self->OnCollide(foe.get());
  EXPECT_TRUE(g_scriptNotes.empty());
  self->CollisionResponses[crgNeutralCollide].Response = 5;
  self->OnCollide(foe.get());
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"Hit"}));
  // Other values respond to nothing.
  g_scriptNotes.clear();
  self->CollisionResponses[crgNeutralCollide].Response = 9;
  self->OnCollide(stranger.get());
  EXPECT_TRUE(g_scriptNotes.empty());
}

TEST_F(GameObjectCollision, AMovingFriendIsSkipped) {
  auto self = Make(red, 0);
  auto mate = Make(red, 2);
  auto* track = new MovingTrack(mate.get());
  mate->SetOwnTrackPoint(track);
  self->OnCollide(mate.get());
  EXPECT_TRUE(g_scriptNotes.empty());
  // The state collision object is still the friend.
  EXPECT_EQ(self->GetStateCollisionObject(), mate.get());
  track->moving = false;
  self->OnCollide(mate.get());
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"Hit"}));
  // Enemies are not skipped by default.
  g_scriptNotes.clear();
  auto foe = Make(blue, 2);
  foe->SetOwnTrackPoint(new MovingTrack(foe.get()));
  self->OnCollide(foe.get());
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"Hit"}));
}

TEST_F(GameObjectCollision, QuarterResponsesRunForTheirSideOnly) {
  auto self = Make(red, 0);
  self->CollisionResponses[crgEnemyCollide].Response = 0;  // behind
  auto behind = Make(blue, -3);
  auto ahead = Make(blue, 3);
  self->OnCollide(ahead.get());
  EXPECT_TRUE(g_scriptNotes.empty());
  self->OnCollide(behind.get());
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"Hit"}));
}

TEST_F(GameObjectCollision, AFriendsSeparationAlwaysRunsAtOnce) {
  auto self = Make(red, 0);
  auto mate = Make(red, 2);
  auto foe = Make(blue, 2);
  self->CollisionResponses[crgFriendSeparate].Response = 2;  // ahead only, but always is set
  self->OnSeparate(mate.get());
  self->OnSeparate(foe.get());
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"Left", "Left"}));
  // Without the always flag the quarter decides: the friend is ahead.
  g_scriptNotes.clear();
  self->CollisionResponses[crgFriendSeparate].Always = false;
  self->CollisionResponses[crgFriendSeparate].Response = 0;
  self->OnSeparate(mate.get());
  EXPECT_TRUE(g_scriptNotes.empty());
}

TEST_F(GameObjectCollision, StandCountsFollowContactsAndNeverGoBelowZero) {
  auto walker = Make(red, 0);
  auto bridge = Make(grey, 0, true);
  TXCollisionMeshProperty* mesh = bridge->Properties()->CollisionMeshProperty();
  mesh->BVRayCastIntersect = true;
  // Both objects of a pair hear of the contact.
  walker->OnCollide(bridge.get());
  bridge->OnCollide(walker.get());
  EXPECT_GT(walker->RayCastStandCount, 0);
  EXPECT_GT(walker->BVRayCastCount, 0);
  EXPECT_EQ(bridge->RayCastStandCount, 0);
  walker->OnSeparate(bridge.get());
  bridge->OnSeparate(walker.get());
  EXPECT_EQ(walker->RayCastStandCount, 0);
  EXPECT_EQ(walker->BVRayCastCount, 0);
  for (int i = 0; i < 3; ++i) {
    walker->OnSeparate(bridge.get());
    bridge->OnSeparate(walker.get());
  }
  EXPECT_EQ(walker->RayCastStandCount, 0);
  EXPECT_EQ(walker->BVRayCastCount, 0);
  EXPECT_EQ(bridge->RayCastStandCount, 0);
  // Both caches are counted again after a contact.
  walker->CollidedFrontFriendsCountCache = walker->CollidedMySTOCountCache = 3;
  bridge->OnCollide(walker.get());
  EXPECT_EQ(walker->CollidedFrontFriendsCountCache, -1);
  EXPECT_EQ(walker->CollidedMySTOCountCache, -1);
}

TEST_F(GameObjectCollision, StateNamesAndFlagsNeedTheCollisionMesh) {
  auto self = Make(red, 0);
  EXPECT_EQ(self->GetCollidedStateIndex(), 1);
  EXPECT_EQ(self->GetUncollidedStateIndex(), 2);
  self->SetCollidedStateName("Left");
  EXPECT_EQ(self->CollidedStateIndex, -1);
  EXPECT_EQ(self->GetCollidedStateIndex(), 2);
  // An empty name keeps the cached index.
  self->SetCollidedStateName("");
  EXPECT_EQ(self->CollidedStateIndex, 2);
  self->SetBVTestSphereRadius(0.75f);
  EXPECT_EQ(self->GetBVTestSphereRadius(), 0.75f);
  self->Properties()->CollisionMeshProperty()->Enabled = false;
  self->SetBVTestSphereRadius(2);
  self->SetUncollidedStateName("Idle");
  EXPECT_EQ(self->GetBVTestSphereRadius(), 0);
  EXPECT_EQ(self->GetUncollidedStateName(), "");
  EXPECT_FALSE(self->IsRayCastIntersectEnabled());
  self->Properties()->CollisionMeshProperty()->Enabled = true;
  EXPECT_EQ(self->GetBVTestSphereRadius(), 0.75f);
  EXPECT_EQ(self->GetUncollidedStateName(), "Left");
  // Responses stay off while switched off (a record being read).
  auto foe = Make(blue, 2);
  self->SetCollidedStateName("Hit");
  self->CollisionResponsesEnabled = false;
  self->OnCollide(foe.get());
  EXPECT_TRUE(g_scriptNotes.empty());
  self->CollisionResponsesEnabled = true;
  self->OnCollide(foe.get());
  EXPECT_EQ(g_scriptNotes, (std::vector<std::string>{"Hit"}));
}

}  // namespace
}  // namespace engine
