// The game manager on the sample game's start map: the sample project in a
// game folder of the test's own, its map loaded from
// "data\maps\sample.map" (Aldric's camp of Men, Sylva's of Elves) and run
// in pmRun through an offscreen viewer, with the real terrain, space
// partition and camera list, and mouse events through the project.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "game_fixture.h"
#include "movement/groups/group.h"
#include "project/camera/cameralist.h"
#include "project/managers/gamemanager.h"
#include "project/players/players.h"
#include "scene/viewers/engineviewer.h"
#include "terrain/terrain.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;
namespace pf = engine::platform;

namespace {

class SampleMapGame : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    TestGameGui::Clear();
    classes.Add("TXSpacePartition", &TXSpacePartition::NewObject);
    classes.Add("TXTerrain", &TXTerrain::NewObject);
    classes.Add("TXCameraList", &TXCameraList::NewObject);
    classes.Add("TXBaseControl", &TestGameGui::NewObject);
    sounds = std::make_unique<MapSoundClasses>(classes);
    std::ifstream file(std::string(ENGINE_SOURCE_DIR) + "/samples/data/projects/project.main.prj");
    project = Make(TXViewerMode::vmMemory, nullptr, std::string(std::istreambuf_iterator<char>(file), {}));
    ASSERT_TRUE(project->LoadGameMapFile("data\\maps\\sample.map", "", false));
    project->SetMode(TXProjectMode::pmRun);
    TXViewer& viewer = project->Viewer();
    viewer.SetWidth(160);
    viewer.SetHeight(120);
    list = dynamic_cast<TXCameraList*>(project->CameraList());
    ASSERT_NE(list, nullptr);
    list->Camera()->EnableProgress = false;
    aldric = project->Players().FindPlayerByName("Aldric");
    sylva = project->Players().FindPlayerByName("Sylva");
    ASSERT_TRUE(aldric && sylva);
    LeaveGroups();
  }
  void TearDown() override {
    project.reset();
    GameFolderTest::TearDown();
  }
  // The map's own groups (the movement layer's) are let go: the tests pick
  // single objects and groups of their own.
  void LeaveGroups() {
    for (TXPlayer* player : {aldric, sylva}) player->Groups().Clear();
  }
  TXGameManager& manager() const { return project->GameManager(); }
  TXGameObject* Object(TXPlayer* player, const std::string& baseName) const {
    for (int32_t i = 0; i < player->GetGameObjectCount(); ++i)
      if (player->GetGameObjectAt(i)->GetBaseName() == baseName) return player->GetGameObjectAt(i);
    return nullptr;
  }
  // The camera looks down at 45 degrees at the object, in the middle of
  // the view.
  void LookAt(TXGameObject* object) {
    const TVec3f p = object->AbsolutePosition().xyz();
    list->Position().SetPoint(p.x, p.y, p.z);
    list->Camera()->Position().SetAsAffine({0, 12, 12});
    project->Viewer().Render();
  }
  void Frame() {
    now += 0.05;
    Tick(*project, now);
  }
  // A world press as the GUI's script answers it, then the release.
  void Select(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    project->MouseDown(nullptr, pf::TMouseButton::mbLeft, pf::ssLeft, x1, y1);
    manager().StartSelection(TXSelectionPickingMode::spmClear);
    project->MouseUp(nullptr, pf::TMouseButton::mbLeft, 0, x2, y2);
    Frame();
  }

  SceneClasses classes;
  std::unique_ptr<MapSoundClasses> sounds;
  std::unique_ptr<TXProject> project;
  TXCameraList* list = nullptr;
  TXPlayer* aldric = nullptr;
  TXPlayer* sylva = nullptr;
  double now = 0;
};

TEST_F(SampleMapGame, ClicksPickTheUsersPlayableObjectsABoxItsGroups) {
  EXPECT_EQ(manager().Player(), aldric) << "the map's user player";
  TXGameObject* archer = Object(aldric, "Archer");
  TXGameObject* standard = Object(aldric, "Standard");
  TXGameObject* ranger = Object(sylva, "Ranger");
  ASSERT_TRUE(archer && standard && ranger);

  // A click on the archer picks it; on the standard (not playable) or
  // Sylva's ranger, nothing. The camera of the archer and the standard
  // stands beyond the map's edge (z 16).
  const struct {
    TXGameObject* at;
    bool picked;
  } clicks[] = {{archer, true}, {standard, false}, {ranger, false}};
  for (const auto& c : clicks) {
    LookAt(c.at);
    Select(79, 59, 81, 62);
    EXPECT_TRUE(manager().ClickSelection());
    EXPECT_EQ(manager().PickedObjects().Contains(c.at), c.picked) << c.at->GetBaseName();
    EXPECT_EQ(c.at->Picked, c.picked) << c.at->GetBaseName();
  }

  // Aldric's archer and standard form a group, Sylva's ranger another: a
  // box over both camps picks Aldric's.
  auto* camp = dynamic_cast<TXFormationGroup*>(aldric->AddGroup());
  auto* grove = dynamic_cast<TXFormationGroup*>(sylva->AddGroup());
  ASSERT_TRUE(camp && grove);
  camp->AddGameObject(archer);
  camp->AddGameObject(standard);
  grove->AddGameObject(ranger);
  list->Position().SetPoint(0, 0, 0);
  list->Camera()->Position().SetAsAffine({0, 70, 70});
  project->Viewer().Render();
  Select(0, 0, 159, 119);
  EXPECT_FALSE(manager().ClickSelection());
  ASSERT_EQ(manager().PickedObjects().GetCount(), 1);
  EXPECT_EQ(manager().PickedObjects().GetAt(0), camp);
  EXPECT_TRUE(archer->Picked && standard->Picked);
  EXPECT_FALSE(ranger->Picked);
}

// Loading the map again, as a player loading a saved game does, after the
// first one was drawn and picked in: the new objects (the archer, the
// standard, the farm and the arrow before its launch) play as before, and
// the archer, stopped on its walk, is picked where it stands.
TEST_F(SampleMapGame, TheMapLoadsAgainOverAPlayedOneAndPlaysAsBefore) {
  LookAt(Object(aldric, "Archer"));
  Select(79, 59, 81, 62);
  ASSERT_EQ(manager().PickedObjects().GetCount(), 1);
  for (int i = 0; i < 3; ++i) Frame();

  ASSERT_TRUE(project->LoadGameMapFile("data\\maps\\sample.map", "", false));
  EXPECT_EQ(project->Mode(), TXProjectMode::pmRun);
  EXPECT_EQ(manager().PickedObjects().GetCount(), 0);
  aldric = project->Players().FindPlayerByName("Aldric");
  sylva = project->Players().FindPlayerByName("Sylva");
  ASSERT_TRUE(aldric && sylva);
  EXPECT_EQ(manager().Player(), aldric);
  LeaveGroups();
  // His camp's five, the arrow waiting for its launch, the two standards
  // of the stamped "StoneRing", three barrels, the two archers of his
  // group "Archers", the swinging gate, the sentry and his standard-bearer.
  EXPECT_EQ(aldric->GetGameObjectCount(), 16);
  TXGameObject* archer = Object(aldric, "Archer");
  ASSERT_NE(archer, nullptr);
  // The load gives the camera its movement back; the view stays put here.
  list->Camera()->EnableProgress = false;
  // Drawn, the archer walks on as before (with the Guard to the hill).
  const TVec3f stored = archer->Position().GetAsAffine();
  LookAt(archer);
  for (int i = 0; i < 3; ++i) Frame();
  const TVec3f walked = archer->Position().GetAsAffine();
  EXPECT_GT(std::abs(walked.x - stored.x) + std::abs(walked.z - stored.z), 0.5f) << "the archer walks";
  archer->TrackPoint()->SetMovementMode(TXMovementMode::mmNone);
  LookAt(archer);
  Select(79, 59, 81, 62);
  EXPECT_TRUE(manager().PickedObjects().Contains(archer));
}

}  // namespace
