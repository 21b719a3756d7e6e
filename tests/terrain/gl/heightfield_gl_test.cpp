// The height field's sector builds in a real GL context (Mesa, offscreen):
// compiled lists per material and the coarse list, rebuilds only where an
// edit reached, the cells drawn where they lie, and the sample game
// folder's ground libraries built over its terrain grid with a cliff block
// shown through a proxy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <vector>

#include "../../support/ortho_fixture.h"
#include "base/files/fileio.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "mesh/basemesh.h"
#include "mesh/modelformats.h"
#include "render/context/opengl.h"
#include "render/materials/materiallibrary.h"
#include "render/renderstats.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

// A 64 x 64 grid of type 0 with an 8 x 8 patch of type 1 at rows 4..11,
// columns 40..47; type 0 a one-texture block, type 1 a two-texture block.
struct FieldGround {
  // Declared first and so destroyed last: the blocks, the set and the field that refer to it are
  // gone by then.
  TKRTMaterialLibrary materials;
  TXTileBlock single, twoTextures, null;
  TXTerrainSet set;
  TXTerrainData data;
  TXHeightField field;

  // The blocks refer to materials by position, so the order of the AddItem calls matters: 0 is
  // Plain, 1 is Blended, 2 is Mask.
  FieldGround() {
    materials.Materials().AddItem()->SetName("Plain");
    materials.Materials().AddItem()->SetName("Blended");
    materials.Materials().AddItem()->SetName("Mask");
    // Names the same mask that twoTextures reaches through AlphaLibMatIndex 2; the two references
    // have to stay in step.
    materials.Materials().GetItems(1)->SetTexture2Name("Mask");
    single.TileScheme = TXTileScheme::tsSingle;
    single.TileType = TXTileType::ttUsual;
    single.LibMatIndex = 0;
    twoTextures.TileScheme = TXTileScheme::tsDouble;
    twoTextures.LibMatIndex = 1;
    twoTextures.AlphaLibMatIndex = 2;
    single.MaterialLibrary = twoTextures.MaterialLibrary = &materials;
    set.NULLTileBlock = &null;
    // The order of these two calls gives the blocks their type numbers, which SetTileCell uses
    // below.
    set.AddBlock(&single, nullptr);
    set.AddBlock(&twoTextures, nullptr);
    data.SetSize(64, 64);
    // All four entries of a patch cell are 1, so no cell mixes two types, and the tests can count
    // exactly one quad per cell.
    for (int32_t row = 4; row < 12; ++row)
      for (int32_t col = 40; col < 48; ++col) data.SetTileCell(row, col, {{1, 1, 1, 1}, 0});
    field.SetTerrainData(&data);
    field.SetTerrainSet(&set);
  }
  ~FieldGround() { field.SetTerrainData(nullptr); }
  // Asks for a fixed 4 x 4 sectors, 16 cells to a side on the 64 x 64 grid, whatever the present
  // size. After a resize to 32 x 32 or 0 x 0 some of these indices have no sector, and the tests
  // expect such calls to build nothing.
  void BuildAll() {
    for (int32_t i = 0; i < 4; ++i)
      for (int32_t j = 0; j < 4; ++j) field.RebuildSector(i, j);
  }
  // Unlike BuildAll, this follows the field's present sector counts, because it dereferences every
  // sector it asks for.
  int32_t DirtyCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < field.SectorRows(); ++i)
      for (int32_t j = 0; j < field.SectorCols(); ++j) n += field.Sector(i, j)->Dirty;
    return n;
  }
};

class HeightFieldGL : public GLTest {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs without multitexture,
  // which the sector builds need.
  void SetUp() override {
    MakeContext(64, 64);
    ASSERT_TRUE(GLCaps.ARB_multitexture);
  }
};

}  // namespace

TEST_F(HeightFieldGL, BuildsEverySectorOnceAndAgainOnlyWhereAnEditReached) {
  FieldGround g;
  EXPECT_EQ(g.field.MaterialLibrary(), &g.materials);
  g.BuildAll();
  EXPECT_EQ(g.field.SectorsBuilt, 16);
  EXPECT_EQ(g.DirtyCount(), 0);
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j) {
      const TXHeightFieldSector* s = g.field.Sector(i, j);
      ASSERT_FALSE(s->FaceGroups.empty());
      int32_t quads = 0;
      for (const auto& group : s->FaceGroups) {
        ASSERT_NE(group->List, nullptr);
        EXPECT_TRUE(glIsList(group->List->Name()));
        // Summed over the sector's materials, this must reach 16 x 16 = 256, so a cell that is
        // missing or drawn in two layers shows up.
        quads += group->QuadCount;
      }
      // Every cell has one type: one layer each.
      EXPECT_EQ(quads, 256);
      EXPECT_EQ(s->TriangleCount, 2 * quads);
      ASSERT_NE(s->CoarseList, nullptr);
      EXPECT_TRUE(glIsList(s->CoarseList->Name()));
      // 272 vertices; a side of 16 cells has 17 grid points.
      EXPECT_EQ(s->CoarseVertexCount, 8 * 2 * 17);
    }
  // The patch lies in sector (0, 2): two materials there, the higher first.
  const TXHeightFieldSector* patch = g.field.Sector(0, 2);
  // Row 4 / 16 gives sector row 0 and column 40 / 16 gives sector column 2. The patch ends at
  // column 47, the sector's last, so it spills into no neighbour.
  ASSERT_EQ(patch->FaceGroups.size(), 2u);
  EXPECT_EQ(patch->FaceGroups[0]->MaterialIndex, 1);
  EXPECT_EQ(patch->FaceGroups[0]->QuadCount, 64);
  EXPECT_EQ(patch->FaceGroups[1]->QuadCount, 256 - 64);

  g.BuildAll();  // clean sectors are left alone
  EXPECT_EQ(g.field.SectorsBuilt, 16);

  g.data.RaiseHeights(-15, 18, 1, 3, true);
  // The number is measured, not fixed, and then reused below. One local edit may touch at most the
  // four sectors that meet at a grid corner.
  const int32_t dirty = g.DirtyCount();
  EXPECT_GT(dirty, 0);
  EXPECT_LE(dirty, 4);
  g.BuildAll();
  // The counter runs on from the first build, so it must grow by exactly the dirty sectors and by
  // no clean one.
  EXPECT_EQ(g.field.SectorsBuilt, 16 + dirty);
  EXPECT_EQ(g.DirtyCount(), 0);
}

TEST_F(HeightFieldGL, NothingIsBuiltWithoutATerrainSetCellsOrMultitexture) {
  {
    TXTerrainData data;
    data.SetSize(32, 32);
    TXHeightField field;  // no terrain set: no material library
    field.SetTerrainData(&data);
    field.RebuildSector(0, 0);
    EXPECT_EQ(field.SectorsBuilt, 0);
    field.SetTerrainData(nullptr);
  }
  FieldGround g;
  // The resize goes through the data while the field is attached, and the field must follow it: no
  // sector rows remain.
  g.data.SetSize(0, 0);
  g.BuildAll();
  EXPECT_EQ(g.field.SectorsBuilt, 0);
  EXPECT_EQ(g.field.SectorRows(), 0);
  g.data.SetSize(32, 32);
  // GLCaps is shared by all tests, so the flag is put back right after the build and before
  // anything is checked.
  GLCaps.ARB_multitexture = false;
  g.BuildAll();
  GLCaps.ARB_multitexture = true;
  EXPECT_EQ(g.field.SectorsBuilt, 0);
  // The refused build must have left the sectors dirty: the same call now builds the 2 x 2 sectors
  // of the 32 x 32 grid.
  g.BuildAll();
  EXPECT_EQ(g.field.SectorsBuilt, 4);
}

TEST_F(HeightFieldGL, EveryCellIsDrawnWhereItLiesFacingUp) {
  FieldGround g;
  g.BuildAll();
  // Straight down on the mesh plane, one pixel per cell; back faces culled.
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // 64 units across 64 pixels, so each pixel centre falls in the middle of a cell, away from
  // shared edges.
  glOrtho(-32, 32, -32, 32, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  // With no depth test the later pass wins, so a green quad outside the patch would cover the red
  // and be counted as wrong.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  // A quad wound the wrong way is culled and leaves the black background, which counts as neither
  // red nor green.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Material 0 red, then material 1 green over it.
  for (int32_t material : {0, 1}) {
    glColor3f(material == 0 ? 1.0f : 0.0f, material == 1 ? 1.0f : 0.0f, 0);
    for (int32_t i = 0; i < 4; ++i)
      for (int32_t j = 0; j < 4; ++j)
        for (const auto& group : g.field.Sector(i, j)->FaceGroups)
          if (group->MaterialIndex == material) glCallList(group->List->Name());
  }
  glFinish();
  std::vector<uint8_t> px(64 * 64 * 4);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glDisable(GL_CULL_FACE);
  // Pixel (x, y) shows mesh point (x - 32 + 0.5, y - 32 + 0.5): cell row
  // x, column 63 - y. The patch (rows 4..11, columns 40..47) is green,
  // everything else red.
  int32_t wrong = 0;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const uint8_t* p = &px[size_t((y * 64 + x) * 4)];
      // glReadPixels returns the bottom row first, and columns run against y: pixel (4, 23) is row
      // 4, column 40, a corner of the patch.
      const int32_t row = x, col = 63 - y;
      const bool patch = row >= 4 && row < 12 && col >= 40 && col < 48;
      const bool green = p[1] > 200 && p[0]<50, red = p[0]> 200 && p[1] < 50;
      if (patch ? !green : !red) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(HeightFieldGL, TheSampleGroundBuildsWithItsCliffSet) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir((ENGINE_SOURCE_DIR + "/samples").c_str()), 0);
  // Has to come before any cliff block loads its mesh from a model file.
  RegisterModelFileFormats();
  {
    // The libraries are declared in the order they are needed: terrain sets look up tile blocks
    // and cliff sets, and seasons look up terrain sets, so each is linked before its own file is
    // loaded.
    TXTileBlockLibrary tiles;
    tiles.TileBlocksLibMatFileName = "data\\terrain\\tilematerials.txt";
    tiles.LoadFromFile("data\\terrain\\tileblocks.txt");
    ASSERT_EQ(tiles.Count(), 4);
    EXPECT_EQ(tiles.FindTileBlock("Grass")->TileScheme, TXTileScheme::tsDouble);
    EXPECT_EQ(tiles.FindTileBlock("Rock")->TileScheme, TXTileScheme::tsSingle);
    TXCliffBlockSetLibrary cliffs;
    cliffs.LoadMaterials("data\\terrain\\cliffmaterials.txt");
    cliffs.LoadFromFile("data\\terrain\\cliffsets.txt");
    ASSERT_EQ(cliffs.Count(), 1);
    TXTerrainSetLibrary sets;
    sets.SetTileBlockLibrary(&tiles);
    sets.SetCliffBlockSetLibrary(&cliffs);
    sets.LoadFromFile("data\\terrain\\terrainsets.txt");
    TXSeasonSetLibrary seasons;
    seasons.SetTerrainSetLibrary(&sets);
    seasons.LoadFromFile("data\\tiles\\seasonsets.txt");
    cliffs.SeasonSetLibrary = &seasons;
    TXSeasonSet* temperate = seasons.FindSet("Temperate");
    TXTerrainSet* meadow = sets.FindSet("Meadow");
    EXPECT_EQ(temperate->GetTerrainSet(TXSeasonType::stSummer), meadow);
    EXPECT_EQ(temperate->GetTerrainSet(TXSeasonType::stWinter), sets.FindSet("Dunes"));

    // The tile materials in the order the meadow draws them.
    TKRTMaterialLibrary* materials = tiles.FindTileBlock("Grass")->MaterialLibrary;
    // Must run before the field is built, since face groups record materials by their index in
    // this library.
    BuildSetMaterials(materials, meadow, &tiles);
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) names.push_back(materials->Materials().GetItems(i)->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"GrassMask", "Grass", "Rock", "Mud", "Path"}));
    // Index 0 is GrassMask in the new order, so Mud's mask index has to agree with the list above.
    EXPECT_EQ(tiles.FindTileBlock("Mud")->AlphaLibMatIndex, 0);

    // The cliff set loads with the meadow's first slot.
    TXCliffBlockSet* stone = meadow->GetCliffBlockSet(0);
    ASSERT_EQ(stone, cliffs.FindSet("Stone"));
    EXPECT_TRUE(stone->Loaded());
    TXCliffBlock* aabb = stone->GetBaseBlock(KindIndexOf("AABB"), 0);
    ASSERT_NE(aabb->Mesh(), nullptr);
    EXPECT_EQ(aabb->Mesh()->GetMeshObjects().CountTriangles(), 18);
    EXPECT_EQ(aabb->LibMatName(), "CliffStone");
    EXPECT_NE(aabb->Mesh()->Material().MaterialLibrary()->FindLibMaterial("CliffStone"), nullptr);

    // The sample grid: 16 sectors, drawn with the meadow's four blocks.
    TXTerrainData data;
    std::unique_ptr<TStream> stream = CreateFileStream("data\\terrain\\sample.terrain", fmOpenRead);
    ASSERT_NE(stream, nullptr);
    data.LoadFromStream(*stream);
    TXHeightField field;
    field.SetTerrainData(&data);
    field.SetTerrainSet(meadow);
    EXPECT_EQ(field.MaterialLibrary(), materials);
    for (int32_t i = 0; i < 4; ++i)
      for (int32_t j = 0; j < 4; ++j) field.RebuildSector(i, j);
    EXPECT_EQ(field.SectorsBuilt, 16);
    std::set<int32_t> used;
    for (int32_t i = 0; i < 4; ++i)
      for (int32_t j = 0; j < 4; ++j)
        for (const auto& group : field.Sector(i, j)->FaceGroups) used.insert(group->MaterialIndex);
    // Index 0 is missing because GrassMask serves only as a mask and gets no face group of its
    // own.
    EXPECT_EQ(used, (std::set<int32_t>{1, 2, 3, 4}));
    field.SetTerrainData(nullptr);

    // A fitted block shown through a proxy counts its triangles and one
    // draw call.
    TXCliffBlock* fitted = stone->GetBlock("AABB", 0, {0, 0.5f, 0, 0.5f});
    ASSERT_NE(fitted, nullptr);
    TKRTScene scene;
    TKRTSceneBuffer buffer;
    // No viewer renders here, so the context is filled in by hand. Sorting and culling are off so
    // that the proxy is neither deferred nor skipped.
    TRenderContextInfo ctx;
    ctx.Scene = &scene;
    ctx.Buffer = &buffer;
    ctx.StateCache = &buffer.StateCache;
    ctx.ViewportWidth = ctx.ViewportHeight = 64;
    ctx.ObjectsSorting = TKRTObjectsSorting::osNone;
    ctx.VisibilityCulling = TKRTVisibilityCulling::vcNone;
    scene.CurrentBuffer = &buffer;
    auto* proxy = scene.ObjectRoot().CreateChild<TXCliffProxy>();
    proxy->SetMasterObject(fitted);
    RenderStatistics().Reset();
    proxy->RenderContent(ctx, true, true);
    // The same 18 triangles as the base block: fitting it to the corner heights must not change
    // the count.
    EXPECT_EQ(RenderStatistics().Triangles, 18);
    EXPECT_EQ(RenderStatistics().DrawCalls, 1);
    // The scene outlives this line, so the proxy lets go of the fitted block before the built
    // blocks are cleared.
    proxy->SetMasterObject(nullptr);
    cliffs.ClearBuiltBlocks();
  }
  // The folder is restored only after the libraries, which use paths relative to it, have been
  // destroyed.
  EXPECT_EQ(chdir(previous), 0);
}
