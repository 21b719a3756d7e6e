// The space partition as the render tree makes it: under the shadow map,
// reset with the map, progressed with the tree and fed the camera's ground
// quads by a real frame (Mesa's software renderer, offscreen).
#include <gtest/gtest.h>

#include <memory>

#include "environment/rendertree.h"
#include "objects/actors/dummycollection.h"
#include "scene/sceneclasses.h"
#include "scene/tree/camera.h"
#include "scene/tree/dummycube.h"
#include "scene/tree/scene.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/space/spacepartition.h"
#include "terrain/space/viewfrustum.h"

using namespace engine;

namespace {

class SpaceInTree : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSceneObjectClass<TXSpacePartition>();
    render = std::make_unique<TXRender>();
    space = dynamic_cast<TXSpacePartition*>(render->RenderTree().SpacePartition());
  }
  void TearDown() override {
    render.reset();
    UnregisterSceneObjectClass(TXSpacePartition::StaticClassName());
  }
  std::unique_ptr<TXRender> render;
  TXSpacePartition* space = nullptr;
};

TEST_F(SpaceInTree, LivesUnderTheShadowMapAndGoesWithTheMap) {
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->Parent(), render->RenderTree().ShadowMap());
  space->SetGeometry(64, 64, 2, 2);
  TKRTDummyCube* kept = space->CreateChild<TKRTDummyCube>();
  space->AddToDestroyList(space->CreateChild<TKRTDummyCube>());
  render->RenderTree().ProgressFrame({0.1, 0.1});
  ASSERT_EQ(space->GetChildCount(), 1);
  EXPECT_EQ(space->GetChild(0), kept);
  render->RenderTree().ResetForMap();
  EXPECT_EQ(space->GetChildCount(), 0);
  EXPECT_EQ(space->WidthSectorArray(), 1);
}

TEST_F(SpaceInTree, AFrameHandsItTheViewQuad) {
  ASSERT_NE(space, nullptr);
  space->SetGeometry(64, 64, 2, 2);
  TKRTCamera* camera = render->Scene().CameraRoot().CreateChild<TKRTCamera>();
  camera->SetPosition({0, 10, 12, 1});
  camera->SetDepthOfView(60);
  camera->SetTargetObject(render->RenderTree().SceneObjectCollection()->CreateChild<TKRTDummyCube>());
  TKRTMemoryViewer viewer;
  viewer.SetWidth(64);
  viewer.SetHeight(48);
  viewer.SetCamera(camera);
  viewer.EnsureContext();
  viewer.Render();
  ASSERT_FALSE(QuadIsEmpty(space->ViewQuad()));
  // The camera looks at the origin from +z: the origin is in its view.
  EXPECT_TRUE(PointInQuad(space->ViewQuad(), 0, 0));
  EXPECT_TRUE(PointInQuad(space->HorizonQuad(), 0, 0));
}

}  // namespace
