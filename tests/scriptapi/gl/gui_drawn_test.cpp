// A GUI state places a button in the corner of a panel and shows its down
// look; the frame drawn into an offscreen viewer has the down look's
// colours where the script reads the button's place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../gui_fixture.h"
#include "gui/controls/button.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"

using namespace engine;

namespace {

class DrawnGui : public test::GuiScripts {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
  // Red, green and blue at (x, y) from the top-left of a frame read back
  // from GL (the capture's pixels are blue, green, red, alpha).
  static std::vector<int> At(const TBitmapPixels& shot, int x, int y) {
    const uint8_t* p = &shot.Pixels[size_t((y * shot.Width + x) * 4)];
    return {p[2], p[1], p[0]};
  }
  static bool Near(const std::vector<int>& a, const std::vector<int>& b) {
    for (size_t i = 0; i < 3; ++i)
      if (std::abs(a[i] - b[i]) > 12) return false;
    return true;
  }
};

TEST_F(DrawnGui, AButtonAnchoredToItsPanelsCornerShowsItsDownLookThere) {
  AddGuiState("Place",
              "var box, b: Integer;"
              "box := AddNewElementContainer('box', -1);"
              "SetGUIElementAllPositionRect(box, 40, 30, 200, 150);"
              "b := AddNewElementParent('sample.button', 'ok', 0, box);"
              "SetGUIElementAlign(b, 'halParentRightWidth', 'valParentBottomHeight');"
              "SetGUIElementPosition(b, 0, 0);"
              "SetGUIElementCurrentProperty(b, 'DownProperty');"
              "SetGUIBaseControlVisible(True);");
  project->Viewer().SetWidth(320);
  project->Viewer().SetHeight(240);
  Lines("GUIExecuteState('Place');");
  const int32_t button = Int("GetGUIElementIndexByNameParent('ok', GetGUIElementTopIndexByName('box'))");
  ASSERT_NE(button, 0);
  auto* b = dynamic_cast<TXButton*>(Element(button));
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->CurrentProperty(), &b->DownProperty());

  project->Viewer().Render();
  const std::vector<std::string> place = Lines("var x, y: Integer; GetGUIElementAlignPosition(" + S(button) +
                                               ", x, y); ConsoleWriteln(IntToStr(x)); ConsoleWriteln(IntToStr(y));");
  ASSERT_EQ(place.size(), 2u);
  const int x = std::stoi(place[0]), y = std::stoi(place[1]);
  // 96 x 32 in the corner of the 200 x 150 panel at 40, 30.
  EXPECT_EQ(x, 40 + 200 - 96);
  EXPECT_EQ(y, 30 + 150 - 32);

  TKRTSceneBuffer* buffer = project->Viewer().Buffer();
  ASSERT_NE(buffer, nullptr);
  const TBitmapPixels shot = buffer->CaptureBitmap();
  ASSERT_EQ(shot.Width, 320);
  ASSERT_EQ(shot.Height, 240);
  // The down look's rim is dark at the top-left corner (the up look's is
  // light), its face a blue between its top and bottom colours.
  EXPECT_TRUE(Near(At(shot, x, y), {20, 30, 70}))
      << At(shot, x, y)[0] << " " << At(shot, x, y)[1] << " " << At(shot, x, y)[2];
  const std::vector<int> face = At(shot, x + 48, y + 16);
  EXPECT_TRUE(Near(face, {50, 72, 135})) << face[0] << " " << face[1] << " " << face[2];

  // The up look, drawn the same way, differs there.
  Lines("SetGUIElementCurrentProperty(" + S(button) + ", 'UpProperty');");
  const TBitmapPixels up = buffer->CaptureBitmap();
  EXPECT_TRUE(Near(At(up, x, y), {170, 190, 240}));
}

}  // namespace
