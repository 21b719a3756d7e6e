// The sample GUI script's pictures, the game started as the program starts
// it and drawn off screen: the standards marked on the minimap (the first
// blinking), the map panel showing sample.map's preview and the minimap's
// live image (its pixels are the minimap's), and F12 writing a screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../input_window.h"
#include "../sample_objects.h"
#include "base/files/fileio.h"
#include "content/materialinterface.h"
#include "gui/controls/button.h"
#include "gui/minimap/minimap.h"
#include "gui/root/basecontrol.h"
#include "read_bmp.h"
#include "render/materials/graphicformats.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "render/materials/textureimage.h"
#include "scene/gui/guicontrols.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "script/scripthost.h"

using namespace engine;

namespace {

using test::ReadBmp;

class SamplePictures : public test::SampleObjects {
 protected:
  TXViewerMode ViewerMode() const override { return TXViewerMode::vmMemory; }
  void SetUp() override {
    test::SampleObjects::SetUp();
    project->Viewer().SetWidth(480);
    project->Viewer().SetHeight(360);
    project->Viewer().Render();
    ScriptConsoleText().clear();
    project->SetMode(TXProjectMode::pmRun);
    root = dynamic_cast<TXBaseControl*>(project->GuiBaseControl());
    ASSERT_NE(root, nullptr);
    // The main menu the game opens with gives way, as a new game makes it.
    root->RunState("MainMenuStart");
    miniMap = dynamic_cast<TXMiniMap*>(root->MiniMap());
    ASSERT_NE(miniMap, nullptr);
  }
  TKRTLibMaterial* GuiMaterial(const std::string& name) const {
    return root->ButtonCollection()->MaterialLibrary()->Materials().FindByName(name);
  }
  TXBaseControl* root = nullptr;
  TXMiniMap* miniMap = nullptr;
};

TEST_F(SamplePictures, TheStandardsAreMarkedOnTheMiniMapAndTheFirstBlinks) {
  EXPECT_NE(ScriptConsoleText().find("GUI minimap: 3 standards marked"), std::string::npos) << ScriptConsoleText();
  std::vector<TXGameObject*> standards;
  for (TXPlayer* player : {aldric, sylva})
    for (int32_t i = 0; i < player->GetGameObjectCount(); ++i)
      if (player->GetGameObjectAt(i)->GetBaseName() == "Standard") standards.push_back(player->GetGameObjectAt(i));
  ASSERT_EQ(standards.size(), 3u);
  // One marker on each standard, tagged 1000 and on, the first blinking.
  const int32_t event = miniMap->PrimitivesCollection().IndexOfName("Event");
  std::vector<bool> marked(standards.size(), false);
  for (size_t k = 0; k < standards.size(); ++k) {
    const int32_t index =
        std::stoi(Line("IntToStr(GetGUIMiniMapPrimitiveIndexOfTag(" + std::to_string(1000 + k) + "))"));
    ASSERT_GE(index, 0) << k;
    const TXPrimitive& marker = *miniMap->GetPrimitive(index);
    EXPECT_EQ(marker.TemplateIndex, event);
    EXPECT_EQ(marker.IsBlinking(), k == 0) << k;
    for (size_t s = 0; s < standards.size(); ++s)
      if (marker.PositionX == standards[s]->AbsolutePosition().x &&
          marker.PositionY == standards[s]->AbsolutePosition().z)
        marked[s] = true;
  }
  for (size_t s = 0; s < standards.size(); ++s) EXPECT_TRUE(marked[s]) << standards[s]->GetBaseName() << " " << s;
  // Built again (F5, a map load), the GUI finds its markers by their tags.
  const int32_t count = miniMap->GetPrimitiveCount();
  root->RunState("CreateGUI");
  EXPECT_EQ(miniMap->GetPrimitiveCount(), count);
}

TEST_F(SamplePictures, TheMapPanelShowsTheMapsPreviewAndTheMiniMapsLiveImage) {
  EXPECT_NE(ScriptConsoleText().find("GUI map panel: the preview of sample.map"), std::string::npos);
  TKRTLibMaterial* preview = GuiMaterial("map_preview");
  ASSERT_NE(preview, nullptr);
  auto* picture = dynamic_cast<TKRTPersistentImage*>(preview->Material().Texture().Image());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Picture().Width(), 256);
  EXPECT_EQ(picture->Picture().Height(), 192);

  // The minimap draws its image at the first frame step; the panel's
  // picture is that image, scaled from 256 to 96 pixels.
  Frame(0.02);
  project->Viewer().Render();
  const TBitmapPixels frame = project->Viewer().Buffer()->CaptureBitmap();
  Lines("GUIMiniMapSaveToBitmap('live.bmp');");
  const TBitmapPixels image = ReadBmp(GetSaveDirectory() + "live.bmp");
  ASSERT_EQ(image.Width, 256);
  TKRTBaseGuiControl* live = root->TopLayer()->FindByPath("maps.live");
  ASSERT_NE(live, nullptr);
  const int32_t left = 16 + 136, top = 136;  // below the page control
  int same = 0, samples = 0, distinct = 0;
  std::vector<int> first;
  for (int gy = 0; gy < 6; ++gy)
    for (int gx = 0; gx < 6; ++gx) {
      const int x = 8 + gx * 16, y = 8 + gy * 16;  // inside the 96 x 96 picture
      const uint8_t* shown = &frame.Pixels[size_t(((top + y) * frame.Width + left + x) * 4)];
      const int tx = (x * 256) / 96, ty = (y * 256) / 96;
      const uint8_t* texel = &image.Pixels[size_t((ty * 256 + tx) * 4)];
      bool near = true;
      for (int c = 0; c < 3; ++c) near = near && std::abs(int(shown[c]) - int(texel[c])) <= 40;
      same += near;
      ++samples;
      const std::vector<int> colour{shown[0], shown[1], shown[2]};
      if (first.empty()) first = colour;
      if (colour != first) ++distinct;
    }
  EXPECT_EQ(Line("IntToStr(GetGUITextureWidth('minimap_view'))"), "256") << "the minimap's texture measured";
  EXPECT_GE(same, samples * 3 / 4) << same << " of " << samples;
  EXPECT_GT(distinct, 0) << "the picture is no flat colour";
}

TEST_F(SamplePictures, F12WritesAScreenshotOfTheFrame) {
  test::InputWindow input(*project);
  ScriptConsoleText().clear();
  input.Tap(SDL_SCANCODE_F12);
  const std::string console = ScriptConsoleText();
  const std::string name = Line("GetLastCreateSnapShotFileName");
  ASSERT_EQ(name.rfind(GetSaveDirectory() + "screenshots/", 0), 0u) << name;
  EXPECT_NE(console.find("GUI screenshot " + name), std::string::npos) << console;
  const TBitmapPixels shot = ReadBmp(name);
  EXPECT_EQ(shot.Width, 480);
  EXPECT_EQ(shot.Height, 360);
  EXPECT_EQ(shot.BitsPerPixel, 32);
  int lit = 0;
  for (size_t i = 0; i < shot.Pixels.size(); i += 4)
    lit += shot.Pixels[i] + shot.Pixels[i + 1] + shot.Pixels[i + 2] > 0;
  EXPECT_GT(lit, 480 * 360 / 2);
}

}  // namespace
