// The ring's drawing data without GL: the tile layers of a patch cell, the
// transition strips between the side patches and the map's edge, and the
// horizon's distance and extents.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../terrainobject_fixture.h"
#include "content/tiles/tiles.h"
#include "terrain/borders/borderpatchtexture.h"
#include "terrain/borders/horizon.h"
#include "terrain/grid/terrainsets.h"

using namespace engine;
using namespace engine::test;

namespace {

// Slots 0..2 of the set: type 0 is nothing, types 1 and 3 one-texture
// blocks (256 x 256 atlases of 64-pixel tiles), type 2 a two-texture block.
struct Blocks {
  TXTileBlock null, single, doubled, single3;
  TXTerrainSet set;
  Blocks() {
    single.TileScheme = single3.TileScheme = TXTileScheme::tsSingle;
    single.TileType = single3.TileType = TXTileType::ttUsual;
    single.XOffset = single3.XOffset = 1.0f / 512;
    single.YOffset = single3.YOffset = 1.0f / 256;
    single.LibMatIndex = 5;
    single3.LibMatIndex = 7;
    doubled.TileScheme = TXTileScheme::tsDouble;
    doubled.LibMatIndex = 6;
    set.NULLTileBlock = &null;
    null.TileScheme = TXTileScheme::tsTriple;  // a scheme that is not drawn
    set.AddBlock(&null, nullptr);
    set.AddBlock(&single, nullptr);
    set.AddBlock(&doubled, nullptr);
    set.AddBlock(&single3, nullptr);
  }
};

bool Near(const TTexPoint& a, TTexPoint b) { return std::abs(a.x - b.x) < 1e-6f && std::abs(a.y - b.y) < 1e-6f; }

// Unit-0 slot 0 of a one-texture layer: the inset top-left corner of the
// 64-pixel tile at atlas index c, v flipped.
TTexPoint SingleCorner0(int32_t c) {
  return {float(c / 4 * 64) / 256 + 1.0f / 512, 1 - (float(c % 4 * 64) / 256 + 1.0f / 256)};
}

}  // namespace

TEST(BorderCellLayers, LayersByQuarterTypesAndBlockSchemes) {
  Blocks b;
  TXTerrainDataLite patch;
  patch.SetSize(16, 16);
  struct Case {
    TXTerrainCell cell;
    std::vector<int32_t> materials;
    int32_t tile;  // atlas index of the last one-texture layer
  } cases[] = {
      {{{1, 1, 1, 1}, 4}, {5}, 0},      // one type, even variant: full tile 0
      {{{1, 1, 1, 1}, 7}, {5}, 15},     // odd variant: full tile 15
      {{{3, 1, 3, 1}, 2}, {5, 7}, 3},   // type 1 full, then type 3 with mask 12 (tile 3)
      {{{1, 3, 3, 3}, 2}, {5, 7}, 13},  // type 3 with mask 7
      {{{0, 0, 0, 0}, 0}, {}, 0},       // a scheme that is not drawn
  };
  for (const Case& c : cases) {
    patch.SetTileCell(3, 4, c.cell);
    TXBorderCellLayers layers;
    const int32_t count = ComputeBorderCellLayers(&b.set, patch, 3, 4, layers);
    ASSERT_EQ(count, int32_t(c.materials.size())) << int(c.cell.Types[0]);
    for (int32_t n = 0; n < count; ++n) {
      EXPECT_EQ(layers[size_t(n)].Material, c.materials[size_t(n)]);
      EXPECT_FALSE(layers[size_t(n)].HasUnit1);
    }
    if (count == 0) continue;
    EXPECT_TRUE(Near(layers[0].Unit0[0], SingleCorner0(c.materials.size() == 1 ? c.tile : 0)));
    EXPECT_TRUE(Near(layers[size_t(count - 1)].Unit0[0], SingleCorner0(c.tile)));
  }
  TXBorderCellLayers layers;
  EXPECT_EQ(ComputeBorderCellLayers(&b.set, patch, 16, 0, layers), 0);  // outside
  EXPECT_EQ(ComputeBorderCellLayers(nullptr, patch, 3, 4, layers), 0);
}

TEST(BorderCellLayers, TwoTextureBlocksRepeatEveryEightCellsMirroredWithTheirMask) {
  Blocks b;
  TXTerrainDataLite patch;
  patch.SetSize(24, 24);
  patch.FillTiles(2);
  auto unit0 = [&](int32_t row, int32_t col) {
    TXBorderCellLayers layers;
    EXPECT_EQ(ComputeBorderCellLayers(&b.set, patch, row, col, layers), 1);
    EXPECT_TRUE(layers[0].HasUnit1);
    return layers[0].Unit0;
  };
  const auto base = unit0(2, 5);
  for (auto [row, col] : {std::pair{10, 5}, {2, 13}, {18, 21}})
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(Near(unit0(row, col)[size_t(k)], base[size_t(k)]));
  EXPECT_FALSE(Near(unit0(3, 5)[3], base[3]));
  // Mirrored: corner 0 of tile (row 2, col 5) is slot 3.
  EXPECT_TRUE(Near(base[3], {128.0f / 512 + 1.0f / 256, 320.0f / 512 + 1.0f / 256}));

  // Over a one-texture type the two-texture type draws through the mask
  // of its quarters: corner k of the mask tile goes to slot (k + 2) and 3.
  patch.SetTileCell(2, 5, {{1, 2, 1, 2}, 0});
  TXBorderCellLayers layers;
  ASSERT_EQ(ComputeBorderCellLayers(&b.set, patch, 2, 5, layers), 2);
  EXPECT_EQ(layers[1].Material, 6);
  const int32_t j = CornerEdgePair(2 + 1, 0);
  EXPECT_TRUE(
      Near(layers[1].Unit1[2], {float(j / 4 * 64) / 512 + 1.0f / 256, 1 - (float(j % 4 * 64) / 256 + 1.0f / 256)}));
}

TEST(BorderStrip, SpansTheBandBetweenTheMapEdgeAndTheFirstSampledLine) {
  TerrainWorld world(256, 192, 128, 16);
  FillBumpy(world);
  world.borders.StitchSeams();
  std::vector<TXStripVertex> strip;
  world.borders.BuildTransitionStrip(bpMB, strip);
  ASSERT_EQ(strip.size(), size_t(3 * (256 + 16)));
  // The fine line runs 0.2 inside the map's +Z edge from -128.2 to 128.2;
  // the coarse line lies one step out.
  float minX = 1e9f, maxX = -1e9f;
  for (size_t i = 0; i < strip.size(); i += 3) {
    const TVec3f &a = strip[i].Position, &b = strip[i + 1].Position, &c = strip[i + 2].Position;
    EXPECT_GT((b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z), 0) << "faces up";
    for (const TVec3f* v : {&a, &b, &c}) {
      EXPECT_TRUE(std::abs(v->z - (96 - 0.2f)) < 1e-4f || std::abs(v->z - (96 + 16)) < 1e-4f) << v->z;
      if (std::abs(v->z - (96 - 0.2f)) < 1e-4f) minX = std::min(minX, v->x), maxX = std::max(maxX, v->x);
    }
  }
  EXPECT_NEAR(minX, -128.2f, 1e-4f);
  EXPECT_NEAR(maxX, 128.2f, 1e-4f);
  // Fine vertices stand on the map's edge heights, coarse ones on the
  // patch's first sampled row; every normal is a unit vector.
  for (const TXStripVertex& v : strip) {
    EXPECT_NEAR(std::sqrt(v.Normal.x * v.Normal.x + v.Normal.y * v.Normal.y + v.Normal.z * v.Normal.z), 1, 1e-5f);
    if (v.Position.z > 100) {
      const int32_t col = int32_t(std::lround(v.Position.x + 128));
      EXPECT_FLOAT_EQ(v.Position.y, world.borders.MBData().GetVertexHeight(16, col));
    }
  }
  // The other sides: strips along the map's height for LM and RM.
  for (int32_t p : {bpMT, bpLM, bpRM}) {
    world.borders.BuildTransitionStrip(p, strip);
    const int32_t n = p == bpMT ? 256 : 192;
    EXPECT_EQ(strip.size(), size_t(3 * (n + n / 16))) << p;
  }
  world.borders.BuildTransitionStrip(bpLT, strip);
  EXPECT_TRUE(strip.empty());
}

TEST(BorderStrip, AWidthNotAMultipleOfTheStepEndsAtTheMapCorner) {
  TerrainWorld world(250, 64, 128, 16);
  FillBumpy(world);
  std::vector<TXStripVertex> strip;
  world.borders.BuildTransitionStrip(bpMB, strip);
  EXPECT_EQ(strip.size(), size_t(3 * (250 + 16)));
  float fineMax = -1e9f, coarseMax = -1e9f, coarseMaxHeight = -1;
  for (const TXStripVertex& v : strip) {
    if (v.Position.z < 40)
      fineMax = std::max(fineMax, v.Position.x);
    else if (v.Position.x > coarseMax)
      coarseMax = v.Position.x, coarseMaxHeight = v.Position.y;
  }
  EXPECT_NEAR(fineMax, 125.2f, 1e-4f);
  // The last coarse index lies beyond the patch and reads height 0.
  EXPECT_NEAR(coarseMax, 256 - 125, 1e-4f);
  EXPECT_EQ(coarseMaxHeight, 0);
}

TEST(Horizon, DistanceAndExtentsFollowTheMapAndItsBorders) {
  TXHorizonRender horizon;
  TXTerrain terrain;
  terrain.BindWorld(nullptr, nullptr, &horizon.Borders());
  terrain.SetSize(256, 256);
  horizon.Borders().SetGeometry(128, 16);
  EXPECT_NEAR(horizon.GetHorizonDistance(), 724.0773f, 1e-3f);
  EXPECT_EQ(horizon.GetHorizonExtentX(), 256 + 256);
  EXPECT_EQ(horizon.BorderReach(), 0) << "disabled";
  horizon.Enabled = true;
  EXPECT_EQ(horizon.BorderReach(), 128);
  horizon.Borders().SetEnabled(false);
  EXPECT_EQ(horizon.GetHorizonExtentX(), 256);
  EXPECT_EQ(horizon.GetHorizonExtentZ(), 256);
  EXPECT_EQ(horizon.BorderReach(), 0);
  EXPECT_EQ(horizon.TerrainExtent(), 256);
  // The children in drawing order, the borders third.
  ASSERT_EQ(horizon.GetChildCount(), 5);
  EXPECT_EQ(horizon.GetChild(2), &horizon.Borders());
  EXPECT_EQ(horizon.TerrainBorders(), &horizon.Borders());
  terrain.BindWorld(nullptr, nullptr, nullptr);
}
