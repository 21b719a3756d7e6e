// The terrain object: creation, size, content and its section of the map
// stream.
#include "terrain/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "../support/temp_folder.h"
#include "base/exception.h"
#include "render/shaderlod.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrainobject_fixture.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

// Serialises the whole terrain section, so two terrains can be compared by comparing strings:
// equal strings mean every saved size, cell and height agrees.
std::string SectionBytes(TXTerrain& terrain) {
  TMemoryStream stream;
  terrain.SaveToStream(stream);
  return StreamBytes(stream);
}

// Gives the map data's block alone. The tests join it with the flag and the border block to spell
// out the layout a full section must have.
std::string DataBytes(TXTerrainData& data) {
  TMemoryStream stream;
  data.SaveToStream(stream);
  return StreamBytes(stream);
}

// Copies the value in the machine's own byte order, so the result can be joined to, or patched
// into, bytes saved on the same machine.
std::string Int32Bytes(int32_t v) {
  std::string out(4, '\0');
  std::memcpy(out.data(), &v, 4);
  return out;
}

// Uneven heights inside the map and the patches, varied tiles and cliff
// cells; the map's edge and every patch vertex within one of a patch's
// outline at 1.5, so that the seams the load stitches stay as they are.
void FillStitched(TerrainWorld& world) {
  // The bumps go in first because the loops below overwrite the seam heights with 1.5.
  FillBumpy(world);
  TXTerrainData& data = world.Data();
  // Vertices outnumber cells by one in each direction, hence <= here and < in the cell loop below.
  for (int32_t row = 0; row <= data.Rows(); ++row)
    for (int32_t col = 0; col <= data.Cols(); ++col)
      if (row == 0 || col == 0 || row == data.Rows() || col == data.Cols()) data.SetVertexHeight(row, col, 1.5f);
  for (int32_t row = 0; row < data.Rows(); ++row)
    for (int32_t col = 0; col < data.Cols(); ++col) {
      // Varies the cell contents by position so that swapped rows and columns show up. Row 2,
      // column 3 gives k = 23: tile bytes 23, 24, 3, 2 and 23, cliff levels 2, 0, 1, 1 and water
      // type 2. Water types run from -1 to 2.
      const int k = row * 7 + col * 3;
      data.SetTileCell(row, col, {{uint8_t(k), uint8_t(k + 1), uint8_t(k % 5), 2}, uint8_t(k)});
      TXTerrainCliffCell cliff;
      cliff.Levels = {int8_t(k % 3), 0, 1, int8_t(k % 2)};
      cliff.WaterType = int8_t(k % 4 - 1);
      data.SetCliffCell(row, col, cliff);
    }
  // Flattens the two outermost vertex lines on every side of each patch. In a patch of 8 rows,
  // rows 0, 1, 7 and 8 become 1.5, while 2 to 6 stay bumpy away from the side columns.
  for (int32_t p = 0; p < BorderPatchCount; ++p) {
    TXTerrainDataLite& patch = world.borders.Patch(p);
    const int32_t rows = patch.Rows(), cols = patch.Cols();
    for (int32_t row = 0; row <= rows; ++row)
      for (int32_t col = 0; col <= cols; ++col)
        if (row <= 1 || col <= 1 || row >= rows - 1 || col >= cols - 1) patch.SetVertexHeight(row, col, 1.5f);
    patch.SetTileCell(1, 2, {{uint8_t(p), 9, 8, 7}, uint8_t(p * 30)});
  }
}

}  // namespace

TEST(Terrain, CreatedEmptyWithItsHeightFieldAndCliffLevel) {
  TXTerrain terrain;
  EXPECT_EQ(terrain.Width(), 0);
  EXPECT_EQ(terrain.Height(), 0);
  ASSERT_NE(terrain.HeightField(), nullptr);
  EXPECT_EQ(terrain.HeightField()->Parent(), &terrain);
  EXPECT_EQ(terrain.HeightField()->TerrainData(), terrain.TerrainData());
  EXPECT_EQ(terrain.TerrainSet(), nullptr);
  EXPECT_EQ(terrain.Borders, nullptr);
  ASSERT_EQ(terrain.CliffLODs().LODCount(), 1);
  const TXShaderLOD& lod = *terrain.CliffLODs().GetLOD(0);
  EXPECT_EQ(lod.ShaderID, -1);
  EXPECT_EQ(lod.ShaderIDIM, -2);
  EXPECT_TRUE(lod.MatDisableInIMMode);
  EXPECT_FALSE(lod.NoRenderInIMMode);
  EXPECT_EQ(lod.MaxDist.Value, 60);
  EXPECT_EQ(lod.MaxDistIM.Value, 25);
  terrain.SetTerrainSet(nullptr);  // kept as it is
  EXPECT_EQ(terrain.TerrainSet(), nullptr);
}

// A resize replaces the ring width given at construction with the larger map side but leaves the
// step alone. The MT patch's columns follow the map's rows, and the LM patch's rows follow the
// map's columns.
TEST(Terrain, SetSizeSizesTheDataAndTheBorders) {
  TerrainWorld world(16, 12, 8, 2);
  world.terrain.SetSize(256, 128);
  EXPECT_EQ(world.terrain.Width(), 256);
  EXPECT_EQ(world.terrain.Height(), 128);
  EXPECT_EQ(world.Data().Rows(), 256);
  EXPECT_EQ(world.Data().Cols(), 128);
  EXPECT_EQ(world.borders.Width(), 256);  // the larger side
  EXPECT_EQ(world.borders.Step(), 2);
  EXPECT_EQ(world.borders.MTData().Cols(), 256);
  EXPECT_EQ(world.borders.LMData().Rows(), 128);
  EXPECT_EQ(world.borders.LTData().Rows(), 256);
  world.terrain.SetHeight(20);
  EXPECT_EQ(world.terrain.Width(), 256);
  EXPECT_EQ(world.borders.LMData().Rows(), 20);
  world.terrain.SetWidth(-5);  // no negative sizes
  EXPECT_EQ(world.terrain.Width(), 0);
  EXPECT_EQ(world.Data().Rows(), 0);
  // The map is now 0 by 20, so the larger side is the height that SetWidth left untouched.
  EXPECT_EQ(world.borders.Width(), 20);
}

TEST(Terrain, FillTerrainTypeFillsTheMapAndTheRing) {
  TerrainWorld world(6, 4, 4, 2);
  world.terrain.FillTerrainType(7);
  for (int32_t row = 0; row < 6; ++row)
    for (int32_t col = 0; col < 4; ++col) EXPECT_EQ(world.Data().GetTileCell(row, col).Types[2], 7);
  for (int32_t p = 0; p < BorderPatchCount; ++p)
    EXPECT_EQ(world.borders.Patch(p).GetTileCell(1, 1).Types, (std::array<uint8_t, 4>{7, 7, 7, 7})) << p;
}

TEST(Terrain, UpdateTerrainRebuildsEveryCellAndStitchesTheRing) {
  TerrainWorld world(6, 4, 4, 2);
  FillBumpy(world);
  world.terrain.UpdateTerrain();
  // Every cell was marked and its proxies made again, which clears the mark.
  for (int32_t row = 0; row < 6; ++row)
    for (int32_t col = 0; col < 4; ++col) EXPECT_EQ(world.Data().GetCliffCell(row, col).Changed, 0);
  // On this 6 by 4 map, vertex (2, 4) lies on the last-column edge. MT holds the same point with
  // its indices swapped, in row 4, the inner line of a ring 4 wide, so equal heights mean the seam
  // is closed.
  EXPECT_EQ(world.borders.MTData().GetVertexHeight(4, 2), world.Data().GetVertexHeight(2, 4));
  EXPECT_TRUE(world.borders.PatchState[bpLT] & psGeometry);
}

// ---------------------------------------------------------------------------
// Map-stream section

TEST(Terrain, SectionSaveLoadSaveIsByteIdentical) {
  TerrainWorld source(16, 12, 8, 2);
  // Loading stitches the seams again. Were they uneven in the source, the loaded heights would
  // differ from the saved ones and the final byte comparison would fail.
  FillStitched(source);
  const std::string bytes = SectionBytes(source.terrain);
  // BordersEnabled, the data, the border block.
  const std::string data = DataBytes(source.Data());
  TMemoryStream borderStream;
  source.borders.SaveToStream(borderStream);
  EXPECT_EQ(bytes, Int32Bytes(1) + data + StreamBytes(borderStream));

  // Map size, ring width and step all differ from the source, so matching values afterwards can
  // only have come from the stream.
  TerrainWorld target(4, 4, 32, 4);
  TMemoryStream stream;
  target.terrain.LoadFromStream(StreamOf(stream, bytes));
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(target.terrain.Width(), 16);
  EXPECT_EQ(target.terrain.Height(), 12);
  // The stored ring width wins here; the larger-side rule of SetSize would have given 16.
  EXPECT_EQ(target.borders.Width(), 8);
  EXPECT_TRUE(target.borders.Enabled());
  EXPECT_EQ(target.borders.PatchHF(bpMT).XSamplingScale().Min(), -8);  // laid out for the loaded size
  EXPECT_EQ(target.Data().GetCliffCell(3, 3).Changed, 0);              // rebuilt after the load
  EXPECT_EQ(SectionBytes(target.terrain), bytes);
}

TEST(Terrain, SectionWithoutBorders) {
  TerrainWorld source(8, 6, 4, 2);
  FillBumpy(source.Data(), 3);
  source.borders.SetEnabled(false);
  const std::string bytes = SectionBytes(source.terrain);
  // With the borders off, the section is a zero flag and the map data, with no border block after
  // it.
  EXPECT_EQ(bytes, Int32Bytes(0) + DataBytes(source.Data()));

  // What follows the section is not read; the borders are switched off and
  // keep a ring two steps wide.
  TerrainWorld target(4, 4, 32, 4);
  TMemoryStream stream;
  // The four extra bytes stand for whatever follows in the map stream. A load that reads too far
  // leaves the position beyond the section's own length.
  target.terrain.LoadFromStream(StreamOf(stream, bytes + Int32Bytes(12345)));
  EXPECT_EQ(stream.Position(), int64_t(bytes.size()));
  EXPECT_FALSE(target.borders.Enabled());
  EXPECT_FALSE(target.borders.Visible());
  // Two steps of 4 make 8, in place of the 32 the target started with.
  EXPECT_EQ(target.borders.Width(), 8);
  // This 8 is the loaded map's row count, not the ring width that happens to equal it.
  EXPECT_EQ(target.borders.MTData().Cols(), 8);
  EXPECT_EQ(target.terrain.GetHeightAt(1, 2), source.terrain.GetHeightAt(1, 2));

  // A terrain without borders passes over a section's border block.
  TerrainWorld withRing(8, 6, 4, 2);
  const std::string full = SectionBytes(withRing.terrain);
  TXTerrain alone;
  TMemoryStream second;
  // The position must still reach the end, or the next reader of the map stream would start inside
  // the border block.
  alone.LoadFromStream(StreamOf(second, full));
  EXPECT_EQ(second.Position(), second.Size());
  EXPECT_EQ(alone.Width(), 8);
}

TEST(Terrain, DamagedSectionsChangeNothing) {
  TerrainWorld source(8, 6, 4, 2);
  FillBumpy(source);
  const std::string valid = SectionBytes(source.terrain);
  // Offset of the border block: the 4-byte flag plus the data block of an 8 by 6 map.
  const size_t borders = 4 + size_t(TXTerrainData::StreamBytes(8, 6));
  auto patched = [&](size_t at, const std::string& value) {
    std::string bytes = valid;
    // Overwrites as many bytes as the value holds, so the length and all later offsets stay the
    // same.
    bytes.replace(at, value.size(), value);
    return bytes;
  };
  // Every ordered comparison with NaN is false, so a check such as width < 0 does not catch it.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::string nanBytes(4, '\0');
  std::memcpy(nanBytes.data(), &nan, 4);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The map rows sit at offset 4, right after the flag, and the columns at 8. The last two cases
  // keep a flag of 1 and intact map data, so the fault shows only after the map part has been
  // read; the target must still be unchanged.
  const Case cases[] = {
      {"no bytes", ""},
      {"negative map rows", patched(4, Int32Bytes(-8))},
      {"a map larger than the stream", patched(8, Int32Bytes(4000))},
      {"border width not a number", patched(borders, nanBytes)},
      {"negative patch rows", patched(borders + 8, Int32Bytes(-1))},
      {"the border block cut short", valid.substr(0, valid.size() - 1)},
      {"the border block missing", valid.substr(0, borders)},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Sized unlike the source, so even a partly applied load would alter the saved bytes.
    TerrainWorld target(6, 4, 4, 1);
    FillBumpy(target);
    const std::string before = SectionBytes(target.terrain);
    TMemoryStream stream;
    EXPECT_THROW(target.terrain.LoadFromStream(StreamOf(stream, tc.bytes)), EReadError);
    EXPECT_EQ(target.terrain.Width(), 6);
    EXPECT_EQ(SectionBytes(target.terrain), before);
  }
}

TEST(Terrain, AfterClearEveryAnswerIsZero) {
  TerrainWorld world(16, 12, 8, 2);
  FillBumpy(world);
  world.terrain.SetPosition({1, 2, 3, 1});
  world.terrain.Clear();
  EXPECT_EQ(world.terrain.Width(), 0);
  EXPECT_EQ(world.terrain.Height(), 0);
  EXPECT_EQ(world.terrain.Position().X(), 0);
  EXPECT_EQ(world.borders.Width(), 0);  // the ring is sized from the empty map
  // The grid reaches past the former map (8 by 6 from the centre) and its ring of 8, so stale
  // heights in either would be found.
  for (float x = -20; x <= 20; x += 0.75f)
    for (float y = -20; y <= 20; y += 1.25f) {
      EXPECT_EQ(world.terrain.GetHeightAt(x, y), 0) << x << ", " << y;
      EXPECT_EQ(world.terrain.GetGroundHeight(x, y), 0) << x << ", " << y;
      EXPECT_EQ(world.terrain.GetVertexSurfaceHeight(x, y), 0) << x << ", " << y;
      TVec3f n, t1, t2, t3;
      world.terrain.GetNormalAt(n, x, y);
      EXPECT_EQ(n.y, 1);
      // The query point is in world space, where z runs opposite to the map's y, hence -y.
      world.terrain.GetTriangleAt({x, 5, -y}, t1, t2, t3);
      EXPECT_EQ(t1.y + t2.y + t3.y, 0);
    }
  // Starts from -1 so that the zeros checked below must have been written by the call.
  float z = -1;
  TTexPoint tex{-1, -1};
  world.borders.PatchHeight(bpMT, 0.5f, 0.5f, z, tex);
  EXPECT_EQ(z, 0);
  EXPECT_EQ(tex.x + tex.y, 0);
}

TEST(Terrain, SampleSection) {
  const std::string bytes = ReadWholeFile(std::string(ENGINE_SOURCE_DIR) + "/samples/data/maps/sample.section");
  TerrainWorld world(4, 4, 8, 2);
  TMemoryStream stream;
  world.terrain.LoadFromStream(StreamOf(stream, bytes));
  EXPECT_EQ(stream.Position(), stream.Size());
  ASSERT_EQ(world.terrain.Width(), 64);
  ASSERT_EQ(world.terrain.Height(), 64);
  EXPECT_TRUE(world.borders.Enabled());
  EXPECT_EQ(world.borders.Width(), 32);
  EXPECT_EQ(world.borders.Step(), 4);
  // Flat where the sample's objects stand, the hill's top north-west, the
  // plateau two levels up north-east, one water cell.
  EXPECT_EQ(world.terrain.GetHeightAt(0.5f, 0.5f), 0);
  EXPECT_GT(world.terrain.GetHeightAt(-14, 14), 4.5f);
  // The map is centred on the origin: x = 15.5 falls in row 32 + 15 = 47 and y = 15.5, counted the
  // other way, in column 32 - 16 = 16. The height check below samples this same cell.
  EXPECT_EQ(world.Data().GetCliffCell(32 + 15, 32 - 16).Levels, (std::array<int8_t, 4>{2, 2, 2, 2}));
  EXPECT_GT(world.terrain.GetHeightAt(15.5f, 15.5f), 1.5f);
  int water = 0;
  for (int32_t row = 0; row < 64; ++row)
    for (int32_t col = 0; col < 64; ++col) water += world.Data().GetCliffCell(row, col).HasWater();
  EXPECT_EQ(water, 1);
  EXPECT_TRUE(world.Data().GetCliffCell(33, 31).HasWater());
  // The ring continues the map: no step anywhere along a line across it.
  float last = world.terrain.GetHeightAt(-63.5f, -5);
  // The map ends at -32 and 32 and the ring at -64 and 64, so this walk crosses both seams. A rise
  // under 0.2 per 0.1 step allows slopes up to 2 but catches a larger jump.
  for (float x = -63.4f; x < 63.5f; x += 0.1f) {
    const float h = world.terrain.GetHeightAt(x, -5);
    EXPECT_LT(std::fabs(h - last), 0.2f) << x;
    last = h;
  }
  EXPECT_GT(world.terrain.GetHeightAt(-60, 0), 5);  // rising towards the horizon
}
