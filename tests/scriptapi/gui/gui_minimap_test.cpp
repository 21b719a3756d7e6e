// The minimap's markers from GUI scripts on the sample game's minimap
// (gui_fixture.h; its templates Men, Elf and Event): places that shift when
// a marker goes, tags, template names, blinking over real frame steps, and
// what rows answer for places out of range, for unknown templates and
// without a project.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../api_fixture.h"
#include "../gui_fixture.h"
#include "gui/minimap/minimap.h"

using namespace engine;

namespace {

class GuiMiniMap : public test::GuiScripts {
 protected:
  void SetUp() override {
    test::GuiScripts::SetUp();
    miniMap = dynamic_cast<TXMiniMap*>(root->MiniMap());
    ASSERT_NE(miniMap, nullptr);
    // The sample's own markers (the ranger's behaviour) go: the tests count
    // from an empty list.
    Lines("GUIMiniMapPrimitivesClear();");
    yes = Line("BoolToStr(True)");
    no = Line("BoolToStr(False)");
  }
  std::string B(bool value) const { return value ? yes : no; }
  TXMiniMap* miniMap = nullptr;
  std::string yes, no;
};

TEST_F(GuiMiniMap, RowsOutOfRangeAndUnknownTemplatesDoNothing) {
  ASSERT_EQ(Int("CreateGUIMiniMapPrimitive('Men')"), 0);
  Lines("SetGUIMiniMapPrimitiveTag(0, 5);");
  // Setters on places 1, -1 and an unknown template name change nothing.
  Lines(
      "SetGUIMiniMapPrimitiveTag(1, 9); SetGUIMiniMapPrimitiveTag(-1, 9);"
      "SetGUIMiniMapPrimitivePosition(1, 3, 4); SetGUIMiniMapPrimitiveDirection(-1, 0, 1);"
      "SetGUIMiniMapPrimitiveVisible(1, False); SetGUIMiniMapPrimitiveBlink(1, 0.5, 3);"
      "SetGUIMiniMapPrimitiveName(0, 'Dragon'); SetGUIMiniMapPrimitiveName(5, 'Elf');"
      "RemoveGUIMiniMapPrimitive(1); RemoveGUIMiniMapPrimitive(-1);");
  ASSERT_EQ(miniMap->GetPrimitiveCount(), 1);
  const TXPrimitive& marker = *miniMap->GetPrimitive(0);
  EXPECT_EQ(marker.Tag, 5);
  EXPECT_EQ(marker.TemplateIndex, miniMap->PrimitivesCollection().IndexOfName("Men"));
  EXPECT_EQ(marker.PositionX, 0);
  EXPECT_FALSE(marker.IsBlinking());

  const struct {
    const char* expression;
    std::string expected;
  } cases[] = {
      {"IntToStr(GetGUIMiniMapPrimitiveTag(1))", "0"},
      {"IntToStr(GetGUIMiniMapPrimitiveTag(-1))", "0"},
      {"BoolToStr(GetGUIMiniMapPrimitiveVisible(1))", no},
      {"BoolToStr(GetGUIMiniMapPrimitiveVisible(0))", yes},
      {"IntToStr(GetGUIMiniMapPrimitiveIndexOfTag(7))", "-1"},
      {"IntToStr(GetGUIMiniMapPrimitiveIndexOfTag(5))", "0"},
      // An unknown template makes nothing and answers the count.
      {"IntToStr(CreateGUIMiniMapPrimitive('Dragon'))", "1"},
      {"IntToStr(GetGUIMiniMapPrimitivesCount())", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Str(c.expression), c.expected) << c.expression;
}

TEST_F(GuiMiniMap, PlacesShiftWhenAMarkerGoesAndTagsFindThemAgain) {
  EXPECT_EQ(Int("CreateGUIMiniMapPrimitive('men')"), 0) << "template names ignore case";
  EXPECT_EQ(Int("CreateGUIMiniMapPrimitive('Men')"), 1);
  Lines(
      "SetGUIMiniMapPrimitiveTag(0, 10); SetGUIMiniMapPrimitiveTag(1, 11);"
      "SetGUIMiniMapPrimitivePosition(1, 6.5, -3); SetGUIMiniMapPrimitiveDirection(1, 0, -1);"
      "SetGUIMiniMapPrimitiveName(1, 'EVENT');");
  Lines("RemoveGUIMiniMapPrimitive(0);");
  ASSERT_EQ(Int("GetGUIMiniMapPrimitivesCount()"), 1);
  EXPECT_EQ(Int("GetGUIMiniMapPrimitiveTag(0)"), 11);
  EXPECT_EQ(Int("GetGUIMiniMapPrimitiveIndexOfTag(11)"), 0);
  EXPECT_EQ(Int("GetGUIMiniMapPrimitiveIndexOfTag(10)"), -1);
  const TXPrimitive& second = *miniMap->GetPrimitive(0);
  EXPECT_EQ(second.PositionX, 6.5f);
  EXPECT_EQ(second.PositionY, -3.0f);
  EXPECT_EQ(second.DirectionY, -1.0f);
  EXPECT_EQ(second.TemplateIndex, miniMap->PrimitivesCollection().IndexOfName("Event"));
  // The first of equal tags wins.
  Lines("CreateGUIMiniMapPrimitive('Elf'); SetGUIMiniMapPrimitiveTag(1, 11);");
  EXPECT_EQ(Int("GetGUIMiniMapPrimitiveIndexOfTag(11)"), 0);
  Lines("GUIMiniMapPrimitivesClear();");
  EXPECT_EQ(Int("GetGUIMiniMapPrimitivesCount()"), 0);
}

// Frame steps of 1/8 s against an interval of 1/4 s: the timer passes the
// interval (strictly) at every third step.
TEST_F(GuiMiniMap, BlinkingKeepsARunningBlinkAndAStartNeedsAStopAfterTheRunEnds) {
  ASSERT_EQ(Int("CreateGUIMiniMapPrimitive('Elf')"), 0);
  const TXPrimitive& marker = *miniMap->GetPrimitive(0);
  auto steps = [&](int n) {
    for (int i = 0; i < n; ++i) Frame(0.125);
  };
  Lines("SetGUIMiniMapPrimitiveBlink(0, 0.25, 2);");
  ASSERT_TRUE(marker.IsBlinking());
  EXPECT_EQ(marker.BlinkCount, 2);
  // New values while it blinks: ignored.
  Lines("SetGUIMiniMapPrimitiveBlink(0, 1.0, 9);");
  EXPECT_EQ(marker.BlinkInterval, 0.25f);
  EXPECT_EQ(marker.BlinkCount, 2);
  steps(2);
  EXPECT_EQ(marker.BlinkCount, 2) << "a timer equal to the interval has not passed it";
  steps(1);
  EXPECT_EQ(marker.BlinkCount, 1);
  EXPECT_EQ(marker.BlinkTime, 0.0f);
  steps(3);
  EXPECT_EQ(marker.BlinkCount, 0);
  EXPECT_FALSE(marker.IsBlinking());
  // Run down, the interval is still set: a start is ignored ...
  Lines("SetGUIMiniMapPrimitiveBlink(0, 0.5, 4);");
  EXPECT_EQ(marker.BlinkCount, 0);
  EXPECT_EQ(marker.BlinkInterval, 0.25f);
  // ... until a stop (interval 0, or a count of 0) clears it; the second
  // stop ends the run the first case started, in its middle.
  const struct {
    const char* stop;
  } stops[] = {{"SetGUIMiniMapPrimitiveBlink(0, 0, 3);"}, {"SetGUIMiniMapPrimitiveBlink(0, 0.5, 0);"}};
  for (const auto& s : stops) {
    Lines(s.stop);
    EXPECT_EQ(marker.BlinkInterval, -1.0f) << s.stop;
    EXPECT_EQ(marker.BlinkCount, 0) << s.stop;
    Lines("SetGUIMiniMapPrimitiveBlink(0, 0.5, 4);");
    EXPECT_TRUE(marker.IsBlinking()) << s.stop;
    EXPECT_EQ(marker.BlinkInterval, 0.5f) << s.stop;
    EXPECT_EQ(marker.BlinkCount, 4) << s.stop;
    EXPECT_EQ(marker.BlinkTime, 0.0f) << s.stop;
    steps(1);
    EXPECT_EQ(marker.BlinkTime, 0.125f) << s.stop;
  }
}

TEST_F(GuiMiniMap, SettersReadBackThroughTheirGetters) {
  Lines(
      "SetGUIMinimapZoom(1.37); SetGUIMiniMapVAlign('valMiddle'); SetGUIMiniMapHAlign('halRight');"
      "SetGUIMiniMapPosition(-4.5, 7, 0.25); SetMiniMapFrustumVisible(False); SetGUIMiniMapWidth(200.5);"
      "SetGUIMiniMapUseCustomMaterial(True);");
  const struct {
    const char* expression;
    std::string expected;
  } cases[] = {
      {"FloatToStr(GetGUIMinimapZoom)", Str("FloatToStr(1.37)")},
      {"GetGUIMiniMapVAlign", "valMiddle"},
      {"GetGUIMiniMapHAlign", "halRight"},
      {"FloatToStr(GetGUIMiniMapPositionX)", Str("FloatToStr(-4.5)")},
      {"FloatToStr(GetGUIMiniMapPositionZ)", Str("FloatToStr(0.25)")},
      {"BoolToStr(GetMiniMapFrustumVisible)", no},
      {"FloatToStr(GetGUIMiniMapWidth)", Str("FloatToStr(200.5)")},
      {"BoolToStr(GetGUIMiniMapUseCustomMaterial)", yes},
  };
  for (const auto& c : cases) EXPECT_EQ(Str(c.expression), c.expected) << c.expression;
  EXPECT_EQ(miniMap->Zoom, 1.37f) << "the zoom reads back exactly";
  // Unknown anchor names give the top and the left.
  Lines("SetGUIMiniMapVAlign('middle'); SetGUIMiniMapHAlign('');");
  EXPECT_EQ(Str("GetGUIMiniMapVAlign"), "valTop");
  EXPECT_EQ(Str("GetGUIMiniMapHAlign"), "halLeft");
  // Texture sides are held to 1 .. the GL maximum.
  Lines("SetGUIMiniMapTextureSize(0, -5);");
  EXPECT_EQ(Int("GetGUIMiniMapTextureWidth"), 1);
  EXPECT_EQ(Int("GetGUIMiniMapTextureHeight"), 1);
  Lines("SetGUIMiniMapTextureSize(128, 64);");
  EXPECT_EQ(Int("GetGUIMiniMapTextureWidth"), 128);
  EXPECT_EQ(Int("GetGUIMiniMapTextureHeight"), 64);
  // An update asks for a new image at the next frame step.
  miniMap->Changed = true;
  Lines("GUIMiniMapUpdate();");
  EXPECT_FALSE(miniMap->Changed);
}

TEST_F(GuiMiniMap, UnderTheMouseOnlyWhileShown) {
  // 256 x 256 at the top left: the pixel (100, 100) is over it.
  Lines(
      "SetGUIMiniMapVAlign('valTop'); SetGUIMiniMapHAlign('halLeft'); SetGUIMiniMapPosition(0, 0, 0);"
      "SetGUIMiniMapWidth(256); SetGUIMiniMapHeight(256);");
  root->MouseX = 100;
  root->MouseY = 100;
  Lines("SetGUIMiniMapVisible(True);");
  EXPECT_EQ(Str("BoolToStr(GetGUIMinimapUnderMouse)"), yes);
  Lines("SetGUIMiniMapVisible(False);");
  EXPECT_EQ(Str("BoolToStr(GetGUIMiniMapVisible)"), no);
  EXPECT_EQ(Str("BoolToStr(GetGUIMinimapUnderMouse)"), no);
}

// Odd and fractional sizes: the left and top edges lie half the size
// (rounded, ties to even) before the centre, the right and bottom ones the
// whole size after them, both included.
TEST_F(GuiMiniMap, TheRectangleUnderTheMouseRunsFromTheRoundedHalfSizeOverTheWholeSize) {
  Lines("SetGUIMiniMapVAlign('valTop'); SetGUIMiniMapHAlign('halLeft'); SetGUIMiniMapVisible(True);");
  const struct {
    float width;
    int x;
    bool over;
  } cases[] = {
      // 255 wide at x 0: centre 127 (half of 255 cut), left 127 - 128.
      {255, -1, true},
      {255, -2, false},
      {255, 254, true},
      {255, 255, false},
      // 101 wide: centre 50, half 50.5 rounds to 50; left 0, right 101.
      {101, 0, true},
      {101, -1, false},
      {101, 101, true},
      {101, 102, false},
      // 100.6 wide: centre 50, half 50.3 rounds to 50; the right edge 100.6.
      {100.6f, 100, true},
      {100.6f, 101, false},
  };
  for (const auto& c : cases) {
    Lines("SetGUIMiniMapPosition(0, 0, 0); SetGUIMiniMapWidth(" + std::to_string(c.width) +
          "); SetGUIMiniMapHeight(64);");
    root->MouseX = c.x;
    root->MouseY = 10;
    EXPECT_EQ(Str("BoolToStr(GetGUIMinimapUnderMouse)"), B(c.over)) << c.width << " at " << c.x;
  }
}

// ---------------------------------------------------------------------------
// Without a project every row answers its default.

class GuiMiniMapWithoutProject : public test::ScriptApiTest {};

TEST_F(GuiMiniMapWithoutProject, RowsAnswerTheirDefaults) {
  ExpectTexts({
      {"IntToStr(GetGUIMiniMapPrimitiveIndexOfTag(0))", "-1"},
      {"IntToStr(CreateGUIMiniMapPrimitive('Men'))", "0"},
      {"IntToStr(GetGUIMiniMapPrimitivesCount)", "0"},
      {"IntToStr(GetGUIMiniMapTextureWidth)", "0"},
      {"GetGUIMiniMapVAlign", ""},
      {"IntToStr(GetGUITextureWidth('button_up'))", "0"},
      {"IntToStr(GetGUITextureHeight('button_up'))", "0"},
      {"GetLastCreateSnapShotFileName", ""},
  });
  EXPECT_EQ(Run("CreateSnapShot(True); CreateSnapShotExt(False, 'a.bmp', 1, 1); GUIMiniMapSaveToBitmap('m.bmp');"
                "ConsoleWriteln('[' + GetLastCreateSnapShotFileName + ']');"),
            "[]\r\n");
}

}  // namespace
