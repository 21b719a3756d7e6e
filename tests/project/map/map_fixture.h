// A project whose render tree has a real space partition, terrain and
// camera list, and overlays standing for the minimap and the pattern mask
// that note the map size they are given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../project_fixture.h"
#include "project/camera/cameralist.h"
#include "project/map/map.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"

namespace engine::test {

class TestMapOverlay : public TKRTBaseSceneObject, public IXMapOverlayLink {
 public:
  ENGINE_SCENE_OBJECT(TestMapOverlay)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  int32_t width = -1, height = -1, seasons = 0;
  void SetMapSize(int32_t w, int32_t h) override {
    width = w;
    height = h;
  }
  void SeasonChanged() override { ++seasons; }
};

class MapProjectTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    classes.Add("TXSpacePartition", &TXSpacePartition::NewObject);
    classes.Add("TXTerrain", &TXTerrain::NewObject);
    classes.Add("TXCameraList", &TXCameraList::NewObject);
    classes.Add("TXMiniMap", &TestMapOverlay::NewObject);
    classes.Add("TXPatternMask", &TestMapOverlay::NewObject);
    project = Make();
    map = &project->Map();
    partition = project->SpacePartition();
    terrain = map->GetTerrain();
    ASSERT_NE(partition, nullptr);
    ASSERT_NE(terrain, nullptr);
    ASSERT_NE(map->GetCameraList(), nullptr);
  }
  void TearDown() override {
    project.reset();
    ProjectTest::TearDown();
  }
  TestMapOverlay* Overlay(TKRTBaseSceneObject* object) { return dynamic_cast<TestMapOverlay*>(object); }

  SceneClasses classes;
  std::unique_ptr<TXProject> project;
  TXMap* map = nullptr;
  TXSpacePartition* partition = nullptr;
  TXTerrain* terrain = nullptr;
};

}  // namespace engine::test
