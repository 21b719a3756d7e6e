// The sample's screen as the player sees it, in a frame that the real
// program draws off screen at the profile's 1024 x 768: the sample panel in
// the bottom-right corner shows its buttons' captions, and the sample
// scene's own buttons lie clear of the GUI's elements.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "environment/rendertree.h"
#include "render/context/opengl.h"
#include "sample_play.h"
#include "scene/gui/guicontrols.h"

using namespace engine;
using engine::test::TSamplePlay;

namespace {

// The light pixels (every channel above 200 of 255) of the frame being
// drawn inside a control's rectangle, a margin in from its edges: the
// letters of a caption on a dark button.
int32_t LightPixelsInside(const TKRTBaseGuiControl& control, int32_t viewportHeight) {
  constexpr int32_t kMargin = 4;
  const TRect r = control.ScreenRect;
  const int32_t w = r.Right - r.Left - 2 * kMargin, h = r.Bottom - r.Top - 2 * kMargin;
  if (w <= 0 || h <= 0) return -1;
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(r.Left + kMargin, viewportHeight - (r.Bottom - kMargin), w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  int32_t light = 0;
  for (size_t i = 0; i < rgba.size(); i += 4)
    if (rgba[i] > 200 && rgba[i + 1] > 200 && rgba[i + 2] > 200) ++light;
  return light;
}

}  // namespace

// The sample panel's buttons Dusk, Dawn and Noon, the last two near the
// window's right edge, show their captions in the frame drawn.
TEST(SampleScreen, TheSamplePanelsButtonsShowTheirCaptions) {
  const char* const kButtons[] = {"panel.dusk", "panel.dawn", "panel.noon"};
  TSamplePlay play(600);  // a net: the steps end the run
  std::vector<int32_t> light;
  int32_t width = 0, height = 0;
  play.Run(
      [&](TSamplePlay& p) {
        switch (p.step) {
          case 0:  // the GUI is built and a few frames are drawn: the next frame is read
            if (p.project->Viewer().FrameCount() >= 10 && p.Shown("panel.noon")) p.Next();
            break;
          case 1:
            if (!light.empty()) p.Finish(2);
            break;
          default:
            break;
        }
      },
      [&](TXProject& running) {
        TXViewer& viewer = running.Viewer();
        const TNotifyEvent before = viewer.PostRender() ? *viewer.PostRender() : TNotifyEvent();
        viewer.SetPostRender([&, before](TObject* sender) {
          if (before) before(sender);
          if (play.step != 1 || !light.empty()) return;
          width = viewer.Buffer()->GetViewportWidth();
          height = viewer.Buffer()->GetViewportHeight();
          for (const char* path : kButtons) light.push_back(LightPixelsInside(*play.Find(path), height));
        });
      });
  play.ExpectReached(2);
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 768);
  ASSERT_EQ(light.size(), std::size(kButtons));
  for (size_t i = 0; i < light.size(); ++i) EXPECT_GE(light[i], 20) << kButtons[i];
}

// The sample scene's three buttons (a panel among the render tree's
// overlays) cover no shown element of the GUI's top and middle layers but
// the group panels' collection, which spans the whole screen.
TEST(SampleScreen, TheSceneButtonsLieClearOfTheGui) {
  TSamplePlay play(600);  // a net: the steps end the run
  std::vector<std::string> covered;
  int32_t buttons = 0;
  play.Run([&](TSamplePlay& p) {
    if (p.project->Viewer().FrameCount() < 10 || !p.Shown("panel.noon")) return;
    TKRTBaseSceneObject* panel = p.project->RenderTree().OutShaderRender()->FindChild("SampleButtons", true);
    if (!panel) return p.Fail("no scene buttons");
    for (int i = 0; i < panel->GetChildCount(); ++i) {
      const auto* button = dynamic_cast<const TKRTBaseGuiControl*>(panel->GetChild(i));
      if (!button || button->ScreenRect.IsEmpty()) continue;
      ++buttons;
      for (TKRTBaseGuiControl* layer : {p.gui->TopLayer(), p.gui->MiddleLayer()})
        for (int j = 0; j < layer->GetChildCount(); ++j) {
          const auto* element = dynamic_cast<const TKRTBaseGuiControl*>(layer->GetChild(j));
          if (!element || !element->Visible() || element->ElementName == "groups") continue;
          if (!IntersectGuiRect(button->ScreenRect, element->ScreenRect).IsEmpty())
            covered.push_back(button->ElementName + " by " + element->ElementName);
        }
    }
    p.Finish(1);
  });
  play.ExpectReached(1);
  EXPECT_EQ(buttons, 3);
  EXPECT_EQ(covered, std::vector<std::string>{});
}
