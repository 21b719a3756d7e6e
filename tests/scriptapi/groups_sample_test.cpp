// The group family on the sample game's start map (sample_objects.h):
// picking Aldric's Guard in the game and in the editor, and the Men's muster
// that lines the Guard up and readies it.
#include <gtest/gtest.h>

#include <string>

#include "base/classes.h"
#include "movement/groups/group.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "project/managers/gamemanager.h"
#include "project/managers/pickedobjects.h"
#include "sample_objects.h"
#include "script/handles.h"
#include "script/statemachine.h"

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

// The Men's muster (data/scripts/men.txt), a state of Aldric's machine: the
// Guard is lined up as a line of three, two units apart, where its
// formation lies (the map sent it to its row on the hill, facing Sylva's
// grove), and its group state "Ready" runs two game seconds later.
TEST_F(SampleGroups, TheMensMusterLaysTheGuardOutAsALineAndReadiesItTwoGameSecondsLater) {
  project->SetMode(TXProjectMode::pmRun);
  const std::string h = H(guard);
  ASSERT_EQ(guard->CountGameObjects(), 3);
  EXPECT_EQ(guard->GameObjectsGrid().GridCols(), 2) << "as the map lays it";
  EXPECT_EQ(Line("GetGroupDelayExecuteStateNameByHandle(" + h + ")"), "");
  TXStateMachine& men = aldric->GlobalStateMachine();
  ASSERT_GE(men.IndexOfState("Muster"), 0);
  men.OwnerObject = aldric;
  men.ExecuteStateByName("Muster");
  EXPECT_EQ(Line("IntToStr(GroupGameObjectsGridGetColumnsByHandle(" + h + "))"), "3");
  EXPECT_EQ(Line("IntToStr(GroupGameObjectsGridGetRowsByHandle(" + h + "))"), "1");
  EXPECT_EQ(Line("GroupGameObjectsGridGetGridFormatByHandle(" + h + ")"), "gfLine");
  EXPECT_EQ(Line("GetGroupDelayExecuteStateNameByHandle(" + h + ")"), "Ready");
  TXStateMachine* machine = guard->GetStateMachine();
  ASSERT_NE(machine, nullptr);

  // The countdown follows game time: not yet at 1.9 s, done by 2.1 s.
  for (int32_t i = 0; i < 19; ++i) Frame(0.1);
  EXPECT_EQ(machine->GetIntValueByName("Ready"), 0);
  EXPECT_GT(guard->DirectDelayExecuteTime, 0);
  Frame(0.1);
  Frame(0.1);
  EXPECT_EQ(machine->GetIntValueByName("Ready"), 1);
  EXPECT_EQ(Line("GetGroupDelayExecuteStateNameByHandle(" + h + ")"), "");
  EXPECT_EQ(guard->DirectDelayExecuteTime, -1);
  EXPECT_EQ(guard->DirectDelayExecuteState, -1);
  EXPECT_EQ(machine->GetCurrentStateName(), "Idle") << "the state idles on when it has run";

  // Every cell's member walks to its place on the line, left to right
  // across the facing: the last point of its track; meanwhile it stays on
  // the ground.
  const TVec3f f = guard->FormationDirection, c = guard->FormationPosition;
  const TVec3f across{-f.z, 0, f.x};
  auto place = [&](int32_t col) {
    return TVec3f{c.x + across.x * 2.0f * float(col - 1), 0, c.z + across.z * 2.0f * float(col - 1)};
  };
  auto trackEnd = [](const TXGameObject* member) {
    auto* track = dynamic_cast<TXMovingTrackPoint*>(member->TrackPoint());
    return track && track->GetPointCount() > 0 ? track->GetPoint(track->GetPointCount() - 1) : TVec3f{1e9f, 0, 1e9f};
  };
  for (int32_t col = 0; col < 3; ++col) {
    SCOPED_TRACE(col);
    const std::string handle =
        Line("IntToStr(GetGroupGameObjectHandleByGridColRow(" + h + ", " + std::to_string(col) + ", 0))");
    TXGameObject* member = CheckScriptHandle<TXGameObject>(std::stoi(handle));
    ASSERT_NE(member, nullptr);
    EXPECT_GE(guard->IndexOfGameObject(member), 0);
    const TVec3f end = trackEnd(member);
    EXPECT_NEAR(end.x, place(col).x, 1e-3);
    EXPECT_NEAR(end.z, place(col).z, 1e-3);
    const TVec3f at = member->Position().GetAsAffine();
    ASSERT_NE(member->GetGround(), nullptr);
    EXPECT_NEAR(at.y, member->GetGround()->GetGroundHeight(at.x, -at.z) + member->GetOffsetY(), 1e-3)
        << "on the ground";
  }

  // Saved and loaded again, the line stands as it was laid.
  TMemoryStream map;
  project->SaveGameMapToStream(&map);
  map.SetPosition(0);
  ASSERT_TRUE(project->LoadGameMapFromStream(&map, "", false));
  TXPlayer* aldricBack = project->Players().FindPlayerByName("Aldric");
  ASSERT_NE(aldricBack, nullptr);
  auto* back = dynamic_cast<TXFormationGroup*>(aldricBack->Groups().FindByName("Guard"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->DirectDelayExecuteTime, -1);
  ASSERT_EQ(back->GameObjectsGrid().GridCols(), 3);
  for (int32_t col = 0; col < 3; ++col) {
    const TXGameObject* member = back->GameObjectsGrid().GetObject(0, col);
    ASSERT_NE(member, nullptr) << col;
    EXPECT_NEAR(trackEnd(member).x, place(col).x, 1e-3) << col;
    EXPECT_NEAR(trackEnd(member).z, place(col).z, 1e-3) << col;
  }
}

}  // namespace
