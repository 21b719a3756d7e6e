// The terrain's cliff and water proxies in real frames (Mesa's software
// renderer, offscreen): a 16 x 16 map whose cliff set draws every block as
// a red unit square over its cell, painted with a plateau one level up and given a water
// cell, seen from straight above through the space partition's passes. The
// ground itself is not drawn: what shows is what the proxies draw.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "../grid/ground_fixture.h"
#include "content/tiles/tiles.h"
#include "render/context/opengl.h"
#include "render/materials/materiallibrary.h"
#include "render/renderpools.h"
#include "render/renderstats.h"
#include "render/shaderlod.h"
#include "render/shaders/watershader.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"
#include "terrain/water/water.h"

using namespace engine;
using namespace engine::test;

namespace {

constexpr int kSize = 128;
using Rgb = std::array<int, 3>;
const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kWhite{255, 255, 255};

// A 2 x 2 red picture.
std::string RedTga() {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = 2, out[14] = 2;
  out[16] = 32, out[17] = 8;
  for (int i = 0; i < 4; ++i) out += std::string{'\0', '\0', char(255), char(255)};
  return out;
}

// The cliff set file: one variant of every level kind that shows a cliff,
// each the unit square (height axis x) in the red material.
std::string CliffSetFile() {
  std::string text = "section.begin\n   SetName = Red\n   SummerLibMatName = Red\n";
  for (int32_t k = 0; k < CliffLevelKindCount; ++k) {
    if (DefaultVariantCount(k) == 0) continue;
    const std::string code = KindCode(k);
    text += "   " + code + "Count = 1\n   " + code + " : struct.begin\n      0 : struct.begin\n";
    text += "         Path = data\\cliff.obj\n      struct.end\n   struct.end\n";
  }
  return text + "section.end\n";
}

class TerrainProxiesGL : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write("data\\red.tga", RedTga());
    // Drawn through a proxy, a block's model y runs along -Z from the
    // proxy and its z along +X: this square covers the proxy's cell. Both
    // sides face up, so that the winding does not matter.
    folder.Write("data\\cliff.obj", "v 0 -1 0\nv 0 0 0\nv 0 0 1\nv 0 -1 1\nf 1 2 3\nf 1 3 4\nf 3 2 1\nf 4 3 1\n");
    folder.Write("data\\cliffmaterials.txt",
                 "section.begin\n   Material : struct.begin\n      Name = Red\n      Tag = 45\n"
                 "      Texture.Image = data\\red.tga\n      Texture.TextureMode = tmReplace\n"
                 "   struct.end\nsection.end\n");
    folder.Write("data\\cliffsets.txt", CliffSetFile());
    cliffs.LoadMaterials("data\\cliffmaterials.txt");
    cliffs.LoadFromFile("data\\cliffsets.txt");
    ASSERT_EQ(cliffs.Count(), 1);
    set.AddBlock(&tile, cliffs.GetSet(0));

    space = std::make_unique<TXSpacePartition>();
    space->SetGeometry(16, 16, 4, 4);
    space->SetViewQuads(Square(8), Square(8));
    space->WaterManager = &water;
    water.Collection().AddItem()->Offset = 0.25f;
    water.SetCurrentWaterIndex(0);
    water.Shader().Active = false;  // the plain white surface
    terrain.BindWorld(nullptr, space.get(), nullptr);
    terrain.WaterManager = &water;
    terrain.SetTerrainSet(&set);
    terrain.SetSize(16, 16);

    camera = scene.CameraRoot().CreateChild<TKRTCamera>();
    camera->SetPosition({0, 40, 0, 1});
    camera->SetDirection({0, -1, 0, 0});
    camera->SetUp({0, 0, -1, 0});
    camera->SetFocalLength(40);
    camera->SetDepthOfView(200);
    auto* driver = scene.ObjectRoot().CreateChild<TKRTDirectOpenGL>();
    driver->IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
    driver->OnRender = [this](TObject*, TRenderContextInfo& ctx) {
      SpaceFrameStatistics().StartFrame();
      RenderStatistics().Reset();
      space->RenderObject(ctx);
    };
    viewer.SetWidth(kSize);
    viewer.SetHeight(kSize);
    viewer.Buffer().SetBackgroundColor(0);
    viewer.Buffer().SetLighting(false);
    viewer.SetCamera(camera);
    viewer.EnsureContext();
  }
  void TearDown() override {
    terrain.BindWorld(nullptr, nullptr, nullptr);
    space.reset();
  }
  static TQuadCorners Square(float h) { return {TVec3f{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}}; }
  void Frame() {
    viewer.Render();
    shot = viewer.Buffer().CreateSnapshot();
  }
  // The last frame's colour over the centre of cell (row, col) at height y.
  Rgb CellPixel(int32_t row, int32_t col, float y) const {
    const TVec3f s = viewer.Buffer().WorldToScreen(TVec3f{float(row - 8) + 0.5f, y, float(col - 8) + 0.5f});
    const int px = int(s.x), py = int(s.y);
    EXPECT_TRUE(px >= 0 && px < kSize && py >= 0 && py < kSize) << px << ", " << py;
    if (px < 0 || px >= kSize || py < 0 || py >= kSize) return kBlack;
    const uint8_t* p = shot->Data() + (size_t(py) * kSize + size_t(px)) * 4;
    return {p[0], p[1], p[2]};
  }
  // The cells that show red, and those that should: where the levels differ.
  int32_t WrongCells() {
    int32_t wrong = 0;
    TXTerrainData& data = *terrain.TerrainData();
    for (int32_t row = 0; row < 16; ++row)
      for (int32_t col = 0; col < 16; ++col) {
        const TXTerrainCliffCell cell = data.GetCliffCell(row, col);
        const bool red = CellPixel(row, col, float(cell.MinLevel())) == kRed;
        if (red == cell.IsFlat()) {
          ADD_FAILURE() << "cell " << row << ", " << col << (red ? " shows a cliff" : " shows none");
          ++wrong;
        }
      }
    return wrong;
  }

  GameFolder folder;
  TXCliffBlockSetLibrary cliffs;
  TXTileBlock tile;
  TXTerrainSet set;
  TXWaterManager water;
  std::unique_ptr<TXSpacePartition> space;
  TXTerrain terrain;
  TKRTScene scene;
  TKRTCamera* camera = nullptr;
  TKRTMemoryViewer viewer;
  std::unique_ptr<TKRTBitmap32> shot;
};

}  // namespace

TEST_F(TerrainProxiesGL, APlateauShowsItsCliffsRoundItsEdgeOnly) {
  terrain.UpdateTerrain();
  Frame();
  EXPECT_EQ(WrongCells(), 0);  // the flat map shows nothing
  EXPECT_EQ(space->GetChildCount(), 0);

  TXTerrainBrushParams brush;
  InitTerrainBrushParams(brush);
  brush.CliffBrush = 0;
  brush.CliffApply = 3;
  brush.Level = 1;
  brush.Size = 2;
  terrain.PaintTerrain(brush, true, 0.25f, -0.25f);
  ASSERT_EQ(terrain.GetQuarterLevel(16, 16), 1);
  Frame();
  EXPECT_EQ(WrongCells(), 0);

  // Every cliff proxy sits in the one shader-LOD pool of the red material,
  // whose Tag took the cliffs' distance.
  int32_t proxies = 0;
  for (int32_t i = 0; i < space->GetChildCount(); ++i) {
    auto* proxy = dynamic_cast<TXCliffProxy*>(space->GetChild(i));
    if (!proxy) continue;
    ++proxies;
    TXSpaceChild* child = TXSpaceChild::Of(proxy);
    ASSERT_NE(child->RSLODPool, nullptr);
    EXPECT_EQ(child->RSLODPool->ShaderLODList(), &terrain.CliffLODs());
    ASSERT_NE(child->RSLODPool->Material(), nullptr);
    EXPECT_EQ(child->RSLODPool->Material()->Name(), "Red");
  }
  EXPECT_GT(proxies, 8);
  EXPECT_EQ(space->RSLPoolCollection.LODListCount(), 1);
  EXPECT_EQ(terrain.CliffLODs().MaxDist.Value, 45);
  EXPECT_EQ(RenderStatistics().Triangles, 4 * proxies);
}

TEST_F(TerrainProxiesGL, AWaterCellDrawsItsSurface) {
  TXTerrainData& data = *terrain.TerrainData();
  TXTerrainCliffCell cell = data.GetCliffCell(3, 12);
  cell.WaterType = 0;
  cell.WaterLevel = 1;
  data.SetCliffCell(3, 12, cell);
  terrain.UpdateTerrain();
  Frame();
  EXPECT_EQ(CellPixel(3, 12, 1.25f), kWhite);
  EXPECT_EQ(CellPixel(4, 12, 0), kBlack);
  EXPECT_EQ(CellPixel(3, 11, 0), kBlack);
  EXPECT_EQ(SpaceFrameStatistics().WaterCells, 1);
}
