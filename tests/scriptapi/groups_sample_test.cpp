// The group family on the sample game's start map (sample_objects.h):
// picking Aldric's Guard in the game and in the editor.
#include <gtest/gtest.h>

#include <string>

#include "movement/groups/group.h"
#include "project/managers/gamemanager.h"
#include "project/managers/pickedobjects.h"
#include "sample_objects.h"

using namespace engine;
using engine::test::SampleObjects;

namespace {

class SampleGroups : public SampleObjects {
 protected:
  void SetUp() override {
    SampleObjects::SetUp();
    guard = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard"));
    ASSERT_NE(guard, nullptr);
    ASSERT_GE(guard->CountGameObjects(), 1);
  }
  static std::string H(const TXGroup* g) { return std::to_string(GroupHandleEncode(g)); }
  using SampleObjects::H;
  TXFormationGroup* guard = nullptr;
};

TEST_F(SampleGroups, PickingAGroupReachesTheGameManagersSetOnlyWhileTheGameRuns) {
  TXGameManager& manager = project->GameManager();
  manager.SetPlayer(aldric);
  TXPickedObjects& picked = manager.PickedObjects();
  TXGameObject* member = guard->GetGameObject(0);
  const std::string pick = "GroupSetPickedByHandle(" + H(guard) + ", True);";
  const std::string unpick = "GroupSetPickedByHandle(" + H(guard) + ", False);";

  project->SetMode(TXProjectMode::pmEdit);
  picked.Clear();
  Lines(pick);
  EXPECT_TRUE(guard->Picked());
  EXPECT_TRUE(member->Picked) << "the mark goes to every member";
  EXPECT_EQ(picked.GetCount(), 0) << "the editor's mode leaves the set alone";
  Lines(unpick);
  EXPECT_FALSE(guard->Picked());
  EXPECT_EQ(picked.GetCount(), 0);

  project->SetMode(TXProjectMode::pmRun);
  picked.Clear();
  Lines(pick);
  EXPECT_TRUE(picked.Contains(guard));
  EXPECT_EQ(Line("BoolToStr(GroupGetPickedByHandle(" + H(guard) + "))"), "True");
  picked.Remove(guard);    // the set lowers the mark ...
  guard->SetPicked(true);  // ... which the group gets back outside the set
  Lines(pick);
  EXPECT_FALSE(picked.Contains(guard)) << "picked already: the call does nothing";
  Lines(unpick);
  EXPECT_FALSE(guard->Picked());
  EXPECT_FALSE(picked.Contains(guard));
}

}  // namespace
