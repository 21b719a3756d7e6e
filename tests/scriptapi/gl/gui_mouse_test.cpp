// The mouse as GUI scripts read it, over a frame drawn into an offscreen
// viewer: real SDL motion events on a window of the same size move the
// project's pointer; scripts then read the element under it, the
// positions, the hover control they may set, the camera-control element
// and the ground point under the mouse on the sample terrain.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../gui_fixture.h"
#include "../input_window.h"
#include "scene/viewers/engineviewer.h"

using namespace engine;

namespace {

class GuiMouse : public test::GuiScripts {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
  void SetUp() override {
    test::GuiScripts::SetUp();
    project->Viewer().SetWidth(320);
    project->Viewer().SetHeight(240);
  }
  std::vector<int32_t> Pair(const std::string& procedure) {
    const std::vector<std::string> lines =
        Lines("var x, y: Integer; " + procedure + "(x, y); ConsoleWriteln(IntToStr(x)); ConsoleWriteln(IntToStr(y));");
    return lines.size() == 2 ? std::vector<int32_t>{std::stoi(lines[0]), std::stoi(lines[1])} : std::vector<int32_t>{};
  }
};

TEST_F(GuiMouse, TheElementUnderTheMouseTheLayerBelowItAndTheHoverScriptsSet) {
  AddLoggingStates({"Enter", "Leave"});
  root->StateOnMouseEnterGUI = "Enter";
  root->StateOnMouseLeaveGUI = "Leave";
  const int32_t b = Int("AddNewElementTop('sample.button', 'b', 0)");
  Lines("SetGUIElementAllPositionRect(" + S(b) + ", 40, 30, 96, 32); SetGUIBaseControlVisible(True);");
  project->Viewer().Render();
  test::InputWindow input(*project, 320, 240);

  input.Move(88, 46);
  input.Process();
  EXPECT_EQ(Ran(), "Enter");
  EXPECT_EQ(Int("GetGUIElementUnderMouse"), b);
  EXPECT_EQ(Int("GUITestElementUnderMouse"), b);
  EXPECT_EQ(Pair("GetGUICurrentMouseCoord"), (std::vector<int32_t>{88, 46}));

  // An empty part of the screen: no element, though a layer lies there.
  input.Move(300, 200);
  input.Process();
  EXPECT_EQ(Ran(), "Leave,Enter") << "the button left, the layer entered";
  EXPECT_EQ(Int("GetGUIElementUnderMouse"), 0);
  const int32_t below = Int("GUITestElementUnderMouse");
  EXPECT_TRUE((std::set<int32_t>{0, -1, -2, -3, -4}.count(below))) << below;
  EXPECT_EQ(Int("GUIUpdateElementUnderMouse"), below);
  EXPECT_EQ(Int("GetGUIElementUnderMouse"), 0);
  EXPECT_EQ(Pair("GetGUIPreviousMouseCoord"), (std::vector<int32_t>{88, 46}));
  EXPECT_EQ(Pair("GetGUICurrentMouseCoord"), (std::vector<int32_t>{300, 200}));

  // Scripts make the button the hover control; its own move dispatch at
  // the pointer, which is not over it, makes it leave again.
  Lines("GUIInternalMouseEnter(" + S(b) + ");");
  EXPECT_EQ(Ran(), "Leave,Enter") << "the layer left, the button entered";
  EXPECT_EQ(Int("GetGUIElementUnderMouse"), b);
  Lines("GUIElementInternalMouseMove(" + S(b) + ");");
  EXPECT_EQ(Ran(), "Leave");
  EXPECT_EQ(Int("GetGUIElementUnderMouse"), 0);
  EXPECT_EQ(Int("GUIUpdateElementUnderMouse"), below) << "no events";
  EXPECT_EQ(Ran(), "");

  // The camera-control element: cleared by a failed handle and when the
  // element goes.
  Lines("SetGUICameraControl(" + S(b) + ");");
  EXPECT_EQ(root->CameraControl, Element(b));
  Lines("SetGUICameraControl(12345);");
  EXPECT_EQ(root->CameraControl, nullptr);
  Lines("SetGUICameraControl(" + S(b) + "); DestroyGUIElement(" + S(b) + ");");
  EXPECT_EQ(root->CameraControl, nullptr);
}

TEST_F(GuiMouse, TheGroundPointUnderTheMouseOnTheSampleTerrain) {
  project->Viewer().Render();
  test::InputWindow input(*project, 320, 240);
  input.Move(220, 160);
  input.Process();
  const std::vector<std::string> lines = Lines(
      "var x, y, z: Float; GetCurrentMouseWorldCoord(x, y, z);"
      "ConsoleWriteln(FloatToStr(x)); ConsoleWriteln(FloatToStr(y)); ConsoleWriteln(FloatToStr(z));");
  ASSERT_EQ(lines.size(), 3u);
  const float x = std::stof(lines[0]), y = std::stof(lines[1]), z = std::stof(lines[2]);
  EXPECT_NEAR(x, project->MouseRayX, 1e-3);
  EXPECT_NEAR(y, project->MouseRayY, 1e-3);
  EXPECT_NEAR(z, -project->MouseRayZ, 1e-3) << "the world z";
  // On the ground: the terrain's height at that world point.
  float ground = -1e9f;
  project->TerrainHeightAt(ground, x, z);
  EXPECT_NEAR(y, ground, 0.1f);
  input.Move(100, 60);
  input.Process();
  const std::vector<std::string> farther =
      Lines("var x, y, z: Float; GetCurrentMouseWorldCoord(x, y, z); ConsoleWriteln(FloatToStr(z));");
  ASSERT_EQ(farther.size(), 1u);
  EXPECT_NE(std::stof(farther[0]), z) << "another point for another pixel";

  Lines("GUIInvokeMouseMove;");
  EXPECT_TRUE(project->InvokeMouseMove);
}

}  // namespace
