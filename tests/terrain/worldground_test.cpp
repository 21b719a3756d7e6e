// The world grid's cell states from the sample terrain through its height
// field, with the sample's tile blocks and collision tags: cliffs steeper
// than 35 degrees are walls of tag 2, the pond's mud bottom is tag 4.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../support/temp_folder.h"
#include "base/classes/classes.h"
#include "content/properties/collisiontags.h"
#include "content/tiles/tiles.h"
#include "objects/world/world.h"
#include "terrain/grid/terraindata.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/worldground.h"
#include "tests/support/test_paths.h"

namespace engine {
namespace {

const std::string kFolder = std::string(ENGINE_SOURCE_DIR) + "/samples/data/terrain/";

void LoadFile(const std::string& path, const std::function<void(TStream&)>& load) {
  const std::string bytes = test::ReadWholeFile(path);
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(0);
  load(stream);
}

TEST(WorldGround, SampleTerrainGivesWallsAlongTheCliffsAndAMudPond) {
  TXTerrainData data;
  LoadFile(kFolder + "sample.terrain", [&](TStream& s) { data.LoadFromStream(s); });
  TXHeightField field;
  field.SetTerrainData(&data);
  field.CreateSectors();
  TXTileBlockLibrary blocks;
  LoadFile(kFolder + "tileblocks.txt", [&](TStream& s) { blocks.LoadFromStream(&s); });
  TXTileCollisionTagCollection tileTags;
  tileTags.LoadFromFile(kFolder + "tilecollisiontags.txt");
  TXAngleCollisionTagCollection angleTags;
  angleTags.LoadFromFile(kFolder + "anglecollisiontags.txt");

  const TXWorldGround ground = MakeWorldGround(field, &blocks, &tileTags, &angleTags);
  ASSERT_EQ(ground.Rows, 64);
  ASSERT_EQ(ground.Cols, 64);
  TXWorld world(2 * ground.Cols, 2 * ground.Rows);
  world.BuildStatesFromTerrain(&ground);

  // Across the plateau (world X) the cliffs at vertex rows 10 and 14 (up)
  // and 24 and 30 (down) are two-cell walls; the ground between is open.
  std::set<int32_t> walls;
  for (int32_t c = 0; c < world.Width(); ++c)
    if (world.Cell(44, c).State != 0) walls.insert(c);
  EXPECT_EQ(walls, (std::set<int32_t>{18, 19, 26, 27, 48, 49, 60, 61}));
  EXPECT_EQ(world.Cell(44, 18).State, 2);
  // Along world Z the lower step begins at vertex column 56 (Z = -24), in
  // tile cell 7 below it.
  EXPECT_EQ(world.Cell(13, 40).State, 0);
  EXPECT_EQ(world.Cell(14, 40).State, 2);
  EXPECT_EQ(world.Cell(15, 40).State, 2);
  EXPECT_EQ(world.Cell(16, 40).State, 0);

  // The pond around vertex (44, 18): mud inside, a steep rim around it.
  EXPECT_EQ(world.Cell(92, 88).State, 4);
  int32_t c = 88;
  while (c < world.Width() && world.Cell(92, c).State == 4) ++c;
  EXPECT_EQ(world.Cell(92, c).State, 2);

  // Only these states, and every block flag agrees with its cells.
  for (int32_t r = 0; r < world.Height(); ++r)
    for (int32_t col = 0; col < world.Width(); ++col) {
      const int32_t s = world.Cell(r, col).State;
      ASSERT_TRUE(s == 0 || s == 2 || s == 4) << r << ", " << col << ": " << s;
    }
  for (int32_t br = 0; br < world.BlockRows(); ++br)
    for (int32_t bc = 0; bc < world.BlockCols(); ++bc)
      EXPECT_EQ(bool(world.Block(br, bc).Occupied), world.IsBlockOccupied(br, bc));
  EXPECT_TRUE(world.Block(1, 1).Occupied);
  EXPECT_FALSE(world.Block(0, 0).Occupied);

  // Heights sampled a row at a time give the states that heights sampled
  // point by point give.
  TXWorldGround pointwise = ground;
  pointwise.HeightRow = nullptr;
  TXWorld other(2 * ground.Cols, 2 * ground.Rows);
  other.BuildStatesFromTerrain(&pointwise);
  for (int32_t r = 0; r < world.Height(); ++r)
    for (int32_t col = 0; col < world.Width(); ++col)
      ASSERT_EQ(other.Cell(r, col).State, world.Cell(r, col).State) << r << ", " << col;
}

// A row of heights is the heights of its points: from the field's own
// sampler (cliff levels, ramps and the vertex heights of the sample
// terrain), and from a height event set in its place or copied from
// another field.
TEST(WorldGround, ARowOfHeightsIsWhatItsPointsGive) {
  TXTerrainData data;
  LoadFile(kFolder + "sample.terrain", [&](TStream& s) { data.LoadFromStream(s); });
  TXHeightField field, copy;
  field.SetTerrainData(&data);
  field.CreateSectors();
  copy.SetTerrainData(&data);
  const TXWorldGround ground = MakeWorldGround(field, nullptr, nullptr, nullptr);
  const TXWorldGround copied = MakeWorldGround(copy, nullptr, nullptr, nullptr);
  auto expectRows = [](const TXWorldGround& g, const char* what) {
    std::vector<float> row(size_t(g.Rows) + 7);
    std::set<float> seen;
    // Whole and broken y, inside the grid and past its edges, on rows that
    // reach past the grid at both ends.
    for (float y : {-34.0f, -32.0f, -9.0f, -8.5f, 0.0f, 0.25f, 5.0f, 5.75f, 17.0f, 32.0f, 33.5f}) {
      g.HeightRow(y, -(g.Rows / 2) - 3, g.Rows + 7, row.data());
      for (int32_t k = 0; k < g.Rows + 7; ++k) {
        const float expected = g.Height(float(k - g.Rows / 2 - 3), y);
        ASSERT_EQ(std::bit_cast<uint32_t>(row[size_t(k)]), std::bit_cast<uint32_t>(expected)) << what << " " << k;
        seen.insert(expected);
      }
    }
    EXPECT_GT(seen.size(), 3u) << what;
  };
  EXPECT_TRUE(field.SamplesOwnHeights());
  expectRows(ground, "own");
  // Without its sectors the field reads no ramp values.
  TXHeightField bare;
  bare.SetTerrainData(&data);
  expectRows(MakeWorldGround(bare, nullptr, nullptr, nullptr), "own, no sectors");
  copy.OnGetHeight = field.OnGetHeight;
  EXPECT_FALSE(copy.SamplesOwnHeights());
  expectRows(copied, "copied");
  field.OnGetHeight = [](float x, float y, float& z, TVector4f&, TTexPoint&) { z = 0.5f * x - y; };
  EXPECT_FALSE(field.SamplesOwnHeights());
  expectRows(ground, "event");
}

}  // namespace
}  // namespace engine
