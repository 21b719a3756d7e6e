// A pattern's game objects and decals stamped in the sample project: where
// they stand, their turn and scale, the slope bounds, unknown races and
// classes, and the group the group form makes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../mapgen_fixture.h"
#include "content/races.h"
#include "mapgen/patterns/patterns.h"
#include "objects/gameobject.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/resource.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"

namespace engine {
namespace {

// A group that keeps the objects it is given.
class KeepingGroup : public TXGroup {
 public:
  std::vector<TXGameObject*> Objects;
  void AddGameObject(TXGameObject* object) override { Objects.push_back(object); }
  int32_t GetCountGameObjects() const override { return int32_t(Objects.size()); }
  void RemoveGameObject(TXGameObject*) override {}
  void FastCalcCentralPosition() override {}
  TVec3f GetFirstRowCenter() override { return {}; }
  bool IsLineFree(const TVec3f&, const TVec3f&, float) override { return true; }
  void UpdateFriendNeighbours(float) override {}
  int32_t GetFriendNeighbourCount() const override { return 0; }
  TXGroup* GetFriendNeighbour(int32_t) const override { return nullptr; }
  float GetFriendNeighbourDistance(int32_t) const override { return 0; }
  void UpdateEnemyNeighbours(float) override {}
  int32_t GetEnemyNeighbourCount() const override { return 0; }
  TXGroup* GetEnemyNeighbour(int32_t) const override { return nullptr; }
  void SetStateMachine(const TXStateMachine*) override {}
  TXStateMachine* GetStateMachine() const override { return nullptr; }
  void RunCurrentState() override {}
  void RunStateIndex(int32_t) override {}
  void WriteToStream(TStream&, uint8_t) override {}
  void ReadFromStream(TStream&, uint8_t) override {}
};

class PatternObjects : public ::testing::Test, public test::SampleProject {
 protected:
  PatternObjects() {
    collection = dynamic_cast<TXPatternCollection*>(&project->PatternCollection());
    player = project->Players().AddPlayer();
    player->PlayerName = "Stamper";
    player->SetPlayerRace(project->Resource().Races().FindRace("Men"));
  }
  ~PatternObjects() override { SetGroupFactory(nullptr); }

  // A pattern without grid: a standard 2 units east of the stand point,
  // and two entries nothing can be made of.
  TXPattern& Pattern() {
    TXPattern& p = *collection->AddPattern();
    p.Name = "Objects";
    p.ObjectsOffset = true;
    TXPatternObject& standard = *p.AddObject();
    standard.RaceName = "Men", standard.BaseName = "Standard";
    standard.Position = {2, 0, 0, 1};
    standard.Scaling = {1, 2, 1, 1};
    p.AddObject()->RaceName = "Nobody";
    TXPatternObject& unknown = *p.AddObject();
    unknown.RaceName = "Men", unknown.BaseName = "NoSuchClass";
    TXPatternDecal& decal = *p.AddDecal();
    decal.Position = {0, 0, 1};
    decal.Width = 2, decal.Height = 3;
    decal.Name = "Mark";
    return p;
  }

  // The pattern's decals on the map (the standards bring decals of their
  // own).
  int32_t Marks() const {
    int32_t n = 0;
    const TXDecalManager& decals = project->Map().DecalManager();
    for (int32_t i = 0; i < decals.Count(); ++i) n += decals.GetDecal(i)->Name == "Mark";
    return n;
  }

  TXPatternCollection* collection = nullptr;
  TXPlayer* player = nullptr;
};

TEST_F(PatternObjects, ObjectsStandTurnedAndScaledAroundTheStandPoint) {
  ASSERT_NE(collection, nullptr);
  TXPattern& p = Pattern();
  p.ObjectsScale = 2;
  struct Case {
    float angle;
    float x, z;  // where the standard stands for stand point (1, -3)
  };
  const Case cases[] = {{0, 1 + 4, -3}, {float(std::numbers::pi / 2), 1, -3 + 4}, {float(std::numbers::pi), 1 - 4, -3}};
  for (const Case& c : cases) {
    player->FreeAllGameObjects();
    const int32_t marks = Marks();
    p.Stand(player, false, 1, -3, c.angle);
    ASSERT_EQ(player->GetGameObjectCount(), 1) << c.angle << ": unknown races and classes are skipped";
    TXGameObject& standard = *player->GetGameObjectAt(0);
    EXPECT_NEAR(standard.Position().X(), c.x, 1e-4f) << c.angle;
    EXPECT_NEAR(standard.Position().Z(), c.z, 1e-4f) << c.angle;
    EXPECT_FLOAT_EQ(standard.Scale().Y(), 4) << "Scaling times ObjectsScale";
    EXPECT_EQ(Marks(), marks + 1);
  }
  // Slope bounds on flat ground: 0 .. 30 places nothing (a slope of 0 is
  // not above 0), 0 .. 90 tests nothing.
  player->FreeAllGameObjects();
  p.StandWithAngle(player, false, 0, 0, 0, 0, 30);
  EXPECT_EQ(player->GetGameObjectCount(), 0);
  p.StandWithAngle(player, false, 0, 0, 0, 0, 90);
  EXPECT_EQ(player->GetGameObjectCount(), 1);
  // IgnoreMatrix keeps the class's own scale.
  player->FreeAllGameObjects();
  p.IgnoreMatrix = true;
  p.Stand(player, false, 0, 0, 0);
  EXPECT_FLOAT_EQ(player->GetGameObjectAt(0)->Scale().Y(), 1);
  // No player: no objects, the decals all the same.
  const int32_t marks = Marks();
  p.Stand(nullptr, false, 0, 0, 0);
  EXPECT_EQ(Marks(), marks + 1);
  const TXDecalManager& decals = project->Map().DecalManager();
  EXPECT_EQ(decals.GetDecal(decals.Count() - 1)->Width(), 2);
}

TEST_F(PatternObjects, TheGroupFormPutsExactlyTheNewObjectsIntoANewGroup) {
  TXPattern& p = Pattern();
  // The program's classes install the movement layer's groups: without a
  // factory no group is made.
  SetGroupFactory(nullptr);
  EXPECT_EQ(p.StandAsGroup(player, false, 0, 0, 0), nullptr) << "no group without a group factory";
  SetGroupFactory([] { return std::make_unique<KeepingGroup>(); });
  player->AddGroup();  // one group already
  const int32_t before = player->GetGameObjectCount();
  auto* group = dynamic_cast<KeepingGroup*>(p.StandAsGroup(player, false, 3, 3, 0));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Name, "group.2");
  EXPECT_EQ(player->Groups().GetCount(), 2);
  ASSERT_EQ(group->Objects.size(), 1u);
  EXPECT_EQ(group->Objects[0], player->GetGameObjectAt(before));
  // By name through the collection's role.
  collection->StandAsGroup("objects", player, false, 0, 5, 5);
  EXPECT_EQ(player->Groups().GetCount(), 3);
  EXPECT_EQ(player->Groups().GetGroup(2)->Name, "group.3");
}

}  // namespace
}  // namespace engine
