// The sample scene's plain primitives: the fence of coloured posts round the
// pond, the glow pulsing over it and the wire frame on the solid, each seen
// in the pixels of a real frame (there with it, gone when it is hidden).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app_fixture.h"
#include "environment/rendertree.h"
#include "gui/guiclasses.h"
#include "gui/root/basecontrol.h"
#include "render/materials/material.h"
#include "samplegame/sampleprimitives.h"
#include "samplegame/samplescene.h"
#include "scene/gui/guiimage.h"
#include "scene/shapes/lines.h"
#include "scene/shapes/sprite.h"
#include "scene/tree/dummycube.h"
#include "scene/tree/scene.h"

namespace engine::test {
namespace {

TEST(SampleScene, AFenceRingsThePondAGlowPulsesOverItAndAFrameHangsOnTheSolid) {
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  samplegame::TSamplePrimitives* primitives = sample.Primitives();
  ASSERT_NE(primitives, nullptr);
  ASSERT_EQ(primitives->Fences().size(), 1u);
  TKRTLines* fence = primitives->Fences()[0];
  EXPECT_EQ(fence->SplineMode(), lsmCubicSpline);
  EXPECT_EQ(fence->NodesAspect(), lnaDodecahedron);
  EXPECT_TRUE(fence->HasOption(loUseNodeColorForLines));
  EXPECT_EQ(fence->Nodes().Count(), 9);
  EXPECT_TRUE(fence->Visible());
  ASSERT_EQ(primitives->Sprites().size(), 1u);
  TKRTSprite* glow = primitives->Sprites()[0];
  EXPECT_NE(glow->Material().LibMaterial(), nullptr) << "the glow picture";
  EXPECT_TRUE(glow->TimeLoop && glow->TimeLoopBackward);
  TKRTDummyCube* frame = primitives->Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Parent(), sample.Solid());
  EXPECT_TRUE(frame->VisibleAtRunTime());

  TKRTMemoryViewer viewer;
  viewer.SetWidth(400);
  viewer.SetHeight(300);
  viewer.SetCamera(sample.Camera());
  viewer.EnsureContext();
  // The summed colour of a 9 x 9 window round a world point.
  auto light = [&](const TVector4f& at) {
    viewer.Render();
    const auto shot = viewer.Buffer().CreateSnapshot();
    const TVector4f s = viewer.Buffer().WorldToScreen(at);
    EXPECT_TRUE(s.x >= 4 && s.y >= 4 && s.x < 396 && s.y < 296) << s.x << "," << s.y;
    int sum = 0;
    for (int y = int(s.y) - 4; y <= int(s.y) + 4; ++y)
      for (int x = int(s.x) - 4; x <= int(s.x) + 4; ++x)
        for (int c = 0; c < 3; ++c)
          sum += shot->Data()[(size_t(y) * size_t(shot->Width()) + size_t(x)) * 4 + size_t(c)];
    return sum;
  };
  // The glow's time line runs, and it lights the pond.
  double t = 0;
  for (int i = 0; i < 30; ++i) {
    t += 0.05;
    sample.Scene().Progress(0.05, t);
  }
  EXPECT_GT(glow->BirthTime, 0) << "the time line runs";
  EXPECT_NE(glow->TexOffset.x, 0) << "the picture drifts";
  const TVector4f glowAt = glow->AbsolutePosition();
  const int withGlow = light(glowAt);
  glow->SetVisible(false);
  EXPECT_GT(withGlow, light(glowAt) + 500) << "the glow brightens the pond";

  // A fence post on the near side: its dodecahedron and the line through it.
  const TVec3f node = fence->Nodes().Items(2)->GetAsAffine();
  TVector4f postAt;
  fence->LocalToAbsolute({node.x, node.y, node.z, 1}, postAt);
  const int withFence = light(postAt);
  fence->SetVisible(false);
  EXPECT_NE(withFence, light(postAt)) << "the fence shows at its first post";
}

// The GUI draws over the world, the sample scene's own objects too: with
// an opaque panel over the whole view, every pixel is the panel's, though
// the view looks at the fence, the glow and the solid with its frame.
TEST(SampleScene, AnOpaquePanelCoversEveryObjectOfTheScene) {
  RegisterGuiClasses();  // the render tree makes the GUI root by its name
  InFolder in(kSamples);
  samplegame::TSampleScene sample;
  std::string error;
  ASSERT_TRUE(sample.Load(samplegame::kSampleSceneFile, error)) << error;
  auto* gui = dynamic_cast<TXBaseControl*>(sample.Render().RenderTree().GuiBaseControl());
  ASSERT_NE(gui, nullptr);
  constexpr int kWidth = 400, kHeight = 300;
  TKRTMemoryViewer viewer;
  viewer.SetWidth(kWidth);
  viewer.SetHeight(kHeight);
  viewer.SetCamera(sample.Camera());
  viewer.EnsureContext();
  gui->SetVisible(true);  // as a running game shows it
  auto* panel = gui->TopLayer()->CreateChild<TKRTImageGuiControl>();
  panel->Width = kWidth;
  panel->Height = kHeight;
  panel->SetLogicWidth(kWidth);
  panel->SetLogicHeight(kHeight);
  panel->Material().FrontProperties().Diffuse.SetColor({0.2f, 0.4f, 0.6f, 1});
  panel->Material().SetMaterialOptions(1 << moNoLighting);
  viewer.Render();
  const auto shot = viewer.Buffer().CreateSnapshot();
  ASSERT_EQ(shot->Width(), kWidth);
  int uncovered = 0, firstX = -1, firstY = -1;
  const int expected[3] = {51, 102, 153};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = shot->Data() + (size_t(y) * size_t(kWidth) + size_t(x)) * 4;
      bool same = true;
      for (int c = 0; c < 3; ++c) same = same && std::abs(int(p[c]) - expected[c]) <= 2;
      if (same) continue;
      if (uncovered++ == 0) firstX = x, firstY = y;
    }
  EXPECT_EQ(uncovered, 0) << "the first pixel not covered: " << firstX << ", " << firstY << " (from the bottom)";
}

}  // namespace
}  // namespace engine::test
