// A flag's way through the object tree and the pool, driven by the farm's
// compiled states and checked in drawn offscreen frames: raised as the
// farm's child, handed to the world, parked after a time-out and taken back
// at another place, where the next frame draws it.
#include <gtest/gtest.h>

#include <string>

#include "../sample_objects.h"
#include "objects/gameobject.h"
#include "project/camera/cameralist.h"
#include "project/players/groups.h"
#include "project/players/players.h"
#include "project/project.h"
#include "scene/viewers/engineviewer.h"
#include "script/statemachine.h"

using namespace engine;

namespace {

class PooledFlag : public test::SampleObjects {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
  // The camera looks down at 45 degrees at the point, in the middle of a
  // small view, and one frame is drawn.
  void DrawLookingAt(const TVec3f& p) {
    auto* list = dynamic_cast<TXCameraList*>(project->CameraList());
    ASSERT_NE(list, nullptr);
    list->Camera()->EnableProgress = false;
    project->Viewer().SetWidth(160);
    project->Viewer().SetHeight(120);
    list->Position().SetPoint(p.x, p.y, p.z);
    list->Camera()->Position().SetAsAffine({0, 12, 12});
    project->Viewer().Render();
  }
  bool Drawn(int32_t handle) {
    return Line("BoolToStr(GetGameObjectIsVolumeClippedByHandle(" + std::to_string(handle) + "))") ==
           Line("BoolToStr(True)");
  }
  int32_t Value(const std::string& name) { return farm->GetStateMachine()->GetIntValueByName(name); }
};

TEST_F(PooledFlag, TheFarmsFlagGoesThroughThePoolAndIsDrawnAtItsNewPlace) {
  project->SetMode(TXProjectMode::pmRun);
  AddState(farm, "Raise",
           "var me, h: Integer;"
           "me := GetGameObjectMyHandle();"
           "GameObjectAddNewChild(me, 'Men', 'Flag');"
           "h := GetGameObjectMyChildStrExistsBaseName('Flag');"
           "SetGameObjectIntValueByHandle(me, 'Raised', h);"
           "GameObjectChildToParent(h);"
           "FreeToPoolGameObjectTimeoutHandle(h, 1.0);");
  AddState(farm, "Fetch",
           "SetGameObjectIntValueByHandle(GetGameObjectMyHandle(), 'Fetched', "
           "CreatePoolGameObjectHandle('Men', 'Flag', 6.5, 0, -4.5));");
  const int32_t children = farm->GetChildObjectCount();
  farm->ExecuteStateNow("Raise");
  const int32_t raised = Value("Raised");
  TXGameObject* flag = CheckScriptHandle<TXGameObject>(raised);
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(farm->GetChildObjectCount(), children) << "the new flag went to the world";
  EXPECT_TRUE(flag->IsWorldObject());
  EXPECT_EQ(flag->Parent(), project->SpacePartition());

  TXPlayer* pool = nullptr;
  auto parked = [&] {
    pool = project->Players().FindPlayerByName("@pool");
    TXGroup* group = pool ? pool->Groups().FindByName("Flag") : nullptr;
    return group ? group->GetCountGameObjects() : 0;
  };
  // Drawn where it stands, it steps with the frames (the partition steps
  // what the last pass saw).
  DrawLookingAt(flag->AbsolutePosition().xyz());
  EXPECT_TRUE(Drawn(raised));
  Frame(0.5);
  EXPECT_EQ(parked(), 0) << "before the time-out";
  Frame(0.6);
  EXPECT_EQ(parked(), 1);

  farm->ExecuteStateNow("Fetch");
  EXPECT_EQ(Value("Fetched"), raised) << "the same object, by the same handle";
  EXPECT_EQ(parked(), 0);
  const TVec3f at = flag->Position().GetAsAffine();
  EXPECT_FLOAT_EQ(at.x, 6.5f);
  EXPECT_FLOAT_EQ(at.z, -4.5f);
  DrawLookingAt(archer->AbsolutePosition().xyz());
  EXPECT_FALSE(Drawn(raised)) << "not by the archer, far from its new place";
  DrawLookingAt({6.5f, at.y, -4.5f});
  EXPECT_TRUE(Drawn(raised)) << "drawn at its new place";
}

}  // namespace
