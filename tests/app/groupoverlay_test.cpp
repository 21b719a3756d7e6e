// The group data overlay over the sample map, drawn into an offscreen
// viewer: the sample's ring lies under each member of the Guard, and
// drawing it leaves the frame otherwise as it was, with the GL state (the
// shadow map's shader state among it) as the frame without markers leaves
// it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../scriptapi/sample_objects.h"
#include "content/materialinterface.h"
#include "environment/rendertree.h"
#include "gui/overlays/groupdataviewer.h"
#include "movement/groups/group.h"
#include "project/camera/cameralist.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/images/bitmap32.h"
#include "scene/tree/scene.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/terrain.h"

using namespace engine;

namespace {

// What a frame leaves behind of the GL state that overlays could disturb.
struct GLStateAfter {
  GLint program = 0, activeTexture = 0;
  bool unit3Texture = false, blend = false, depth = false, lighting = false;
  uint32_t cached = 0;
  bool operator==(const GLStateAfter&) const = default;
};

class SampleGroundMarkers : public test::SampleObjects {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
  void SetUp() override {
    test::SampleObjects::SetUp();
    if (HasFatalFailure()) return;
    viewer = dynamic_cast<TXGroupDataViewer*>(project->RenderTree().GroupDataViewer());
    guard = dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard"));
    // The camera looks down at 45 degrees at the Guard's middle member.
    auto* list = dynamic_cast<TXCameraList*>(project->CameraList());
    ASSERT_TRUE(viewer && guard && list);
    list->Camera()->EnableProgress = false;
    project->Viewer().SetWidth(320);
    project->Viewer().SetHeight(240);
    const TVec3f p = guard->GetGameObject(1)->AbsolutePosition().xyz();
    list->Position().SetPoint(p.x, p.y, p.z);
    list->Camera()->Position().SetAsAffine({0, 10, 10});
    // The ground cover, drawn after the overlay, would hide most of the
    // rings from this near.
    auto* terrain = dynamic_cast<TXTerrain*>(project->Terrain());
    ASSERT_TRUE(terrain && terrain->HeightField());
    terrain->HeightField()->CoverEnabled = false;
    // The world receives shadows: the overlay suspends and resumes that.
    ASSERT_NE(project->RenderTree().ShadowMap(), nullptr);
    project->RenderTree().ShadowMap()->SetShadowed(true);
  }
  // One frame, its pixels (top row first) and the state it leaves.
  TBitmapPixels Draw(GLStateAfter& state) {
    project->Viewer().Render();
    TKRTSceneBuffer* buffer = project->Viewer().Buffer();
    TBitmapPixels shot = buffer->CaptureBitmap();
    glGetIntegerv(GL_CURRENT_PROGRAM, &state.program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &state.activeTexture);
    glActiveTexture(GL_TEXTURE3);
    state.unit3Texture = glIsEnabled(GL_TEXTURE_2D);
    glActiveTexture(GLenum(state.activeTexture));
    state.blend = glIsEnabled(GL_BLEND);
    state.depth = glIsEnabled(GL_DEPTH_TEST);
    state.lighting = glIsEnabled(GL_LIGHTING);
    state.cached = buffer->StateCache.EnabledStates;
    return shot;
  }
  TXGroupDataViewer* viewer = nullptr;
  TXFormationGroup* guard = nullptr;
};

}  // namespace

TEST_F(SampleGroundMarkers, ARingLiesUnderEachMemberOfTheGroup) {
  ASSERT_NE(viewer->MaterialLibrary(), nullptr) << "the project gives the overlay the brush materials";
  const int32_t ring = viewer->MaterialLibrary()->IndexOfMaterial("ring");
  ASSERT_GE(ring, 0) << "the sample's brush materials hold the ring";

  GLStateAfter plainState, markedState;
  Draw(plainState);  // the first frame loads what the later ones draw
  const TBitmapPixels plain = Draw(plainState);
  TXGroupDataViewerItem* marker = viewer->GroupDataViewerCollection().Add();
  marker->SetGroup(guard);
  marker->LibMaterialIndex = ring;
  marker->Size = 1.5f;
  const TBitmapPixels marked = Draw(markedState);
  ASSERT_EQ(viewer->ActiveCollection().Count(), 1);
  std::vector<TXMarkerVertex> quads;
  viewer->CollectQuads(*guard, marker->Size, quads);
  ASSERT_EQ(quads.size(), 12u) << "the three members stand in view";
  ASSERT_EQ(plain.Pixels.size(), marked.Pixels.size());
  EXPECT_EQ(markedState, plainState) << "the overlay gives back the states it changed";

  // Every changed pixel is near a member, and near every member pixels
  // turned the ring's green.
  TKRTSceneBuffer* buffer = project->Viewer().Buffer();
  std::vector<TVec3f> members;
  for (int32_t i = 0; i < guard->CountGameObjects(); ++i)
    members.push_back(buffer->WorldToScreen(guard->GetGameObject(i)->AbsolutePosition().xyz()));
  ASSERT_EQ(members.size(), 3u);
  std::vector<int> greenNear(members.size(), 0);
  int farChanges = 0;
  const int w = plain.Width, h = plain.Height;
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) {
      const uint8_t* a = &plain.Pixels[size_t((row * w + x) * 4)];
      const uint8_t* b = &marked.Pixels[size_t((row * w + x) * 4)];
      if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 24) continue;
      const float y = float(h - 1 - row);
      bool near = false;
      for (size_t m = 0; m < members.size(); ++m) {
        const float d = std::hypot(float(x) - members[m].x, y - members[m].y);
        if (d > 60) continue;
        near = true;
        if (b[1] > a[1] + 20 && b[1] > b[0] && b[1] > b[2]) ++greenNear[m];
      }
      if (!near) ++farChanges;
    }
  EXPECT_EQ(farChanges, 0);
  for (size_t m = 0; m < members.size(); ++m) EXPECT_GT(greenNear[m], 20) << "member " << m;

  // Drawn again the same way; hidden, the overlay leaves the frame as it
  // was.
  GLStateAfter again;
  EXPECT_EQ(Draw(again).Pixels, marked.Pixels);
  viewer->SetVisible(false);
  EXPECT_EQ(Draw(again).Pixels, plain.Pixels);
  EXPECT_EQ(again, plainState);
}
