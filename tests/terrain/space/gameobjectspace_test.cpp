// Game objects in a real space partition: the collided list as the
// objects query it, the cached front-friend and state-target counts, and
// an object standing on a collided platform with a ray-cast notify state
// compiled and run with "IntRegister0" and "IntRegister1".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../content/script_fixture.h"
#include "../../objects/lodactor_fixture.h"
#include "../../objects/side_fixture.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodlevels.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "script/statemachine.h"
#include "script/symbols/handles.h"
#include "script/symbols/symbols.h"
#include "terrain/space/spacepartition.h"

namespace engine {
namespace {

using namespace engine::test;

std::vector<int32_t> g_values;
extern "C" void ENGINE_SCRIPT_CALL SpaceTestNoteInt(int32_t value) { g_values.push_back(value); }
void RegisterNatives(TXDMScript& host) {
  RegisterContentTestNatives(host);
  BindNative(host, "procedure NoteInt(Value: Integer)", &SpaceTestNoteInt);
  for (int i = 0; i < ScriptIntRegisterCount; ++i)
    host.CreateHostVariable("IntRegister" + std::to_string(i), BuiltinInteger(), &ScriptIntRegisters()[i]);
}

using Team = FixtureSide;

class GameObjectSpace : public ScriptFolderTest {
 protected:
  void SetUp() override {
    ScriptFolderTest::SetUp();
    SetScriptBindingRegistration(TScriptBindingFamily::sbfStateMachines, &RegisterNatives);
    g_values.clear();
    red.friends = {&green};
    red.enemies = {&blue};
    space = std::make_unique<TXSpacePartition>();
  }
  void TearDown() override {
    space.reset();
    ScriptFolderTest::TearDown();
  }
  // A world object of player at (x, z) in the partition, detecting
  // collisions.
  TXGameObject* Add(Team& player, float x, float z) {
    auto* object = new TXGameObject;
    object->SetOwnProperties(std::make_unique<TXProperties>());
    object->SetIsWorldObject(true);
    object->SetPlayer(&player);
    object->Properties()->CollisionMeshProperty()->Enabled = true;
    object->SetPositionWithoutPlacement({x, 0, z});
    space->AppendChild(object);
    TXSpaceChild::Of(object)->SetCollisionDetection(true);
    return object;
  }
  static void MoveTo(TXGameObject* object, float x, float z) {
    object->PlacedThisFrame = false;
    object->SetPosition({x, object->Position().Y(), z, 1});
  }

  Team red, green, blue;
  std::unique_ptr<TXSpacePartition> space;
};

TEST_F(GameObjectSpace, TheCollidedListFollowsThePartition) {
  TXGameObject* self = Add(red, 0, 0);
  TXGameObject* ally = Add(green, 5, 0);
  TXGameObject* foe = Add(blue, -5, 0);
  EXPECT_EQ(self->GetCollidedObjectCount(), 0);
  MoveTo(ally, 0.6f, 0);
  MoveTo(foe, -0.6f, 0.2f);
  ASSERT_EQ(self->GetCollidedObjectCount(), 2);
  EXPECT_EQ(self->GetCollidedObject(0), ally);
  EXPECT_EQ(self->GetCollidedObject(1), foe);
  EXPECT_EQ(self->GetCollidedObject(2), nullptr);
  EXPECT_EQ(self->GetCollidedObject(-1), nullptr);
  EXPECT_TRUE(self->IsEnemyInCollisionList());
  EXPECT_FALSE(ally->IsEnemyInCollisionList());
  MoveTo(foe, -5, 0);
  EXPECT_FALSE(self->IsEnemyInCollisionList());
  EXPECT_EQ(self->GetCollidedObjectCount(), 1);
  // A child object has no list of its own.
  auto* child = new TXGameObject;
  self->AppendChild(child);
  EXPECT_EQ(child->GetCollidedObjectCount(), 0);
}

TEST_F(GameObjectSpace, FrontFriendsAreCountedOnceUntilTheNextContactChange) {
  TXGameObject* self = Add(red, 0, 0);
  TXGameObject* mate = Add(red, 5, 0);
  TXGameObject* ally = Add(green, 5, 5);
  MoveTo(mate, 0.6f, 0);
  EXPECT_EQ(self->GetCollidedFrontFriendsCount(), 1);
  mate->SetStateTargetObject(self);
  EXPECT_EQ(self->GetCollidedMySTOCount(), 1);
  // The friend walks behind without leaving: the counts are kept.
  MoveTo(mate, -0.6f, 0);
  mate->SetStateTargetObject(nullptr);
  EXPECT_EQ(self->GetCollidedFrontFriendsCount(), 1);
  EXPECT_EQ(self->GetCollidedMySTOCount(), 1);
  // A radius change counts again (the partition also ends the contacts of
  // an object whose radius changes).
  self->SetCollisionRadius(0.5f);
  EXPECT_EQ(self->GetCollidedFrontFriendsCount(), 0);
  EXPECT_EQ(self->GetCollidedMySTOCount(), 0);
  MoveTo(mate, 0.6f, 0);
  EXPECT_EQ(self->GetCollidedFrontFriendsCount(), 1);
  // A new contact counts again.
  MoveTo(ally, 0.5f, 0.3f);
  EXPECT_EQ(self->GetCollidedFrontFriendsCount(), 2);
  // And a separation.
  MoveTo(ally, 5, 5);
  EXPECT_EQ(self->GetCollidedFrontFriendsCount(), 1);
}

TEST_F(GameObjectSpace, InertiaIsLinkedToTheWrapperOfWorldObjectsOnly) {
  TXGameObject* object = Add(red, 0, 0);
  object->SetInertiaEnabled(true);
  ASSERT_NE(object->CollisionInertia(), nullptr);
  EXPECT_EQ(TXSpaceChild::Of(object)->CollisionInertia, object->CollisionInertia());
  object->SetInertiaEnabled(false);
  EXPECT_EQ(object->CollisionInertia(), nullptr);
  EXPECT_EQ(TXSpaceChild::Of(object)->CollisionInertia, nullptr);
  auto* child = new TXGameObject;
  object->AppendChild(child);
  child->SetInertiaEnabled(true);
  EXPECT_FALSE(child->InertiaEnabled());
  // A collision priority and a radius are the wrapper's.
  object->SetCollisionPriority(7);
  EXPECT_EQ(TXSpaceChild::Of(object)->CollisionPriority, 7);
  EXPECT_EQ(object->GetCollisionPriority(), 7);
  EXPECT_EQ(child->GetCollisionPriority(), 0);
  object->SetCollisionRadius(2.5f);
  EXPECT_EQ(TXSpaceChild::Of(object)->CollisionCustomBoundingSphere(), 2.5f);
}

// A game object's footprint is its proxy actor's extents: the queries find
// it where the actor it shows reaches, however the actor is set, without
// working the footprint out at each query. A game-object child widens it,
// and a move of the child (which the object does not hear of) is seen.
TEST_F(GameObjectSpace, TheFootprintFollowsTheProxyActorAndChildObjects) {
  RegisterModelFileFormats();
  TXMeshObjectsLibrary library;
  TXLODActor actor;
  actor.MeshObjectsLibrary = &library;
  TMemoryStream stream;
  LoadText(stream, "v -2 0 -2\nv 2 1 2\nv 2 0 -2\nf 1 2 3\n");  // 2 each side across
  actor.AddVariant()->AddLevel()->LoadMeshObjectsFromStream("wide.obj", stream);

  space->SetGeometry(32, 32, 2, 2);
  TXGameObject* object = Add(red, 0, 0);
  auto at = [&](float x) {
    TPersistentObjectList list;
    space->GetObjectsInRect(&list, x - 0.25f, -0.25f, x + 0.25f, 0.25f);
    return list.IndexOf(object) >= 0;
  };
  EXPECT_TRUE(at(0.3f));
  EXPECT_FALSE(at(1.5f));
  object->SetLODActor(&actor);
  EXPECT_TRUE(at(1.5f));
  object->ProxyActor()->SetLODActor(nullptr);  // the proxy tells its object
  EXPECT_FALSE(at(1.5f));
  object->ProxyActor()->SetLODActor(&actor);
  EXPECT_TRUE(at(1.5f));

  // A game-object child (adopted at the object's origin), then moved aside
  // within the sectors the object holds.
  object->SetLODActor(nullptr);
  auto* child = new TXGameObject;
  child->SetOwnProperties(std::make_unique<TXProperties>());
  object->AppendChild(child);
  EXPECT_FALSE(at(1.45f));
  child->SetPositionWithoutPlacement({1.2f, 0, 0});
  EXPECT_TRUE(at(1.45f));
}

TEST_F(GameObjectSpace, AnObjectRidesOnTheTopOfACollidedPlatformAndTellsIt) {
  // A plate 4 x 4 whose top lies at y = 0.4 (its base at 0): within the
  // 0.2 above its feet that an object looks down from.
  RegisterModelFileFormats();
  TXMeshObjectsLibrary library;
  TXLODActor actor;
  actor.MeshObjectsLibrary = &library;
  TXLODActorItem* level = actor.AddVariant()->AddLevel();
  TMemoryStream stream;
  LoadText(stream,
           "v -2 0.4 -2\nv 2 0.4 -2\nv 2 0.4 2\nv -2 0.4 2\nv -2 0 -2\nv 2 0 2\n"
           "f 1 4 3\nf 1 3 2\n");
  level->LoadMeshObjectsFromStream("platform.obj", stream);

  TXGameObject* platform = Add(blue, 0, 0);
  platform->ProxyActor()->SetLODActor(&actor);
  TXCollisionMeshProperty* mesh = platform->Properties()->CollisionMeshProperty();
  mesh->RayCastIntersect = true;
  mesh->RayCastNotifyState = "Stood";
  TXStateMachineProperty* sm = platform->Properties()->StateMachineProperty();
  sm->Enabled = sm->Active = true;
  sm->GetStateMachine()->AddScriptState("Idle", "NoteInt(0);");
  sm->GetStateMachine()->AddScriptState("Stood", "NoteInt(IntRegister0); NoteInt(IntRegister1);");

  TXGameObject* walker = Add(red, 6, 0);
  TXOffsetProperty* offset = walker->Properties()->OffsetProperty();
  offset->Enabled = offset->AutoOffset = true;
  offset->Offset = {0, 0.25f, 0};
  // Onto the platform: the contact is made as the move ends, so the ground
  // takes the object this once.
  MoveTo(walker, 1, 0.5f);
  EXPECT_FLOAT_EQ(walker->Position().Y(), 0.25f);
  EXPECT_GT(walker->RayCastStandCount, 0);
  EXPECT_EQ(platform->RayCastStandCount, 0);
  EXPECT_TRUE(g_values.empty());
  // The next move stands on the top, and the platform hears who stands.
  MoveTo(walker, 1.5f, 0.5f);
  EXPECT_NEAR(walker->Position().Y(), 0.65f, 1e-4f);
  ASSERT_EQ(g_values.size(), 2u);
  EXPECT_EQ(g_values[0], int32_t(ScriptHandleOf(platform)));
  EXPECT_EQ(g_values[1], int32_t(ScriptHandleOf(walker)));
  // Off the platform again: back on the ground, the count back to 0.
  MoveTo(walker, 6, 0);
  EXPECT_EQ(walker->RayCastStandCount, 0);
  MoveTo(walker, 6.5f, 0);
  EXPECT_FLOAT_EQ(walker->Position().Y(), 0.25f);
}

}  // namespace
}  // namespace engine
