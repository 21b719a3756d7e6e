// The pool behaviour in a project of the sample races: owners are parked in
// their class's group of the hidden pool player once the time-out has run
// out.
#include <gtest/gtest.h>

#include "behaviours/lifetime/pool.h"
#include "movement/movement.h"
#include "project/players/groups.h"
#include "scene/tree/sceneobject.h"
#include "tests/behaviours/behaviour_fixture.h"

namespace engine::test {
namespace {

// Steps pool behaviours by hand in a sample project and checks what each leaves behind: the
// owner's new group, the hidden pool player and an empty behaviour collection. Pool attaches a
// behaviour with its time-out, Step advances that owner's collection alone, and PoolPlayer looks
// up the outcome. The project has to be set up before the movement classes are registered, and
// both before an owner is parked.
class PoolTest : public BehaviourProjectTest {
 protected:
  void SetUp() override {
    BehaviourProjectTest::SetUp();
    RegisterMovementClasses();  // the groups players make
  }
  // Like the script's time-out form: the behaviour from the owner's
  // collection by class.
  static TXPoolBehaviour* Pool(TKRTBaseSceneObject& owner, float timeOut) {
    // An item of another class makes the cast null; that is reported here, and the guard below
    // keeps the helper from writing through it.
    auto* pool = dynamic_cast<TXPoolBehaviour*>(owner.GetBehaviours().GetOrAdd(TXPoolBehaviour::StaticItemClass()));
    EXPECT_NE(pool, nullptr);
    if (pool) pool->TimeOut = timeOut;
    return pool;
  }
  // Braced members are evaluated left to right, so the shared clock moves on by dt and the
  // behaviours get the step together with the time at its end.
  void Step(TKRTBaseSceneObject& owner, double dt) { owner.GetBehaviours().ProgressBehaviours({dt, now += dt}); }
  // The stored name is "@pool", so each lookup here also relies on names being matched without
  // regard to case.
  TXPlayer* PoolPlayer() const { return project->Players().FindPlayerByName("@POOL"); }
};

TEST_F(PoolTest, AnOwnerIsParkedInTheFrameItsTimeOutRunsOut) {
  TXGameObject* knight = Knight(1, 1, "K");
  TXPoolBehaviour* pool = Pool(*knight, 0.5f);
  EXPECT_EQ(pool->Name(), "TXPoolBehaviour");
  EXPECT_EQ(FindCollectionItemClass("TXPoolBehaviour"), nullptr) << "not made by class name";
  Step(*knight, 0.2);
  Step(*knight, 0.2);
  // 0.5 - 0.2 - 0.2 = 0.1: the behaviour counts its own TimeOut down, so the property tells what
  // is left.
  EXPECT_NEAR(pool->GetFloatProperty("TimeOut"), 0.1f, 1e-6);
  EXPECT_EQ(PoolPlayer(), nullptr);
  EXPECT_EQ(knight->Group, nullptr);
  Step(*knight, 0.2);
  // The collection has let go of the behaviour, so pool must not be used from here on.
  EXPECT_EQ(knight->GetBehaviours().Count(), 0) << "freed itself";
  TXPlayer* poolPlayer = PoolPlayer();
  ASSERT_NE(poolPlayer, nullptr);
  EXPECT_EQ(poolPlayer->PlayerName, "@pool");
  EXPECT_TRUE(poolPlayer->StaticPlayer);
  EXPECT_EQ(poolPlayer->ControlMode, TXControlMode::cmPlayer);
  EXPECT_TRUE(poolPlayer->EnabledField);
  // "misc" is no sample race: the player keeps the first race.
  ASSERT_NE(poolPlayer->PlayerRace(), nullptr);
  EXPECT_EQ(poolPlayer->PlayerRace(), project->Resource().Races().FindRace("Men"));
  ASSERT_NE(knight->Group, nullptr);
  // The cast is unchecked and leans on the null test above.
  auto* group = static_cast<TXGroup*>(knight->Group);
  EXPECT_EQ(group->GetPlayer(), poolPlayer);
  EXPECT_EQ(group->Name, "Knight");
  EXPECT_FALSE(group->Enabled);
}

TEST_F(PoolTest, OneGroupPerClassUnderOnePoolPlayer) {
  TXGameObject* first = Knight(1, 1, "A");
  TXGameObject* second = Knight(2, 2, "B");
  TXGameObject* archer = player->CreateGameObject("Men", "Archer", {3, 0, 3});
  ASSERT_NE(archer, nullptr);
  // Counted after the three owners exist but before any is parked, so only the pool player can
  // raise it.
  const int players = project->Players().GetPlayerCount();
  for (TXGameObject* object : {first, second, archer}) {
    // With a time-out of 0 the first small step is enough to park the owner.
    Pool(*object, 0);
    Step(*object, 0.01);
  }
  EXPECT_EQ(project->Players().GetPlayerCount(), players + 1) << "the pool player is made once";
  TXPlayer* poolPlayer = PoolPlayer();
  ASSERT_NE(poolPlayer, nullptr);
  // Three owners of two classes: one group holds both knights, the other the archer.
  EXPECT_EQ(poolPlayer->Groups().GetCount(), 2);
  EXPECT_EQ(first->Group, second->Group);
  ASSERT_NE(archer->Group, nullptr);
  EXPECT_NE(archer->Group, first->Group);
  EXPECT_EQ(static_cast<TXGroup*>(archer->Group)->Name, "Archer");
  EXPECT_EQ(static_cast<TXGroup*>(first->Group)->GetCountGameObjects(), 2);
}

TEST_F(PoolTest, AnOwnerThatIsNoGameObjectOnlyFreesTheBehaviour) {
  TKRTBaseSceneObject plain;
  TXPoolBehaviour* pool = Pool(plain, 0.05f);
  pool->SetStringProperty("PlayerName", "@other");
  std::string text;
  // The key is read in another case than it was written.
  pool->GetStringProperty("playername", text);
  EXPECT_EQ(text, "@other");
  const int players = project->Players().GetPlayerCount();
  Step(plain, 0.1);
  EXPECT_EQ(plain.GetBehaviours().Count(), 0);
  // Neither "@pool" nor "@other" was made, as there was nothing to park.
  EXPECT_EQ(project->Players().GetPlayerCount(), players);
}

TEST_F(PoolTest, RecordsAndNodesKeepTheSettings) {
  TKRTBaseSceneObject owner;
  TXPoolBehaviour* pool = Pool(owner, 2.5f);
  pool->SetStringProperty("PlayerRace", "Elves");
  pool->SetName("Parked");
  TTreeDoc doc(TreeText(*pool));
  TKRTBaseSceneObject other;
  // Starts at 0, so the 2.5 found below can only come from the loaded tree.
  TXPoolBehaviour* loaded = Pool(other, 0);
  ASSERT_TRUE(loaded->LoadFromParserStruct(doc.Root()));
  EXPECT_EQ(TreeText(*loaded), TreeText(*pool));
  EXPECT_EQ(ItemRecord(*loaded), ItemRecord(*pool));
  EXPECT_EQ(loaded->TimeOut, 2.5f);
  EXPECT_EQ(loaded->PlayerRace, "Elves");
  EXPECT_EQ(loaded->PlayerName, "@pool");
}

}  // namespace
}  // namespace engine::test
