// The debug overlays drawn on an offscreen context, seen from straight
// above an 8 x 8 map through an orthographic view of x and z in [-4, 4]
// (16 pixels a unit, world z growing down the frame): which world cells are
// shaded, the cells a footprint visits, the pattern mask's cells and
// outline, the AI regions' quads, the graph debugger's lines, and the GL
// state the overlays leave behind.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gui/overlays/debugoverlays.h"
#include "gui_frame.h"
#include "objects/world/world.h"
#include "project/map/airegions.h"
#include "project/map/map.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "terrain/grid/terraindata.h"
#include "terrain/space/spacepartition.h"
#include "terrain/space/worldviews.h"

namespace engine::test {

namespace {

// A terrain of 8 x 8 cells: flat vertex heights, and a slope for the
// height queries the AI-region viewer makes.
class SlopeGround : public TKRTBaseSceneObject, public IXTerrainGround {
 public:
  SlopeGround() { data.SetSize(8, 8); }
  float GetHeightAt(float x, float negatedZ) const override { return 0.25f * x - 0.125f * negatedZ; }
  bool RayCastIntersect(const TVec3f&, const TVec3f&, TVec3f&) const override { return false; }
  int32_t Width() const override { return 8; }
  int32_t Height() const override { return 8; }
  float BordersWidth() const override { return 0; }
  TXTerrainData* TerrainData() const override { return &data; }
  mutable TXTerrainData data;
};

class OverlaysGL : public GuiFrameGL {
 protected:
  void SetUp() override {
    GuiFrameGL::SetUp();
    View(-4, 4);
    ctx.DrawState = TDrawState::dsCustom;
    map.SetSize(8, 8, 2, 4);  // a world grid of 16 x 16 half-unit cells
    ASSERT_EQ(map.World().Width(), 16);
  }
  // Looking down y at x in [left, right], z in [-4, 4].
  void View(float left, float right) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, -4, 4, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0);
  }
  TXWorldViewer* WorldViewer() {
    auto* viewer = scene.ObjectRoot().CreateChild<TXWorldViewer>();
    viewer->SetTerrain(&ground);
    viewer->BindMap(&map);
    return viewer;
  }
  // The pixels of one object's drawing.
  std::vector<uint8_t> Draw(TKRTBaseSceneObject* object) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    object->RenderContent(ctx, true, true);
    glFinish();
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // The pixel over world (x, z) with the view of SetUp.
  static std::tuple<int, int, int> Over(const std::vector<uint8_t>& px, float x, float z) {
    return At(px, int((x + 4) * 16), int((z + 4) * 16));
  }

  SlopeGround ground;
  TXMap map{nullptr, nullptr};
};

bool Grey(int r, int g, int b) { return r > 60 && r < 90 && g > 60 && g < 90 && b > 60 && b < 90; }

}  // namespace

TEST_F(OverlaysGL, AWorldCellIsShadedWhenBlockedOrOccupiedButNeverWhenFree) {
  TXWorld& world = map.World();
  TXCollisionInterface* someone = &world.CollisionInterface();
  struct Case {
    int32_t row, col, state, participants;
    bool shaded;
  };
  const Case cases[] = {
      {2, 2, 0, 0, false}, {2, 4, 0, 1, true},  {2, 6, 1, 2, false},
      {2, 8, 1, 0, false}, {2, 10, 2, 0, true}, {2, 12, 7, 1, true},
  };
  for (const Case& c : cases) {
    world.SetCellState(c.row, c.col, c.state);
    for (int i = 0; i < c.participants; ++i) world.Cell(c.row, c.col).Add(someone);
  }
  TXWorldViewer* viewer = WorldViewer();
  viewer->SetVisible(true);
  const std::vector<uint8_t> px = Frame();
  for (const Case& c : cases) {
    SCOPED_TRACE("cell " + std::to_string(c.row) + ", " + std::to_string(c.col));
    EXPECT_EQ(TXWorldViewer::IsShaded(c.state, c.participants), c.shaded);
    // A cell is 8 pixels; its middle.
    const auto [r, g, b] = At(px, 8 * c.col + 4, 8 * c.row + 4);
    EXPECT_EQ(Grey(r, g, b), c.shaded) << r << " " << g << " " << b;
  }
  EXPECT_EQ(viewer->LastShaded(), 3);
  EXPECT_EQ(BoxOf(px, Grey).count, 3 * 8 * 8) << "one half-unit quad per shaded cell";

  // State 0 is shaded only while someone stands there.
  world.Cell(2, 4).Remove(someone);
  const auto [r, g, b] = At(Frame(), 8 * 4 + 4, 8 * 2 + 4);
  EXPECT_FALSE(Grey(r, g, b));
}

TEST_F(OverlaysGL, AnOverlayWithoutItsLinksDrawsNothingNotEvenItsChildren) {
  map.World().SetCellState(4, 4, 2);
  TXWorldViewer* viewer = WorldViewer();
  auto* child = viewer->CreateChild<TXGraphDebugger>();
  child->LineStarts().AppendXYZ(-3, 0, 3);
  child->LineEnds().AppendXYZ(3, 0, 3);
  const auto red = [](int r, int g, int b) { return r > 200 && g < 50 && b < 50; };
  struct Case {
    const char* name;
    bool visible, terrain, world, map, drawn;
  };
  const Case cases[] = {
      {"everything set", true, true, true, true, true}, {"hidden", false, true, true, true, false},
      {"no terrain", true, false, true, true, false},   {"no world", true, true, false, true, false},
      {"no map", true, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewer->SetVisible(c.visible);
    viewer->Terrain = c.terrain ? &ground : nullptr;
    viewer->World = c.world ? &map.World() : nullptr;
    viewer->Map = c.map ? &map : nullptr;
    // Drawn on its own: its parent would skip it while hidden.
    const std::vector<uint8_t> px = Draw(viewer);
    EXPECT_EQ(BoxOf(px, Grey).count > 0, c.drawn);
    EXPECT_EQ(BoxOf(px, red).count > 0, c.drawn);
  }
  // The map going takes its grid with it.
  viewer->BindMap(&map);
  viewer->UnbindMap(&map);
  EXPECT_EQ(viewer->World, nullptr);
  EXPECT_EQ(viewer->Map, nullptr);
}

TEST_F(OverlaysGL, AFootprintPartlyOffTheMapIsClampedAndOnlyItsCellsAreVisited) {
  TXWorldViewer* viewer = WorldViewer();
  viewer->SetVisible(true);
  map.World().SetCellState(5, 15, 2);  // the map's last column, x in [3.5, 4]
  map.World().SetCellState(6, 0, 2);   // its first, outside the view
  View(-1, 7);                         // x from -1 to 7: half of it off the map
  const std::vector<uint8_t> px = Frame();
  // x = 3.75 is pixel 76 of this view (16 a unit from -1).
  const auto [r, g, b] = At(px, 76, 5 * 8 + 4);
  EXPECT_TRUE(Grey(r, g, b)) << "the edge cell is still drawn";
  // Columns from the cell of x = -1 (6) less one to the last; every row.
  EXPECT_EQ(viewer->LastRange(), (TXCellRange{5, 0, 15, 15}));
  EXPECT_EQ(viewer->LastShaded(), 1);

  // A small footprint in the middle of the map visits its cells and one
  // more on each side.
  View(-0.5f, 0.5f);
  Frame();
  EXPECT_EQ(viewer->LastRange().Col0, 6);
  EXPECT_EQ(viewer->LastRange().Col1, 10);
  EXPECT_EQ(viewer->LastRange().Count(), 5 * 16);
}

TEST_F(OverlaysGL, ThePatternMaskDrawsItsSetCellsAndTheFillRectangleOutline) {
  auto* mask = scene.ObjectRoot().CreateChild<TXPatternMask>();
  mask->SetTerrain(&ground);
  mask->SetVisible(true);
  const auto red = [](int r, int g, int b) { return r > 200 && g < 50 && b < 50; };
  const auto magenta = [](int r, int g, int b) { return r > 200 && g < 50 && b > 200; };
  // Far off the map: no outline in view.
  mask->SetFillRect({50, 0, 50}, {51, 0, 50});

  // No size: nothing at all.
  mask->SetCell(1, 2, 1);
  EXPECT_EQ(BoxOf(Frame(), red).count, 0);

  mask->SetMapSize(8, 8);
  mask->SetCell(1, 2, 1);  // x in [-2, -1], z in [-3, -2]
  Box cell = BoxOf(Frame(), red);
  EXPECT_EQ(cell, (Box{32, 16, 48, 32, 16 * 16}));

  // A one-cell rectangle (its stored z negated) outlines [1, 2] x [2, 3],
  // whichever corner comes first.
  mask->SetFillRect({1.3f, 0, -2.6f}, {1.7f, 0, -2.2f});
  const std::vector<uint8_t> first = Frame();
  const Box outline = BoxOf(first, magenta);
  EXPECT_NEAR(outline.left, 80, 1);
  EXPECT_NEAR(outline.right, 97, 1);
  EXPECT_NEAR(outline.top, 96, 1);
  EXPECT_NEAR(outline.bottom, 113, 1);
  mask->SetFillRect({1.7f, 0, -2.2f}, {1.3f, 0, -2.6f});
  EXPECT_EQ(Frame(), first);

  mask->SetSize(0, 8);
  EXPECT_EQ(BoxOf(Frame(), magenta).count, 0) << "no rows: not even the outline";
}

TEST_F(OverlaysGL, OverlaysAddTheirLightAndLeaveTheStateAsTheyFoundIt) {
  // A red mask cell over a grey world cell adds up to (255, 76, 76).
  map.World().SetCellState(2, 4, 2);  // x in [-2, -1.5], z in [-3, -2.5]
  WorldViewer()->SetVisible(true);
  auto* mask = scene.ObjectRoot().CreateChild<TXPatternMask>();
  mask->SetTerrain(&ground);
  mask->SetVisible(true);
  mask->SetMapSize(8, 8);
  mask->SetCell(1, 2, 1);
  mask->SetFillRect({50, 0, 50}, {50, 0, 50});

  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_BLEND);
  ctx.StateCache->BoundTextures.fill(0);
  const std::vector<uint8_t> px = Frame();
  const auto [r, g, b] = Over(px, -1.75f, -2.75f);
  EXPECT_GT(r, 245);
  EXPECT_NEAR(g, 76, 3);
  EXPECT_NEAR(b, 76, 3);
  const auto [r2, g2, b2] = Over(px, -1.25f, -2.75f);
  EXPECT_GT(r2, 245);
  EXPECT_LT(g2, 10);

  GLint source = 0, destination = 0;
  glGetIntegerv(GL_BLEND_SRC, &source);
  glGetIntegerv(GL_BLEND_DST, &destination);
  EXPECT_EQ(source, GL_SRC_ALPHA);
  EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  for (GLuint texture : ctx.StateCache->BoundTextures)
    EXPECT_EQ(texture, TKRTStateCache::UnknownTexture) << "the cache forgot what it knew";
}

TEST_F(OverlaysGL, EnabledAIRegionsAreFlatQuadsAtTheHeightUnderTheirCentre) {
  TXSpacePartition partition;
  partition.SetGeometry(8, 8, 2, 2);  // 4 x 4 sectors of 2 units
  TXAIRegionManager manager;
  manager.SetSpacePartition(&partition);
  TXAIRegions& regions = manager.AIRegions();
  TXAIRegion* shown = regions.Add();
  shown->SetBounds(-3, -3, 1, -1);  // sectors 0..2 along x, 0..1 along z
  shown->Enabled = true;
  TXAIRegion* hidden = regions.Add();
  hidden->SetBounds(-3, 2.5f, 3, 3);
  auto* viewer = scene.ObjectRoot().CreateChild<TXAIRegionViewer>();
  viewer->SetTerrain(&ground);
  viewer->AIRegions = &regions;
  viewer->SetVisible(true);

  TVec3f corners[4];
  ASSERT_TRUE(viewer->RegionQuad(0, corners));
  EXPECT_FALSE(viewer->RegionQuad(1, corners)) << "disabled";
  ASSERT_TRUE(viewer->RegionQuad(0, corners));
  // The centre of sectors 0..2 by 0..1 is (-1, -2); the ground there (the
  // query takes -z) plus the offset.
  const float h = ground.GetHeightAt(-1, 2) + viewer->Offset;
  const TVec3f expected[4] = {{-3, h, -3}, {3, h, -3}, {3, h, 1}, {-3, h, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(corners[i].x, expected[i].x);
    EXPECT_FLOAT_EQ(corners[i].y, expected[i].y) << "every corner at the centre's height";
    EXPECT_FLOAT_EQ(corners[i].z, expected[i].z);
  }
  const auto blue = [](int r, int g, int b) { return r < 10 && g < 10 && b > 60 && b < 90; };
  const Box quad = BoxOf(Frame(), blue);
  EXPECT_EQ(quad, (Box{16, 16, 112, 80, 96 * 64})) << "the enabled region only";
  viewer->AIRegions = nullptr;
  EXPECT_EQ(BoxOf(Frame(), blue).count, 0);
  viewer->SetVisible(false);  // before the regions it no longer points at go
}

TEST_F(OverlaysGL, TheGraphDebuggerDrawsRedSegmentsAndYellowCrosses) {
  auto* graph = scene.ObjectRoot().CreateChild<TXGraphDebugger>();
  graph->LineStarts().AppendXYZ(-3, 0, -3);
  graph->LineEnds().AppendXYZ(3, 0, -3);
  graph->LineStarts().AppendXYZ(-3, 0, 0);  // no end: not drawn
  graph->Points().AppendXYZ(2, 0, 2);
  const std::vector<uint8_t> px = Frame();
  const Box red = BoxOf(px, [](int r, int g, int b) { return r > 200 && g < 50 && b < 50; });
  EXPECT_NEAR(red.left, 16, 1);
  EXPECT_NEAR(red.right, 112, 1);
  EXPECT_NEAR(red.top, 16, 1);
  EXPECT_LE(red.bottom - red.top, 2) << "one segment";
  // The cross: 0.2 long along x (z runs into the screen; y is the view's
  // depth and shows as a dot).
  const Box yellow = BoxOf(px, [](int r, int g, int b) { return r > 200 && g > 200 && b < 50; });
  EXPECT_NEAR(yellow.left, 94, 1);
  EXPECT_NEAR(yellow.right, 98, 1);
  EXPECT_NEAR(yellow.top, 94, 1);
  EXPECT_NEAR(yellow.bottom, 98, 1);
  graph->Clear();
  EXPECT_EQ(BoxOf(Frame(), [](int r, int, int) { return r > 200; }).count, 0);
}

}  // namespace engine::test
