// Scripts park game objects in the pool and take them back: the hidden
// player "@pool" with a disabled group per class, objects parked at once or
// after a time-out, taken back at a new place or made anew; on the sample
// game's start map (sample_objects.h).
#include <gtest/gtest.h>

#include <string>

#include "../sample_objects.h"
#include "behaviours/lifetime/pool.h"
#include "objects/gameobject.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/project.h"
#include "scene/tree/behaviours.h"

using namespace engine;
using engine::test::SampleObjects;

namespace {

class Pool : public SampleObjects {
 protected:
  std::string Int(const std::string& expression) { return Line("IntToStr(" + expression + ")"); }
  void Run(const std::string& call) { Lines(call + ";"); }
  int PoolPlayers() const {
    int n = 0;
    for (int32_t i = 0; i < project->Players().GetPlayerCount(); ++i)
      n += project->Players().GetPlayerAt(i)->PlayerName == "@pool";
    return n;
  }
  TXGroup* PoolGroup(const std::string& className) const {
    TXPlayer* pool = project->Players().FindPlayerByName("@pool");
    return pool ? pool->Groups().FindByName(className) : nullptr;
  }
  int Parked(const std::string& className) const {
    TXGroup* group = PoolGroup(className);
    return group ? group->GetCountGameObjects() : 0;
  }
};

TEST_F(Pool, AParkedObjectIsTakenBackAtTheNewPlace) {
  ASSERT_EQ(PoolPlayers(), 0);
  const std::string a = H(archer);
  Run("FreeToPoolGameObjectHandle(" + a + ")");
  ASSERT_EQ(PoolPlayers(), 1);
  TXPlayer* pool = project->Players().FindPlayerByName("@pool");
  EXPECT_EQ(pool->PlayerRace(), nullptr) << "the sample has no race misc";
  EXPECT_TRUE(pool->StaticPlayer);
  EXPECT_EQ(pool->ControlMode, TXControlMode::cmPlayer);
  ASSERT_NE(PoolGroup("Archer"), nullptr);
  EXPECT_FALSE(PoolGroup("Archer")->Enabled);
  EXPECT_EQ(Parked("Archer"), 1);
  EXPECT_EQ(archer->GetGamePlayer(), aldric) << "parking keeps the player";
  EXPECT_TRUE(archer->Visible());

  EXPECT_EQ(Int("CreatePoolGameObjectHandle('Men', 'Archer', 4.5, 0, -3)"), a);
  EXPECT_EQ(Parked("Archer"), 0);
  const TVec3f at = archer->Position().GetAsAffine();
  EXPECT_FLOAT_EQ(at.x, 4.5f);
  EXPECT_FLOAT_EQ(at.z, -3.0f);

  // None waits: the pool player makes one; the pool player is made once.
  const std::string made = Int("CreatePoolGameObjectHandle('Men', 'Archer', 1, 0, 1)");
  ASSERT_NE(made, "0");
  EXPECT_NE(made, a);
  TXGameObject* fresh = CheckScriptHandle<TXGameObject>(std::stoi(made));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetGamePlayer(), pool);
  EXPECT_EQ(fresh->GetBaseName(), "Archer");
  EXPECT_EQ(Int("CreatePoolGameObjectHandle('Men', 'Dragon', 1, 0, 1)"), "0");
  Run("FreeToPoolGameObjectHandle(" + made + ")");
  EXPECT_EQ(PoolPlayers(), 1);
  EXPECT_EQ(Parked("Archer"), 1);
}

TEST_F(Pool, AStaleHandleParksNothing) {
  const std::string f = H(farm);
  aldric->FreeGameObject(farm);
  Run("FreeToPoolGameObjectHandle(" + f + "); FreeToPoolGameObjectTimeoutHandle(" + f + ", 1.0)");
  EXPECT_EQ(PoolPlayers(), 0);
}

// The time-out counts down with the frames; then the object is parked and
// the behaviour goes.
TEST_F(Pool, ATimeOutParksTheObjectWhenItRunsDown) {
  const std::string a = H(archer);
  Run("FreeToPoolGameObjectTimeoutHandle(" + a + ", 1.0)");
  Run("FreeToPoolGameObjectTimeoutHandle(" + a + ", 0.5)");
  ASSERT_TRUE(archer->HasBehaviours());
  TKRTBehaviours& behaviours = archer->GetBehaviours();
  int pools = 0;
  for (int i = 0; i < behaviours.Count(); ++i)
    pools += behaviours.GetItem(i)->ItemClass() == TXPoolBehaviour::StaticItemClass();
  EXPECT_EQ(pools, 1) << "one pool behaviour, its time-out set again";
  behaviours.ProgressBehaviours({0.3, now += 0.3});
  EXPECT_EQ(Parked("Archer"), 0);
  behaviours.ProgressBehaviours({0.3, now += 0.3});
  EXPECT_EQ(Parked("Archer"), 1);
  EXPECT_EQ(archer->GetBehaviours().GetByClass(TXPoolBehaviour::StaticItemClass()), nullptr);
  EXPECT_EQ(Int("CreatePoolGameObjectHandle('Men', 'Archer', 0, 0, 0)"), a);
}

}  // namespace
