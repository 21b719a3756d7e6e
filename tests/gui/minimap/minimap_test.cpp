// The minimap without drawing: its anchors on the screen, a window pixel
// turned into a map point, the shown window following the camera, markers
// made from templates, its setup file, and where its bitmap may be saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../support/temp_folder.h"
#include "base/files/platformhelpers.h"
#include "gui/guiclasses.h"
#include "gui/minimap/minimap.h"
#include "render/images/color.h"
#include "scene/shapes/lines.h"
#include "scene/tree/scene.h"

using namespace engine;

namespace {

// A minimap in a scene whose buffer has an 800 x 600 viewport.
struct Screen {
  TKRTScene scene;
  TKRTSceneBuffer buffer;
  TXMiniMap* miniMap;
  Screen() {
    buffer.SetViewport(0, 0, 800, 600);
    scene.CurrentBuffer = &buffer;
    miniMap = scene.ObjectRoot().CreateChild<TXMiniMap>();
  }
};

}  // namespace

TEST(MiniMap, StartsHiddenAtTheBottomLeftWithNothingToShow) {
  Screen s;
  TXMiniMap& m = *s.miniMap;
  EXPECT_FALSE(m.Visible());
  EXPECT_FALSE(m.Changed);
  EXPECT_EQ(m.Width(), 256.0f);
  EXPECT_EQ(m.TextureWidth(), 256);
  EXPECT_EQ(m.PBuffer().Width(), 256);
  EXPECT_EQ(m.VAlign, TKRTVAlign::valBottom);
  EXPECT_EQ(m.HAlign, TKRTHAlign::halLeft);
  EXPECT_EQ(m.MapWidth, 0);
  // Without a map size: no map point and the window stays centred.
  EXPECT_EQ(m.ScreenToMapX(0), 0.0f);
  EXPECT_EQ(m.ScreenToMapY(599), 0.0f);
  m.Zoom = 2;
  m.UpdateWindowCentre(100, -40);
  EXPECT_EQ(m.CentralX, 0.5f);
  EXPECT_EQ(m.CentralY, 0.5f);
  // A map size asks for a new image; a texture size marks it current.
  m.SetMapSize(64, 32);
  EXPECT_FALSE(m.Changed);
  m.SetTextureWidth(128);
  EXPECT_TRUE(m.Changed);
  EXPECT_EQ(m.PBuffer().Width(), 128);
}

TEST(MiniMap, AnchorsPlaceItsCentre) {
  Screen s;
  TXMiniMap& m = *s.miniMap;
  const struct {
    TKRTHAlign h;
    TKRTVAlign v;
    float width, height, x, y;
    int alignX, alignY;
  } cases[] = {
      {TKRTHAlign::halLeft, TKRTVAlign::valTop, 256, 256, 0, 0, 128, 128},
      {TKRTHAlign::halLeft, TKRTVAlign::valBottom, 256, 256, 0, 0, 128, 472},
      {TKRTHAlign::halMiddle, TKRTVAlign::valMiddle, 100, 50, 0, 0, 400, 300},
      {TKRTHAlign::halRight, TKRTVAlign::valBottom, 101.4f, 60.6f, -5, 7, 800 - 50 - 5, 600 - 30 + 7},
      {TKRTHAlign::halLeft, TKRTVAlign::valTop, 99.6f, 99.5f, 10, 20, 50 + 10, 50 + 20},
      // Anchors measured from a parent or by the width fall back to the
      // left and top rules.
      {TKRTHAlign::halRightWidth, TKRTVAlign::valParentBottom, 64, 64, 3, 4, 35, 36},
  };
  for (const auto& c : cases) {
    m.HAlign = c.h;
    m.VAlign = c.v;
    m.SetWidth(c.width);
    m.SetHeight(c.height);
    m.Position().SetPoint(c.x, c.y, 0);
    EXPECT_EQ(m.AlignX(), c.alignX) << EnumToName(c.h);
    EXPECT_EQ(m.AlignY(), c.alignY) << EnumToName(c.v);
  }
  // Over it: both borders included.
  m.HAlign = TKRTHAlign::halLeft;
  m.VAlign = TKRTVAlign::valBottom;
  m.SetWidth(256);
  m.SetHeight(256);
  m.Position().SetPoint(0, 0, 0);
  const struct {
    int x, y;
    bool over;
  } pixels[] = {{0, 344, true},    {256, 600, true},  {128, 472, true},
                {257, 472, false}, {128, 343, false}, {-1, 500, false}};
  for (const auto& p : pixels) EXPECT_EQ(m.ContainsPixel(p.x, p.y), p.over) << p.x << "," << p.y;
}

TEST(MiniMap, WindowPixelsBecomeMapPoints) {
  Screen s;
  TXMiniMap& m = *s.miniMap;  // 256 x 256 at the bottom left: centre (128, 472)
  const struct {
    int mapW, mapH;
    float zoom, centralX, centralY;
    int px, py;
    float x, y;
  } cases[] = {
      // The centre pixel is the map's middle, square or oblong.
      {64, 64, 1, 0.5f, 0.5f, 128, 472, 0, 0},
      {64, 32, 1, 0.5f, 0.5f, 128, 472, 0, 0},
      {32, 64, 1, 0.5f, 0.5f, 128, 472, 0, 0},
      // Four pixels a unit on a 64-unit map; the longer side sets the scale.
      {64, 64, 1, 0.5f, 0.5f, 168, 432, 10, -10},
      {64, 32, 1, 0.5f, 0.5f, 168, 432, 10, -10},
      // Zoomed in on a window off the centre.
      {64, 64, 2, 0.75f, 0.25f, 128, 472, 16, 16},
      {64, 64, 2, 0.75f, 0.25f, 136, 480, 17, 17},
  };
  for (const auto& c : cases) {
    m.SetMapSize(c.mapW, c.mapH);
    m.Zoom = c.zoom;
    m.CentralX = c.centralX;
    m.CentralY = c.centralY;
    EXPECT_FLOAT_EQ(m.ScreenToMapX(c.px), c.x) << c.mapW << "x" << c.mapH << " zoom " << c.zoom;
    EXPECT_FLOAT_EQ(m.ScreenToMapY(c.py), c.y) << c.mapW << "x" << c.mapH << " zoom " << c.zoom;
  }
}

TEST(MiniMap, TheShownWindowFollowsTheCameraInsideTheMap) {
  Screen s;
  TXMiniMap& m = *s.miniMap;
  const struct {
    int mapW, mapH;
    float zoom, camX, camZ, u, v;
  } cases[] = {
      // Zoom 1 on a square map: the whole map, wherever the camera is.
      {64, 64, 1, 0, 0, 0.5f, 0.5f},
      {64, 64, 1, 30, -30, 0.5f, 0.5f},
      {64, 64, 1, -100, 100, 0.5f, 0.5f},
      // Zoom 2: the window follows and stops half a window from the edge.
      {64, 64, 2, 0, 0, 0.5f, 0.5f},
      {64, 64, 2, 8, -8, 0.625f, 0.625f},
      {64, 64, 2, 16, 8, 0.75f, 0.375f},
      {64, 64, 2, 30, -30, 0.75f, 0.75f},
      {64, 64, 2, -31, 31, 0.25f, 0.25f},
      // An oblong map: the short side fits at zoom 1 and stays centred;
      // zoomed in, each side stops at its own edge.
      {64, 32, 1, 20, 10, 0.5f, 0.5f},
      {64, 32, 4, 30, 15, 0.875f, 0.375f},
      {64, 32, 4, -30, -15, 0.125f, 0.625f},
  };
  for (const auto& c : cases) {
    m.SetMapSize(c.mapW, c.mapH);
    m.Zoom = c.zoom;
    m.UpdateWindowCentre(c.camX, c.camZ);
    EXPECT_FLOAT_EQ(m.CentralX, c.u) << c.camX << "," << c.camZ << " zoom " << c.zoom;
    EXPECT_FLOAT_EQ(m.CentralY, c.v) << c.camX << "," << c.camZ << " zoom " << c.zoom;
  }
}

TEST(MiniMap, MarkersAreMadeFromTemplatesByName) {
  Screen s;
  TXMiniMap& m = *s.miniMap;
  m.PrimitivesCollection().AddItem().Name = "Men";
  m.PrimitivesCollection().AddItem().Name = "Elf";
  EXPECT_EQ(m.AddPrimitive("Orc"), nullptr);
  EXPECT_EQ(m.GetPrimitiveCount(), 0);
  TXPrimitive* a = m.AddPrimitive("elf");
  TXPrimitive* b = m.AddPrimitive("MEN");
  TXPrimitive* c = m.AddPrimitive("Elf");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->TemplateIndex, 1);
  EXPECT_EQ(b->TemplateIndex, 0);
  EXPECT_EQ(m.GetPrimitiveCount(), 3);
  EXPECT_EQ(m.GetPrimitive(3), nullptr);
  EXPECT_EQ(m.GetPrimitive(-1), nullptr);
  m.RemovePrimitive(nullptr);
  m.RemovePrimitive(b);  // later markers move down
  EXPECT_EQ(m.GetPrimitiveCount(), 2);
  EXPECT_EQ(m.GetPrimitive(1), c);
  // A marker keeps its template index when the templates go.
  m.PrimitivesCollection().LoadFromParser(nullptr);
  EXPECT_EQ(c->TemplateIndex, 1);
  m.ClearPrimitives();
  EXPECT_EQ(m.GetPrimitiveCount(), 0);
}

TEST(MiniMap, SetupSectionsApplyInTurn) {
  test::TempFolder folder;
  const std::string file = folder / "minimap.cfg";
  test::WriteWholeFile(file, R"(section.begin
  ImageWidth = 128
  ImageHeight = 64
  FrustumVisible = True
  Width = 128
  VAlign = valTop
  HAlign = halRight
  Visible = True
  PrimitiveCollection : struct.begin
    Items : struct.begin
      * : struct.begin
        Name = Men
      struct.end
    struct.end
  struct.end
section.end
section.begin
  ImageHeight = 32
  Width = 200
  Height = 100
  VAlign = valSomewhere
  Position : struct.begin
    X = 5
    Y = -6
    Z = 0.5
  struct.end
  FrustumLineStyle : struct.begin
    LineWidth = 2
    LineColor : struct.begin
      Red = 1
      Green = 1
      Blue = 0
      Alpha = 1
    struct.end
  struct.end
section.end
)");
  Screen s;
  TXMiniMap& m = *s.miniMap;
  m.LoadFromFile(file);  // as the resource configuration loads it
  // The second section wins; what it does not name falls back to the
  // default, except the anchors, which keep what they had.
  EXPECT_EQ(m.TextureWidth(), 256);
  EXPECT_EQ(m.TextureHeight(), 32);
  EXPECT_EQ(m.PBuffer().Height(), 32);
  EXPECT_FALSE(m.FrustumVisible);
  EXPECT_FALSE(m.Visible());
  EXPECT_EQ(m.Width(), 200.0f);
  EXPECT_EQ(m.Height(), 100.0f);
  EXPECT_EQ(m.VAlign, TKRTVAlign::valTop);  // "valSomewhere" names no anchor
  EXPECT_EQ(m.HAlign, TKRTHAlign::halRight);
  EXPECT_EQ(m.Position().X(), 5.0f);
  EXPECT_EQ(m.Position().Y(), -6.0f);
  EXPECT_EQ(m.Position().Z(), 0.5f);
  EXPECT_EQ(m.Position().AsVector().w, 1.0f);
  EXPECT_EQ(m.FrustumLineStyle().LineWidth(), 2.0f);
  EXPECT_EQ(m.FrustumLineStyle().LineColor().Color().z, 0.0f);
  ASSERT_EQ(m.PrimitivesCollection().Count(), 1);  // the first section's templates stay
  EXPECT_EQ(m.PrimitivesCollection().GetItem(0)->Name, "Men");
  // A missing file changes nothing.
  m.LoadSetupFromFile(folder / "none.cfg");
  EXPECT_EQ(m.Width(), 200.0f);
}

TEST(MiniMap, SavesItsBitmapOnlyBelowTheSaveFolder) {
  Screen s;
  TXMiniMap& m = *s.miniMap;
  m.SetTextureWidth(8);
  m.SetTextureHeight(4);
  const std::string saveFolder = GetSaveDirectory();
  const struct {
    std::string name;
    std::string written;  // below the save folder; "" when refused
  } cases[] = {
      {"minimap.bmp", "minimap.bmp"},
      {"shots\\today\\minimap.bmp", "shots/today/minimap.bmp"},
      {saveFolder + "absolute.bmp", "absolute.bmp"},
      {"..\\escape.bmp", ""},
      {"shots/../../escape.bmp", ""},
      {"/tmp/minimap-elsewhere.bmp", ""},
      {saveFolder + "../beside.bmp", ""},
      {saveFolder, ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m.SaveToBitmap(c.name), !c.written.empty()) << c.name;
    if (c.written.empty()) continue;
    const std::filesystem::path file = saveFolder + c.written;
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    // A 32-bit BMP of 8 x 4 pixels: 54 bytes of headers and 128 of pixels.
    EXPECT_EQ(std::filesystem::file_size(file), 54u + 8 * 4 * 4) << file;
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/minimap-elsewhere.bmp"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(saveFolder).parent_path().parent_path() / "beside.bmp"));
}
