// The update partition: slices of a large section over frames with the
// game time summed between them, auto-clear, re-sorting by the first
// section only, objects moving between sections when their interval
// changes, and empty sections going.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "objects/gameobject.h"
#include "players_fixture.h"
#include "project/players/updatepartition.h"

namespace engine {
namespace {

using namespace engine::test;

class UpdatePartition : public PlayersTest {
 protected:
  void SetUp() override {
    PlayersTest::SetUp();
    player = players.AddPlayer();
    partition = &player->Partition();
  }
  // World objects of the player with an enabled machine without states, so
  // their accumulators show the time handed to them.
  std::vector<TXGameObject*> AddObjects(int count, int32_t interval) {
    std::vector<TXGameObject*> made;
    for (int i = 0; i < count; ++i) {
      auto* object = space.CreateChild<TXGameObject>();
      object->SetOwnProperties(std::make_unique<TXProperties>());
      object->SetIsWorldObject(true);
      object->SetPlayer(player);
      TXStateMachineProperty* sm = object->Properties()->StateMachineProperty();
      sm->Enabled = sm->Active = true;
      sm->StateMachineProgressOption = TXStateMachineProgressOption::smpoAlways;
      sm->StateMachineInterval = interval;
      player->AddGameObject(object);
      made.push_back(object);
    }
    return made;
  }
  // The indices of the objects progressed at time now, as ranges.
  static std::vector<std::pair<int, int>> ProgressedAt(const std::vector<TXGameObject*>& objects, double now) {
    std::vector<std::pair<int, int>> ranges;
    for (int i = int(objects.size()) - 1; i >= 0; --i) {
      if (objects[size_t(i)]->LastProgressTime != now) continue;
      if (!ranges.empty() && ranges.back().second == i + 1)
        ranges.back().second = i;
      else
        ranges.emplace_back(i, i);
    }
    return ranges;
  }

  TXPlayer* player = nullptr;
  TXProgressPartition* partition = nullptr;
};

TEST_F(UpdatePartition, ALargeSectionIsWalkedDownInSlicesWithTheTimeSummedSinceTheLastSlice) {
  const std::vector<TXGameObject*> objects = AddObjects(2500, 1000);
  player->SetUpdateSection(false);
  ASSERT_EQ(partition->GetSectionCount(), 1);
  TXProgressSection* section = partition->GetSectionAt(0);
  ASSERT_EQ(section->GetCount(), 2500);

  // 0.4 + 0.4 + 0.4 s: the interval passes on the third frame.
  partition->ProgressFrame({0.4, 0.4}, 1.0);
  partition->ProgressFrame({0.4, 0.8}, 1.0);
  EXPECT_TRUE(ProgressedAt(objects, 0.8).empty());
  partition->ProgressFrame({0.4, 1.2}, 1.0);
  EXPECT_EQ(ProgressedAt(objects, 1.2), (std::vector<std::pair<int, int>>{{2499, 1500}}));
  EXPECT_EQ(section->Cursor(), 1500);
  partition->ProgressFrame({0.3, 1.5}, 1.0);
  EXPECT_EQ(ProgressedAt(objects, 1.5), (std::vector<std::pair<int, int>>{{1499, 500}}));
  partition->ProgressFrame({0.2, 1.7}, 1.0);
  EXPECT_EQ(ProgressedAt(objects, 1.7), (std::vector<std::pair<int, int>>{{499, 0}}));
  EXPECT_EQ(section->Cursor(), 0);

  // Each slice got the time since the previous one: 1.2 s (one run, 0.2
  // kept), then 0.3 s, then 0.2 s.
  EXPECT_NEAR(objects[2499]->StateMachineAccumulator, 0.2f, 1e-4f);
  EXPECT_NEAR(objects[1000]->StateMachineAccumulator, 0.3f, 1e-4f);
  EXPECT_NEAR(objects[0]->StateMachineAccumulator, 0.2f, 1e-4f);

  // No pass under way and the interval not passed: nothing.
  partition->ProgressFrame({0.1, 1.8}, 1.0);
  EXPECT_TRUE(ProgressedAt(objects, 1.8).empty());
}

TEST_F(UpdatePartition, AutoClearWithIntervalZeroProcessesNoSection) {
  const std::vector<TXGameObject*> objects = AddObjects(3, 100);
  player->SetUpdateSection(false);
  player->SetAutoClearInterval(0);
  partition->ProgressFrame({1.0, 1.0}, 1.0);
  EXPECT_TRUE(ProgressedAt(objects, 1.0).empty());
  player->SetAutoClearSection(false);
  partition->ProgressFrame({1.0, 2.0}, 1.0);
  EXPECT_EQ(ProgressedAt(objects, 2.0).size(), 1u);
}

TEST_F(UpdatePartition, OnlyTheFirstSectionToProcessResorts) {
  const std::vector<TXGameObject*> slow = AddObjects(2, 200);
  const std::vector<TXGameObject*> fast = AddObjects(2, 100);
  ASSERT_EQ(partition->GetSectionAt(1)->Interval(), 100) << "the last section is processed first";
  // Both change their interval behind the partition's back.
  slow[0]->Properties()->StateMachineProperty()->StateMachineInterval = 300;
  fast[0]->Properties()->StateMachineProperty()->StateMachineInterval = 300;
  player->SetUpdateSection(true);
  partition->ProgressFrame({1.0, 1.0}, 1.0);

  EXPECT_FALSE(player->GetUpdateSection());
  EXPECT_EQ(fast[0]->ProgressSection, partition->FindSection(300)) << "re-sorted";
  EXPECT_EQ(slow[0]->ProgressSection, partition->FindSection(200)) << "left where it was";
  EXPECT_EQ(ProgressedAt(fast, 1.0).size(), 1u) << "moved or not, both progressed";
  EXPECT_EQ(fast[1]->LastProgressTime, 1.0);
  EXPECT_EQ(fast[0]->LastProgressTime, 1.0);
}

TEST_F(UpdatePartition, AnIntervalChangeMovesTheObjectAndKeepsItsPlaceInTheList) {
  const std::vector<TXGameObject*> objects = AddObjects(3, 100);
  objects[1]->SetStateMachineInterval(250);
  EXPECT_EQ(player->IndexOfGameObject(objects[1]), 1);
  EXPECT_EQ(objects[1]->ProgressSection, partition->FindSection(250));
  EXPECT_EQ(partition->FindSection(100)->GetCount(), 2);
  objects[2]->Properties()->StateMachineProperty()->StateMachineProgressOption =
      TXStateMachineProgressOption::smpoActive;
  objects[2]->SetStateMachineActive(false);
  EXPECT_EQ(objects[2]->ProgressSection, partition->FindSection(0)) << "a machine that does not run: key 0";
  EXPECT_EQ(ProgressSectionKey(objects[2]), 0);

  // Key 0 is never processed.
  player->SetUpdateSection(false);
  partition->ProgressFrame({1.0, 1.0}, 1.0);
  EXPECT_NE(objects[2]->LastProgressTime, 1.0);

  player->DetachGameObject(objects[0]);
  EXPECT_EQ(player->IndexOfGameObject(objects[1]), 0);
  EXPECT_EQ(objects[0]->ProgressSection, nullptr);
  player->AddGameObject(objects[0]);
  EXPECT_EQ(player->IndexOfGameObject(objects[0]), 2);
  EXPECT_EQ(player->AddGameObject(objects[0]), 2) << "listed once";
}

TEST_F(UpdatePartition, EmptySectionsGoAtTheNextAutoClear) {
  const std::vector<TXGameObject*> objects = AddObjects(2, 100);
  objects[1]->SetStateMachineInterval(300);
  objects[1]->SetStateMachineInterval(100);
  ASSERT_EQ(partition->GetSectionCount(), 2);
  ASSERT_EQ(partition->FindSection(300)->GetCount(), 0);

  player->SetAutoClearInterval(60000);
  partition->ProgressFrame({59.0, 59.0}, 1.0);
  EXPECT_EQ(partition->GetSectionCount(), 2) << "not yet";
  partition->ProgressFrame({2.0, 61.0}, 1.0);
  EXPECT_EQ(partition->FindSection(300), nullptr);
  EXPECT_NE(partition->FindSection(100), nullptr) << "a section with objects stays";
  EXPECT_EQ(partition->AutoClearAccumulator, 0) << "the fraction is dropped";

  // A deleted section leaves its objects listed without a section.
  partition->DeleteSection(0);
  EXPECT_EQ(objects[0]->ProgressSection, nullptr);
  EXPECT_EQ(player->GetGameObjectCount(), 2);
  partition->Clear();
  EXPECT_EQ(player->GetGameObjectCount(), 0);
  // No longer the player's to free.
  for (TXGameObject* object : objects) delete object;
}

}  // namespace
}  // namespace engine
