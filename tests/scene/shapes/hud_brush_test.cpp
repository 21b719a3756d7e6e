// The HUD sprite and the selection brush: screen-space pixels in a real
// OpenGL frame (Mesa, offscreen), and the brush's ground points.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <utility>
#include <vector>

#include "../../render/gl_fixture.h"
#include "../../support/temp_folder.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "scene/shapes/hudsprite.h"
#include "scene/shapes/selectionbrush.h"

using namespace engine;

namespace {

// Draws HUD sprites and the selection brush into a 64 x 64 context and compares the lit pixels
// with the expected ones, then checks the brush's nodes and its setup file. ScreenSpaceGL prepares
// matrices that the overlays must not depend on and fills rci, which carries the state cache, DPI
// and viewport size into RenderContent. A pixel test calls Clear, renders, then reads the result
// through Lit. The SelectionBrush tests set up no context and look at node positions and
// properties instead.
constexpr int kSize = 64;
using Pixel = std::pair<int, int>;  // x, row from the top

class ScreenSpaceGL : public test::GLTest {
 protected:
  void SetUp() override {
    MakeContext(kSize, kSize);
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 10);  // a scene projection the overlays must ignore
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // At depth 3 this frustum shows x from -3 to 3, so anything drawn around the origin through
    // these matrices would land off screen at x = 5.
    glTranslatef(5, 0, -3);
    rci.StateCache = &cache;
    rci.RenderDPI = 96;
    rci.ViewportWidth = rci.ViewportHeight = kSize;
  }
  std::set<Pixel> Lit() {
    glFinish();
    std::vector<uint8_t> px(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    std::set<Pixel> lit;
    // GL returns the bottom row first, so row y becomes kSize - 1 - y: buffer row 63 is the top
    // row 0. A pixel counts as lit by its red byte alone, which suffices for white on black.
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (px[size_t((y * kSize + x) * 4)] > 128) lit.insert({x, kSize - 1 - y});
    return lit;
  }
  // The right and bottom edges are exclusive: Box(0, 0, 8, 8) holds 64 pixels.
  static std::set<Pixel> Box(int x0, int y0, int x1, int y1) {
    std::set<Pixel> s;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) s.insert({x, y});
    return s;
  }
  void Clear() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  TKRTStateCache cache;
  TRenderContextInfo rci;
};

TEST_F(ScreenSpaceGL, HudSpriteLightsOnlyItsPixels) {
  // A sprite is 16 pixels wide by default and centred on its position: x = 20 covers 12 to 27. At
  // 192 DPI everything doubles against 96, so a centre of 8 moves to 16 and a width of 32 covers 0
  // to 31.
  struct Case {
    const char* what;
    int dpi;
    float x, y;
    bool picking;
    std::set<Pixel> lit;
  } cases[] = {
      {"16 x 16 at the corner: a quarter shows", 96, 0, 0, false, Box(0, 0, 8, 8)},
      {"centred at (20, 30)", 96, 20, 30, false, Box(12, 22, 28, 38)},
      {"192 DPI doubles size and position", 192, 8, 8, false, Box(0, 0, 32, 32)},
      {"picking draws nothing", 96, 20, 30, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKRTHUDSprite sprite;
    // Options are bit numbers, hence the shift. Without lighting the white diffuse colour reaches
    // the screen unchanged.
    sprite.Material().SetMaterialOptions(1 << moNoLighting);
    sprite.Material().FrontProperties().Diffuse.SetColor({1, 1, 1, 1});
    sprite.SetPosition({c.x, c.y, 0, 1});
    // rci is shared by the cases, so DPI and picking are set afresh for each one.
    rci.RenderDPI = c.dpi;
    rci.IgnoreMaterials = c.picking;
    Clear();
    sprite.RenderContent(rci, true, true);
    EXPECT_EQ(Lit(), c.lit);
  }
}

TEST_F(ScreenSpaceGL, HudSpriteTilesItsTexture) {
  TBitmapPixels stripes;  // two white columns, two black
  stripes.Width = stripes.Height = 4;
  for (int i = 0; i < 16; ++i) {
    const uint8_t v = i % 4 < 2 ? 255 : 0;
    stripes.Pixels.insert(stripes.Pixels.end(), {v, v, v, 255});
  }
  TKRTHUDSprite sprite;
  TKRTMaterial& m = sprite.Material();
  m.SetMaterialOptions(1 << moNoLighting);
  m.Texture().AssignPixels(stripes);
  // Nearest filtering keeps the stripe edges sharp; blended edge pixels would break the exact
  // comparison.
  m.Texture().SetMinFilter(miNearest);
  m.Texture().SetMagFilter(maNearest);
  m.Texture().SetTextureMode(tmReplace);
  m.Texture().SetDisabled(false);
  sprite.SetWidth(24);
  sprite.SetHeight(8);
  // Three tiles over 24 pixels make 8 pixels per tile and 2 per texel, so each tile shows 4 white
  // columns followed by 4 black ones, starting at x = 32 - 12 = 20.
  sprite.SetXTiles(3);
  sprite.SetPosition({32, 32, 0, 1});
  Clear();
  sprite.RenderContent(rci, true, true);
  std::set<Pixel> want;
  for (int x = 20; x < 44; ++x)
    if ((x - 20) / 4 % 2 == 0)
      for (int y = 28; y < 36; ++y) want.insert({x, y});
  EXPECT_EQ(Lit(), want);
}

TEST_F(ScreenSpaceGL, ScreenModeBrushFramesItsRectangleOnePixelIn) {
  TXSelectionBrush brush;
  brush.Lines().LineColor().SetColor({1, 1, 1, 1});
  // The half values put the lines on pixel centres, so rounding cannot push them into a
  // neighbouring row or column.
  brush.SetScreenRect(10.5f, 10.5f, 30.5f, 20.5f);
  Clear();
  brush.RenderContent(rci, true, true);
  // On the ring from (11, 11) to (31, 21), shifted one pixel in; every
  // side lit (the exact frame is checked in a whole scene frame).
  const std::set<Pixel> lit = Lit();
  std::set<int> columns, rows;
  for (const Pixel& p : lit) {
    const bool ring = p.first == 11 || p.first == 31 || p.second == 11 || p.second == 21;
    EXPECT_TRUE(ring && p.first >= 11 && p.first <= 31 && p.second >= 11 && p.second <= 21)
        << p.first << "," << p.second;
    columns.insert(p.first), rows.insert(p.second);
  }
  // Both ends are lit: 31 - 11 + 1 = 21 columns and 21 - 11 + 1 = 11 rows.
  EXPECT_EQ(columns.size(), 21u);
  EXPECT_EQ(rows.size(), 11u);
  rci.IgnoreMaterials = true;
  Clear();
  brush.RenderContent(rci, true, true);
  EXPECT_TRUE(Lit().empty());
}

TEST(SelectionBrush, GroundPointsFollowTheHeightAndTheStep) {
  TXSelectionBrush brush;
  TRenderContextInfo rci;
  auto nodes = [&] {
    std::vector<TVec3f> v;
    for (int i = 0; i < brush.Lines().Nodes().Count(); ++i) v.push_back(brush.Lines().Nodes().Items(i)->GetAsAffine());
    return v;
  };
  EXPECT_FALSE(brush.ScreenMode);
  EXPECT_EQ(brush.Lines().NodesAspect(), lnaInvisible);
  EXPECT_EQ(brush.Lines().LineColor().Color().z, 0.0f);  // yellow

  brush.SetGroundRect(3, 4, 3, 4);  // no size: one point per edge and the closing one
  brush.DrawGeometry(rci);
  ASSERT_EQ(nodes().size(), 5u);
  // Without a height callback the points lie at z = 0.
  for (const TVec3f& p : nodes()) EXPECT_TRUE(p.x == 3 && p.y == 4 && p.z == 0);

  // The formula gives each grid point its own height, for example 12 at (2, 1), so swapped
  // arguments would show.
  brush.OnGetHeight = [](float& h, float x, float y) { h = x + 10 * y; };
  brush.SetGroundRect(0, 0, 2, 1);
  brush.DrawGeometry(rci);
  // With a step of 1 the edges give 2 + 1 + 2 + 1 points, and the repeated first point closes the
  // loop. Seven in all also shows that DrawGeometry replaces the earlier five nodes.
  const std::vector<TVec3f> want = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {2, 1, 12}, {1, 1, 11}, {0, 1, 10}, {0, 0, 0}};
  const std::vector<TVec3f> got = nodes();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_FLOAT_EQ(got[i].x, want[i].x) << i;
    EXPECT_FLOAT_EQ(got[i].y, want[i].y) << i;
    EXPECT_FLOAT_EQ(got[i].z, want[i].z) << i;
  }
}

TEST(SelectionBrush, SetupFileRaisesTinyStepsAndStylesTheLines) {
  test::TempFolder folder;
  const std::string file = folder / "brush.txt";
  // The temporary stream closes the file at the end of this statement, so the text is on disk
  // before the brush loads it.
  std::ofstream(file)
      << "section.begin\n   LineStep = 0.001\n   LineSetup : struct.begin\n      LineWidth = 3\n"
         "      LinePattern = 255\n      LineColor : struct.begin\n         Red = 1\n         Green = 0\n"
         "         Blue = 0\n         Alpha = 1\n      struct.end\n   struct.end\nsection.end\n";
  TXSelectionBrush brush;
  ASSERT_TRUE(brush.LoadFromFile(file));
  // Steps below 0.01 are raised to it; 0.001 would mean a thousand points per unit of edge.
  EXPECT_FLOAT_EQ(brush.LineStep, 0.01f);
  EXPECT_FLOAT_EQ(brush.Lines().LineWidth(), 3);
  EXPECT_EQ(brush.Lines().LinePattern(), 255);
  EXPECT_EQ(brush.Lines().LineColor().Color().y, 0.0f);
  EXPECT_FALSE(brush.LoadFromFile(folder / "missing.txt"));
  brush.Reset();
  EXPECT_FLOAT_EQ(brush.LineStep, 1);
}

}  // namespace
