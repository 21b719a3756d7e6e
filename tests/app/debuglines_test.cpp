// Debug lines in the sample project's frame: a script draws a red box round
// one of Aldric's standards, the next frame drawn off screen shows red along
// the box's edges, and after the script cleans the lines the frame is as it
// was without them.
#include <gtest/gtest.h>

#include <string>

#include "../scriptapi/sample_objects.h"
#include "project/camera/cameralist.h"
#include "render/images/bitmap32.h"
#include "scene/tree/scene.h"
#include "scriptapi/tools/debugdraw.h"

using namespace engine;

namespace {

class SampleDebugLines : public test::SampleObjects {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
  void TearDown() override {
    scriptapi::FreeDebugDrawingManager();
    test::SampleObjects::TearDown();
  }
  // Pure red pixels of a frame (the snapshot keeps blue, green, red).
  int RedPixels() {
    project->Viewer().Render();
    const TBitmapPixels shot = project->Viewer().Buffer()->CaptureBitmap();
    int count = 0;
    for (size_t i = 0; i + 3 < shot.Pixels.size(); i += 4)
      count += shot.Pixels[i + 2] > 200 && shot.Pixels[i + 1] < 60 && shot.Pixels[i] < 60;
    return count;
  }
};

TEST_F(SampleDebugLines, AScriptsBoxShowsInTheFrameUntilItIsCleaned) {
  TXGameObject* standard = Find(aldric, "Standard");
  ASSERT_NE(standard, nullptr);
  auto* list = dynamic_cast<TXCameraList*>(project->CameraList());
  ASSERT_NE(list, nullptr);
  list->Camera()->EnableProgress = false;
  project->Viewer().SetWidth(320);
  project->Viewer().SetHeight(240);
  const TVec3f at = standard->AbsolutePosition().xyz();
  list->Position().SetPoint(at.x, at.y, at.z);
  list->Camera()->Position().SetAsAffine({0, 6, 6});
  RedPixels();  // the first frame loads what the later ones draw
  const int plain = RedPixels();
  Lines("DebugDrawBox('bounds', " + std::to_string(at.x) + ", " + std::to_string(at.y + 1) + ", " +
        std::to_string(at.z) + ", 1, 1, 0, 0);");
  ASSERT_NE(scriptapi::DebugDrawingManager(), nullptr);
  EXPECT_EQ(scriptapi::DebugDrawingManager()->DebugParticle().Items.size(), 12u);
  EXPECT_GT(RedPixels(), plain + 50) << "the box's edges in red";
  Lines("DebugDrawClean('');");
  EXPECT_EQ(RedPixels(), plain);
}

}  // namespace
