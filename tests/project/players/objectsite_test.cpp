// What the players' game objects read of their project through the players'
// site: names from the player's index and the space partition's counter,
// child objects of the races' classes, unique ids given to grouped objects
// when written and registered again when read, the wrapper record of the
// space partition, and a player with a site of its own beside them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "content/objectcollection.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "content/races.h"
#include "objects/gameobject.h"
#include "objects/gameobjectsite.h"
#include "players_fixture.h"

namespace engine {
namespace {

using namespace engine::test;

// Players on the sample races (Knights and the Farm, which always makes a
// Flag child).
class PlayersSite : public PlayersTest {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir((std::string(ENGINE_SOURCE_DIR) + "/samples").c_str()), 0);
    PlayersTest::SetUp();
    races.LoadFromFile("data\\races\\races.txt");
    ASSERT_NE(races.FindRace("Men"), nullptr);
    // Untilted: the test ground has no normal to tilt to.
    for (const char* name : {"Knight", "Farm"}) {
      TXObjectItem* item = races.FindRace("Men")->FindObjectItem(name);
      ASSERT_NE(item, nullptr) << name;
      item->GetProperties()->OffsetProperty()->AutoNormalizeTerrain = false;
    }
    red = players.AddPlayer();
    red->PlayerName = "Red";
    blue = players.AddPlayer();
    blue->PlayerName = "Blue";
  }
  void TearDown() override {
    PlayersTest::TearDown();
    EXPECT_EQ(chdir(cwd_), 0);
  }

  TXGameObject* Make(TXPlayer* player, const char* item, TVec3f at = {4, 0, 4}) {
    TXGameObject* object = player->CreateGameObject("Men", item, at);
    EXPECT_NE(object, nullptr) << item;
    return object;
  }

  TXPlayer* red = nullptr;
  TXPlayer* blue = nullptr;
  char cwd_[PATH_MAX] = {};
};

TEST_F(PlayersSite, ObjectsAreNamedByTheirPlayersIndexAndThePartitionsCounter) {
  struct Case {
    int player;
    const char* item;
  };
  const Case cases[] = {{0, "Knight"}, {0, "Knight"}, {1, "Knight"}, {1, "Farm"}};
  std::vector<std::string> names;
  for (const Case& c : cases) {
    TXPlayer* player = c.player == 0 ? red : blue;
    TXGameObject* object = Make(player, c.item);
    ASSERT_NE(object, nullptr);
    // The counter is raised when the object enters the partition, before
    // its set-up names it.
    const std::string expected =
        std::string(c.item) + std::to_string(c.player) + "." + std::to_string(space.UniqIdCounter);
    EXPECT_EQ(object->GetCustomName(), expected);
    EXPECT_EQ(player->FindGameObjectByName(expected), object);
    names.push_back(object->GetCustomName());
  }
  for (size_t i = 0; i < names.size(); ++i)
    for (size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(names[i], names[j]);
}

TEST_F(PlayersSite, ClassesMakeTheirChildObjectsFromThePlayersRaces) {
  TXGameObject* farm = Make(blue, "Farm");
  ASSERT_NE(farm, nullptr);
  ASSERT_EQ(farm->GetChildObjectCount(), 1);
  EXPECT_EQ(farm->GetChildObject(0)->GetBaseName(), "Flag");
  EXPECT_FALSE(farm->GetChildObject(0)->IsWorldObject());

  TXGameObject* knight = Make(red, "Knight");
  ASSERT_NE(knight, nullptr);
  TXGameObject* child = knight->CreateChildObject("Flag", "Men");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(knight->GetChildObjectCount(), 1);
  EXPECT_EQ(child->GetGamePlayer(), red);
  EXPECT_EQ(knight->CreateChildObject("NoSuchClass", "Men"), nullptr);
}

TEST_F(PlayersSite, GroupedObjectsGetAnIdWhenWrittenAndTheReadIdIsRegisteredAgain) {
  TXGameObject* grouped = Make(red, "Knight");
  TXGameObject* loose = Make(red, "Knight", {8, 0, 4});
  ASSERT_TRUE(grouped && loose);
  TXGroup* group = red->AddGroup();
  grouped->Group = group;

  TMemoryStream stream;
  players.WriteToStream(stream);
  const int32_t id = grouped->UniqueId;
  EXPECT_GT(id, 0);
  EXPECT_EQ(space.GetObjectByUniqueId(id), grouped);
  EXPECT_EQ(loose->UniqueId, 0);
  // Writing again keeps the id.
  TMemoryStream again;
  players.WriteToStream(again);
  EXPECT_EQ(grouped->UniqueId, id);
  EXPECT_EQ(again.Size(), stream.Size());
  grouped->Group = nullptr;
  const std::string name = grouped->GetCustomName();

  stream.SetPosition(0);
  players.ReadFromStream(stream);
  TXPlayer* read = players.FindPlayerByName("Red");
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetGameObjectCount(), 2);
  TXGameObject* copy = read->FindGameObjectByName(name);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->UniqueId, id);
  EXPECT_EQ(space.GetObjectByUniqueId(id), copy);
}

TEST_F(PlayersSite, TheSpacePartitionsWrapperRecordTravelsWithTheObject) {
  TXGameObject* knight = Make(red, "Knight");
  ASSERT_NE(knight, nullptr);
  TXSpaceChild* wrapper = TXSpaceChild::Of(knight);
  ASSERT_NE(wrapper, nullptr);
  wrapper->CollisionPriority = 7;
  wrapper->SetCustomBoundingSphere(2.5f);
  wrapper->SetNoSPCull(true);
  TMemoryStream stream;
  knight->WriteToStream(&stream);

  TXGameObject* other = Make(red, "Knight", {9, 0, 9});
  ASSERT_NE(other, nullptr);
  stream.SetPosition(0);
  EXPECT_TRUE(other->ReadFromStream(&stream));
  EXPECT_EQ(stream.Position(), stream.Size());
  const TXSpaceChild* read = TXSpaceChild::Of(other);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->CollisionPriority, 7);
  EXPECT_FLOAT_EQ(read->CollisionCustomBoundingSphere(), 2.5f);
  EXPECT_TRUE(read->NoSPCull());
  EXPECT_EQ(other->GetCustomName(), knight->GetCustomName());
}

// A site that names every player's index 7: the current site of a program
// whose players keep a site of their own.
struct IndexSevenSite : IXGameObjectSite {
  int32_t PlayerIndex(const IXGamePlayer*) const override { return 7; }
};

// A player of a scene of its own, kept apart from the players.
struct SceneOwnPlayer : IXGamePlayer {
  bool IsEnemy(const IXPlayerLink*) const override { return false; }
  bool IsFriend(const IXPlayerLink*) const override { return false; }
  std::string GetName() const override { return "Scene"; }
  TXDateTimeManager* GetDateTimeManager() const override { return nullptr; }
  int32_t GetCurrentSeason() const override { return 0; }
  void DetachGameObject(TXGameObject*) override {}
  void AddDelayedState(TXGameObject*, int32_t, float) override {}
  void CancelDelayedState(TXGameObject*) override {}
  void FileInProgressPartition(TXGameObject*) override {}
  void SetPartitionChanged(bool) override {}
  IXGameObjectSite* OwnGameObjectSite() const override { return site; }
  IXGameObjectSite* site = nullptr;
};

TEST_F(PlayersSite, EachPlayerReachesItsOwnSiteBeforeTheCurrentOne) {
  IndexSevenSite current;
  SetGameObjectSite(&current);
  TXGameObject* knight = Make(red, "Knight");
  ASSERT_NE(knight, nullptr);
  EXPECT_EQ(knight->GetCustomName(), "Knight0." + std::to_string(space.UniqIdCounter));

  IndexSevenSite own;
  SceneOwnPlayer scene;
  scene.site = &own;
  EXPECT_EQ(GameObjectSiteOf(&scene), &own);
  EXPECT_EQ(GameObjectSiteOf(red), players.ObjectSite());
  EXPECT_EQ(GameObjectSiteOf(nullptr), &current);
  // A player keeping no site (none given, or players without a host) is
  // served by the current one.
  scene.site = nullptr;
  EXPECT_EQ(GameObjectSiteOf(&scene), &current);
  players.SetHost(nullptr);
  EXPECT_EQ(GameObjectSiteOf(red), &current);
  players.SetHost(&host);
  SetGameObjectSite(nullptr);
}

}  // namespace
}  // namespace engine
